// The failed writes of the trace file and the log, said on the console and ended with a
// fatal error at the end of the run.
#include "collector/write_failures.h"

#include <string>
#include <vector>

#include "collector/log.h"

namespace qb::collector {
namespace {

constexpr uint16_t MESSAGE_NOT_WRITTEN = 17;
constexpr uint32_t ERROR_NOT_WRITTEN = 9;
// extfh statuses: the two status characters as a big-endian number.
constexpr rt::Status LINE_DISK_FULL = ('3' << 8) | '4';
constexpr rt::Status LINE_FAILURE = ('3' << 8) | '0';

struct Failure {
  std::string file_name;
  std::string reason;
};

std::vector<Failure>& failures() {
  static auto& noted = *new std::vector<Failure>;  // never destroyed: used at process exit
  return noted;
}

}  // namespace

bool line_file_failed(rt::Status status) {
  return status == LINE_DISK_FULL || status == LINE_FAILURE;
}

void note_write_failure(std::string_view file_name, rt::Status status) {
  for (const Failure& f : failures()) {
    if (f.file_name == file_name) return;
  }
  if (status == LINE_DISK_FULL) status = rt::DISK_FULL;
  if (status == LINE_FAILURE) status = rt::IO_ERROR;
  Failure failure{std::string(file_name), rt::failure_reason(status)};
  display_line("QUILBRANE: Cannot write " + failure.file_name + ": " + failure.reason);
  failures().push_back(std::move(failure));
}

void end_run_if_writes_failed() {
  if (failures().empty()) return;
  Failure first = failures().front();
  failures().clear();
  fatal_error(MESSAGE_NOT_WRITTEN, ERROR_NOT_WRITTEN, first.file_name + ": " + first.reason);
}

}  // namespace qb::collector
