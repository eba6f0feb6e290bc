// The table through which tests control the clock, pauses, process identifier, system and
// program information, console display and file faults.
#include "runtime/real_services.h"

namespace qb::rt {
namespace {

ReplaceableServices production_services() {
  ReplaceableServices table;
  table.clock = real_clock;
  table.sleep = real_sleep;
  table.process_id = real_process_id;
  table.os_info = real_os_info;
  table.program_info = real_program_info;
  table.display = real_display;
  return table;
}

}  // namespace

ReplaceableServices& services() {
  // Never destroyed: the end of a run at process exit still shows its messages through it.
  static ReplaceableServices& table = *new ReplaceableServices(production_services());
  return table;
}

void restore_services() { services() = production_services(); }

Status injected_fault(FileOperation operation, std::string_view name) {
  const auto& fault = services().file_fault;
  return fault ? fault(operation, name) : OK;
}

}  // namespace qb::rt
