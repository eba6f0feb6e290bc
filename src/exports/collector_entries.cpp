// The collector's exported entries. The main entry has two names (quilbrane and
// QUILBRANE) for one function; the program "quilbrane" is made known to the run-time so
// that its clean-up entry runs when the run-time shuts it down.
#include <cstdint>

#include "collector/entries.h"
#include "collector/state.h"
#include "collector/trace.h"
#include "exports/entry.h"

QB_EXPORT int32_t quilbrane(uint8_t* block) {
  QB_CALLER_SCOPE();
  return qb::collector::main_entry(block);
}

QB_EXPORT int32_t QUILBRANE(uint8_t* block) __attribute__((alias("quilbrane")));

QB_EXPORT int32_t QUILBRANE_trace(uint8_t* block, const uint8_t* value) {
  QB_CALLER_SCOPE();
  qb::collector::trace_value(block, value);
  return static_cast<int32_t>(qb::collector::state().return_code);
}

QB_EXPORT int32_t QUILBRANEcp(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  QB_CALLER_SCOPE();
  return qb::collector::cancel_entry(a, b, c, d);
}

QB_EXPORT int32_t QUILBRANEx() {
  QB_CALLER_SCOPE();
  return qb::collector::exit_entry();
}

namespace {

int32_t quilbrane_by_name(std::span<void* const> parameters) {
  if (parameters.empty() || parameters[0] == nullptr) return 0;
  return qb::collector::main_entry(static_cast<uint8_t*>(parameters[0]));
}

// Cancelling the collector by name must not forget the run in progress or the
// configuration record, which live as long as the library is loaded.
void keep_storage() {}

const bool quilbrane_defined = [] {
  qb::rt::define_program(
      {"quilbrane", &quilbrane_by_name, &keep_storage, &qb::collector::clean_up_entry});
  return true;
}();

}  // namespace
