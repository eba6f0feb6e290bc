// The run unit: exit procedures, ending the run unit (with or without ending the process),
// cancel procedures and the subsystem request.
//
// Exit procedures are called once when the run unit ends, newest installation first. Each
// is taken off the list just before it is called and remembered as called for this end, so
// that procedures may install and de-install others (themselves included) while the list
// is being run, and a procedure that ends the run unit from inside never re-enters itself
// or one that already ran. A procedure that installs itself again while it runs is kept for
// the next run unit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "runtime/capabilities.h"
#include "runtime/host_hooks.h"
#include "runtime/module_table.h"
#include "runtime/process_exit.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

struct RunUnit {
  std::vector<ExitProcedure> installed;  // oldest first
  std::vector<ExitProcedure> called;     // during the current end of the run unit
  int ending_depth = 0;
  bool in_exit_handler = false;
  uint32_t os_capabilities = 0;
  std::map<uint32_t, std::vector<CancelProcedure>> cancel_procedures;  // by program handle
};

RunUnit& run_unit() {
  static auto* state = new RunUnit;
  return *state;
}

bool was_called(const RunUnit& unit, ExitProcedure procedure) {
  return std::find(unit.called.begin(), unit.called.end(), procedure) != unit.called.end();
}

// Calls every installed procedure that has not been called in this end, newest first.
void run_exit_procedures() {
  RunUnit& unit = run_unit();
  ++unit.ending_depth;
  for (;;) {
    auto next = std::find_if(unit.installed.rbegin(), unit.installed.rend(),
                             [&](ExitProcedure p) { return !was_called(unit, p); });
    if (next == unit.installed.rend()) break;
    ExitProcedure procedure = *next;
    unit.installed.erase(std::next(next).base());
    unit.called.push_back(procedure);
    procedure();
  }
  if (--unit.ending_depth == 0) unit.called.clear();
}

void at_process_exit() {
  RunUnit& unit = run_unit();
  unit.in_exit_handler = true;
  run_exit_procedures();
  shut_down_programs();
}

// An exit status that a parent sees as a failure whenever the status is non-zero.
int process_exit_status(int32_t status) {
  if (status == 0) return 0;
  int low = static_cast<int>(static_cast<uint32_t>(status) & 0xFF);
  return low == 0 ? 255 : low;
}

}  // namespace

void ensure_exit_handler() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  keep_library_loaded();
  std::atexit(at_process_exit);
}

Status exit_proc(uint8_t function, ExitProcedure procedure) {
  if (procedure == nullptr) return BAD_PARAMETER;
  RunUnit& unit = run_unit();
  auto found = std::find(unit.installed.begin(), unit.installed.end(), procedure);
  switch (function) {
    case EXIT_PROC_INSTALL:
      ensure_exit_handler();
      if (found == unit.installed.end()) unit.installed.push_back(procedure);
      return OK;
    case EXIT_PROC_DEINSTALL:
      if (found != unit.installed.end()) unit.installed.erase(found);
      return OK;
    default:
      return BAD_PARAMETER;
  }
}

Status cancel_proc(uint32_t function, uint32_t program_handle, CancelProcedure procedure) {
  if (function != 0 || procedure == nullptr || program_handle == 0) return BAD_PARAMETER;
  auto& list = run_unit().cancel_procedures[program_handle];
  if (std::find(list.begin(), list.end(), procedure) == list.end()) list.push_back(procedure);
  return OK;
}

Status subsystem(uint8_t /*function*/, uint16_t /*parameter*/) { return OK; }

void stop_run(int32_t exit_status) {
  RunUnit& unit = run_unit();
  if (unit.in_exit_handler) {
    // Already inside the process exit: exit() may not be called again from here.
    run_exit_procedures();
    shut_down_programs();
    std::fflush(nullptr);
    exit_process_now(process_exit_status(exit_status));
  }
  // A libcob host ends the run itself, closing its own files; its exit() then reaches our
  // exit handler, which runs the procedures still due.
  if (HostStopRun host = host_stop_run()) host(exit_status);
  std::exit(process_exit_status(exit_status));
}

void end_run_unit() { run_exit_procedures(); }

void host_cancel_program(std::string_view base_name) {
  // Each cancel procedure is called once: it is taken off before it runs.
  for (uint32_t handle : mark_module_cancelled(base_name)) {
    auto& table = run_unit().cancel_procedures;
    auto it = table.find(handle);
    if (it == table.end()) continue;
    std::vector<CancelProcedure> procedures = std::move(it->second);
    table.erase(it);
    for (CancelProcedure procedure : procedures) procedure(0, 0, 0, 0);
  }
}

void set_os_capabilities(uint32_t flags) { run_unit().os_capabilities = flags; }

uint32_t os_capabilities() { return run_unit().os_capabilities; }

}  // namespace qb::rt
