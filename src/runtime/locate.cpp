// Locating a file: environment variables in the name are expanded and the result is
// checked for existence.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/bytes.h"
#include "runtime/name_field.h"
#include "runtime/platform.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Expands $NAME and ${NAME}. A "$" not followed by a name is kept as it is. An unset
// variable is kept as written and makes the result false.
bool expand_variables(const std::string& name, std::string* out) {
  bool all_set = true;
  for (size_t i = 0; i < name.size();) {
    if (name[i] != '$') {
      out->push_back(name[i++]);
      continue;
    }
    size_t start = i + 1;
    size_t end = start;
    bool braced = start < name.size() && name[start] == '{';
    if (braced) {
      end = name.find('}', start + 1);
      if (end == std::string::npos || end == start + 1) {
        out->push_back(name[i++]);
        continue;
      }
      ++start;
    } else {
      while (end < name.size() && name_char(name[end])) ++end;
      if (end == start) {
        out->push_back(name[i++]);
        continue;
      }
    }
    std::string variable = name.substr(start, end - start);
    size_t after = braced ? end + 1 : end;
    std::string value;
    if (get_env(variable, &value) != OK) {
      all_set = false;
      out->append(name, i, after - i);
    } else {
      out->append(value);
    }
    i = after;
  }
  return all_set;
}

}  // namespace

Status locate_file(std::string_view name_field, uint8_t /*user_mode*/, uint8_t* actual_name_area,
                   uint8_t* exist_flag, uint8_t* path_flag) {
  if (actual_name_area == nullptr) return BAD_PARAMETER;
  uint16_t capacity = load_be16(ConstBytes(actual_name_area, 2), 0);
  std::string name = parse_name_field(name_field);
  std::string expanded;
  bool all_set = expand_variables(name, &expanded);
  // A name with blanks is handed back quoted, so that it reads back as one name.
  std::string shown = expanded.find(' ') == std::string::npos ? expanded : '"' + expanded + '"';
  if (shown.size() > capacity) return BAD_PARAMETER;
  char* area = reinterpret_cast<char*>(actual_name_area + 2);
  std::memset(area, ' ', capacity);
  std::memcpy(area, shown.data(), shown.size());
  bool exists = all_set && !expanded.empty() && check_file_exist(shown, nullptr) == OK;
  if (exist_flag != nullptr) *exist_flag = exists ? 1 : 0;
  if (path_flag != nullptr)
    *path_flag = std::any_of(expanded.begin(), expanded.end(), is_path_separator) ? 1 : 0;
  return all_set ? OK : NOT_SET;
}

}  // namespace qb::rt
