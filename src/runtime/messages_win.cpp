// Messages of the catalogue built into the library (Windows, which has no catgets). The
// catalogue name is matched without regard to case, as Windows file names are.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/message_table.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

Status nls_get_msg(std::string_view catalogue, uint16_t set, uint16_t number, char* text,
                   uint16_t buffer_length, uint16_t* returned_length) {
  size_t end = catalogue.find_first_of(std::string_view(" \0", 2));
  std::string_view name = catalogue.substr(0, end);
  if (name.empty() || !same_name(name, BUILT_IN_CATALOGUE)) return CATALOGUE_MISSING;
  if (text == nullptr && buffer_length != 0) return BAD_PARAMETER;
  const CatalogueMessage* found =
      std::find_if(BUILT_IN_MESSAGES, BUILT_IN_MESSAGES + BUILT_IN_MESSAGE_COUNT,
                   [&](const CatalogueMessage& m) { return m.set == set && m.number == number; });
  if (found == BUILT_IN_MESSAGES + BUILT_IN_MESSAGE_COUNT) return MESSAGE_MISSING;
  size_t length = std::min<size_t>(std::strlen(found->text), buffer_length);
  if (buffer_length != 0) {
    std::memcpy(text, found->text, length);
    std::memset(text + length, ' ', buffer_length - length);
  }
  if (returned_length != nullptr) *returned_length = static_cast<uint16_t>(length);
  return OK;
}

}  // namespace qb::rt
