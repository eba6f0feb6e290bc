// Name fields: quoted names keep their blanks, unquoted ones end at the first blank.
#include "runtime/name_field.h"

namespace qb::rt {

std::string parse_name_field(std::string_view field) {
  if (!field.empty() && field.front() == '"') {
    std::string_view inner = field.substr(1);
    size_t close = inner.find('"');
    if (close != std::string_view::npos) return std::string(inner.substr(0, close));
    size_t last = inner.find_last_not_of(std::string_view(" \0", 2));
    return last == std::string_view::npos ? std::string() : std::string(inner.substr(0, last + 1));
  }
  size_t end = field.find_first_of(std::string_view(" \0", 2));
  return std::string(field.substr(0, end));
}

}  // namespace qb::rt
