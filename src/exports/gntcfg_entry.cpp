// The exported entry GNTCFG of the configuration reader, and its definition by name.
#include "config/gntcfg.h"
#include "exports/entry.h"

QB_EXPORT int32_t GNTCFG(uint8_t* config_record) {
  QB_CALLER_SCOPE();
  return qb::config::gntcfg(config_record);
}

namespace {
// Makes "gntcfg" known to the run-time when the library is loaded, so that the collector
// can call it by name and cancel it.
[[maybe_unused]] const bool gntcfg_defined = [] {
  qb::rt::define_program(qb::config::program_definition());
  return true;
}();
}  // namespace
