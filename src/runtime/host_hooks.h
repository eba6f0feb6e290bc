// What the run unit asks of the system and of the host run-time: the host's own stop-run
// routine, ending the process at once, and keeping the library loaded until the process
// ends.
#pragma once

namespace qb::rt {

using HostStopRun = void (*)(int);

// The host's own stop-run routine when the host is libcob and has been initialised; null
// otherwise.
HostStopRun host_stop_run();

// Ends the process with the status without running exit handlers again (used from inside
// the process-exit handler).
[[noreturn]] void exit_process_now(int status);

// Keeps the library loaded until the process ends, so that a host that unloads it during its
// own shutdown cannot run our exit handlers inside that unload. The POSIX build gets the
// same from the linker (-z nodelete); Windows pins the module.
void keep_library_loaded();

}  // namespace qb::rt
