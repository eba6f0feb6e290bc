// Taking and letting go of a results file's hold, with the recorder's bounded wait.
#include "file_hold.h"

#include <chrono>
#include <thread>

#include "collector/results_file.h"

namespace qb::qbr {

FileHold::FileHold(const std::string& path) {
  // Quoted, so that a name with blanks is taken whole.
  std::string field = "\"" + path + "\"";
  for (uint32_t waited_ms = 0;; waited_ms += collector::OPEN_RETRY_PAUSE_MS) {
    rt::Status status = rt::open_file(field, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle_);
    if (status == rt::OK) break;
    // A file that cannot be opened at all holds no run either; the read that follows
    // says what is wrong with it.
    if (status != rt::FILE_IN_USE) return;
    if (waited_ms >= collector::OPEN_WAIT_BOUND_MS) {
      problem_ = "is in use (a run is writing it) and stayed so for " +
                 std::to_string(collector::OPEN_WAIT_BOUND_MS / 1000) +
                 " seconds; try again when the run has ended";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(collector::OPEN_RETRY_PAUSE_MS));
  }
  // As the recorder does, for peers that go by record locks.
  rt::get_record_lock(handle_, 0, 1, 4);
  held_ = true;
}

FileHold::~FileHold() {
  if (!held_) return;
  rt::free_record_lock(handle_, 0, 1, 0);
  rt::close_file(handle_);
}

}  // namespace qb::qbr
