// Splitting a file name into directory, base name and extension, and joining the parts
// again, through the 24-byte block of 1-based positions and lengths.
#include <cstring>
#include <string>

#include "runtime/bytes.h"
#include "runtime/platform.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

bool is_separator(char c, bool backslash_too) { return c == '/' || (backslash_too && c == '\\'); }

bool block_usable(const uint8_t* block) {
  return block != nullptr &&
         load_be16(ConstBytes(block, SJ_BLOCK_SIZE), SJ_LENGTH) >= SJ_BLOCK_SIZE;
}

}  // namespace

Status split_filename(uint8_t* block, const char* name) {
  if (!block_usable(block)) return BAD_PARAMETER;
  Bytes b(block, SJ_BLOCK_SIZE);
  size_t length = load_be16(b, SJ_SPLIT_BUFFER_LENGTH);
  if (name == nullptr && length != 0) return BAD_PARAMETER;
  std::string_view field(name, length);
  // Windows names always take "\\" as a separator; elsewhere only when the caller asks.
  bool backslash_too = b[SJ_FLAG1] == 1 || BACKSLASH_SEPARATES;

  // [start, end) is the name proper; total is where it ends in the field.
  size_t start = 0;
  size_t end = 0;
  size_t total = 0;
  if (!field.empty() && field.front() == '"') {
    start = 1;
    size_t close = field.find('"', 1);
    if (close != std::string_view::npos) {
      end = close;
      total = close + 1;
    } else {
      size_t last = field.find_last_not_of(std::string_view(" \0", 2));
      end = total = last + 1;
    }
  } else {
    end = field.find_first_of(std::string_view(" \0", 2));
    if (end == std::string_view::npos) end = field.size();
    total = end;
  }

  size_t base = start;
  for (size_t i = start; i < end; ++i) {
    if (is_separator(field[i], backslash_too)) base = i + 1;
  }
  // The extension follows the last dot of the base name; a leading dot (".profile") is part
  // of the base name, and a trailing dot ends the base name with an empty extension.
  size_t dot = std::string_view::npos;
  for (size_t i = base + 1; i < end; ++i) {
    if (field[i] == '.') dot = i;
  }
  size_t base_end = dot == std::string_view::npos ? end : dot;
  size_t extension = dot == std::string_view::npos ? end : dot + 1;

  auto position = [](size_t index) { return static_cast<uint16_t>(index + 1); };
  store_be16(b, SJ_PATH_OFFSET, position(start));
  store_be16(b, SJ_PATH_LENGTH, static_cast<uint16_t>(base - start));
  store_be16(b, SJ_BASE_OFFSET, position(base));
  store_be16(b, SJ_BASE_LENGTH, static_cast<uint16_t>(base_end - base));
  store_be16(b, SJ_EXT_OFFSET, position(extension));
  store_be16(b, SJ_EXT_LENGTH, static_cast<uint16_t>(end - extension));
  store_be16(b, SJ_TOTAL_LENGTH, static_cast<uint16_t>(total));
  return OK;
}

Status join_filename(uint8_t* block, char* result, const char* path, const char* base,
                     const char* extension) {
  if (!block_usable(block) || result == nullptr) return BAD_PARAMETER;
  Bytes b(block, SJ_BLOCK_SIZE);
  bool backslash_too = b[SJ_FLAG1] == 1 || BACKSLASH_SEPARATES;
  auto part = [&](const char* area, size_t offset_field, size_t length_field) -> std::string_view {
    size_t length = load_be16(b, length_field);
    size_t offset = load_be16(b, offset_field);
    if (length == 0) return {};
    if (area == nullptr || offset == 0) return {nullptr, 0};
    return {area + offset - 1, length};
  };
  std::string_view path_part = part(path, SJ_PATH_OFFSET, SJ_PATH_LENGTH);
  std::string_view base_part = part(base, SJ_BASE_OFFSET, SJ_BASE_LENGTH);
  std::string_view ext_part = part(extension, SJ_EXT_OFFSET, SJ_EXT_LENGTH);
  if ((load_be16(b, SJ_PATH_LENGTH) != 0 && path_part.data() == nullptr) ||
      (load_be16(b, SJ_BASE_LENGTH) != 0 && base_part.data() == nullptr) ||
      (load_be16(b, SJ_EXT_LENGTH) != 0 && ext_part.data() == nullptr))
    return BAD_PARAMETER;

  std::string joined(path_part);
  if (!joined.empty() && !is_separator(joined.back(), backslash_too) && !base_part.empty())
    joined.push_back('/');
  joined.append(base_part);
  if (!ext_part.empty()) {
    if (ext_part.front() != '.') joined.push_back('.');
    joined.append(ext_part);
  }
  // A name with blanks goes back quoted, so that the services read it as one name.
  if (joined.find(' ') != std::string::npos) joined = '"' + joined + '"';

  size_t capacity = load_be16(b, SJ_JOIN_BUFFER_LENGTH);
  if (joined.size() > capacity) return BAD_PARAMETER;
  std::memset(result, ' ', capacity);
  std::memcpy(result, joined.data(), joined.size());
  store_be16(b, SJ_TOTAL_LENGTH, static_cast<uint16_t>(joined.size()));
  return OK;
}

}  // namespace qb::rt
