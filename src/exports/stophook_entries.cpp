// The stop hook's exported entries: QUILBRANEESSTOP (also by its program name
// quilbraneesstop) and QUILBRANEESSTOPx. The program is made known to the run-time, so
// that the collector can call it by name.
#include <cstdint>

#include "exports/entry.h"
#include "stophook/stop_hook.h"

QB_EXPORT int32_t quilbraneesstop() {
  QB_CALLER_SCOPE();
  return qb::stophook::install_stop_hook();
}

QB_EXPORT int32_t QUILBRANEESSTOP() __attribute__((alias("quilbraneesstop")));

QB_EXPORT int32_t QUILBRANEESSTOPx() {
  QB_CALLER_SCOPE();
  return qb::stophook::stop_hook_exit();
}

namespace {

const bool stop_hook_defined = [] {
  qb::rt::define_program(qb::stophook::program_definition());
  return true;
}();

}  // namespace
