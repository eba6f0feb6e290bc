// Text routines: upper-case conversion and the OR of two areas.
#include "runtime/services.h"

namespace qb::rt {

Status to_upper(char* text, uint32_t length) {
  if (text == nullptr && length != 0) return BAD_PARAMETER;
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  return OK;
}

Status or_bytes(const uint8_t* source, uint8_t* target, uint32_t length) {
  if ((source == nullptr || target == nullptr) && length != 0) return BAD_PARAMETER;
  for (uint32_t i = 0; i < length; ++i) target[i] |= source[i];
  return OK;
}

}  // namespace qb::rt
