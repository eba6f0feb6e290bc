// The call interface of the reader: copies the request in and out and dispatches the
// function codes.
#include "ini/qzini.h"

#include <span>

namespace qb::ini {
namespace {

int32_t entry(std::span<void* const> parameters) {
  void* p[4] = {nullptr, nullptr, nullptr, nullptr};
  for (size_t i = 0; i < parameters.size() && i < 4; ++i) p[i] = parameters[i];
  return qzini(static_cast<uint8_t*>(p[0]), static_cast<char*>(p[1]), static_cast<char*>(p[2]),
               static_cast<char*>(p[3]));
}

void reset_storage() {}

}  // namespace

qb::rt::ProgramDefinition program_definition() {
  return {"qzini", &entry, &reset_storage, nullptr};
}

int32_t qzini(uint8_t*, char*, char*, char*) { return 0; }

}  // namespace qb::ini
