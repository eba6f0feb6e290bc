// The process-exit handler shared by the run unit and the program table.
#pragma once

namespace qb::rt {

// Registers, once, the handler that ends the run unit at process exit: it runs the exit
// procedures still installed, then the programs' clean-up entries.
void ensure_exit_handler();

// Calls the clean-up entry of every defined program (once per process).
void shut_down_programs();

}  // namespace qb::rt
