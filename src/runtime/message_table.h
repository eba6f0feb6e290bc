// Windows only: the message catalogue "qbrn" built into the library. Windows has no
// catgets; the table is generated at build time from the same source (catalog/qbrn.msg)
// that gencat compiles for the POSIX build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qb::rt {

struct CatalogueMessage {
  uint16_t set;
  uint16_t number;
  const char* text;
};

extern const char* const BUILT_IN_CATALOGUE;  // "qbrn"
extern const CatalogueMessage BUILT_IN_MESSAGES[];
extern const size_t BUILT_IN_MESSAGE_COUNT;

}  // namespace qb::rt
