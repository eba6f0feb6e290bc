// The exported entry QZINI of the ini-file reader, and its definition by name.
#include "exports/entry.h"
#include "ini/qzini.h"

QB_EXPORT int32_t QZINI(uint8_t* request, char* tag, char* item, char* value) {
  QB_CALLER_SCOPE();
  return qb::ini::qzini(request, tag, item, value);
}

namespace {
// Makes "qzini" known to the run-time when the library is loaded.
[[maybe_unused]] const bool qzini_defined = [] {
  qb::rt::define_program(qb::ini::program_definition());
  return true;
}();
}  // namespace
