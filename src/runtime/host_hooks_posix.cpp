// The host hooks of the run unit on POSIX systems: libcob found through dlsym.
#include <dlfcn.h>
#include <unistd.h>

#include "runtime/host_hooks.h"

namespace qb::rt {

HostStopRun host_stop_run() {
  using HostInitialized = int (*)();
  auto initialized = reinterpret_cast<HostInitialized>(dlsym(RTLD_DEFAULT, "cob_is_initialized"));
  if (initialized == nullptr || initialized() == 0) return nullptr;
  return reinterpret_cast<HostStopRun>(dlsym(RTLD_DEFAULT, "cob_stop_run"));
}

void exit_process_now(int status) { _exit(status); }

void keep_library_loaded() {}  // linked with -z nodelete

}  // namespace qb::rt
