// The stop hook's two entries: install the hook procedure; run end of run and remove it.
#include "stophook/stop_hook.h"

#include "collector/entries.h"

namespace qb::stophook {
namespace {

int32_t stop_hook_by_name(std::span<void* const>) { return install_stop_hook(); }

}  // namespace

int32_t install_stop_hook() {
  return static_cast<int32_t>(rt::exit_proc(rt::EXIT_PROC_INSTALL, &stop_hook_procedure));
}

int32_t stop_hook_exit() {
  collector::exit_entry();
  // Only after end-of-run processing has returned: the next run installs it again.
  return static_cast<int32_t>(rt::exit_proc(rt::EXIT_PROC_DEINSTALL, &stop_hook_procedure));
}

void stop_hook_procedure() { stop_hook_exit(); }

rt::ProgramDefinition program_definition() {
  return {"quilbraneesstop", &stop_hook_by_name, nullptr, nullptr};
}

}  // namespace qb::stophook
