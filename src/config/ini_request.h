// The configuration reader's view of the ini reader's 27-byte request record (binary
// fields in native byte order) and the section tag it asks for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/bytes.h"

namespace qb::config {

inline constexpr size_t INI_REQUEST_LENGTH = 0;  // 2 bytes
inline constexpr size_t INI_FUNCTION = 2;        // 2 bytes
inline constexpr size_t INI_HANDLE = 4;          // 4-byte address
inline constexpr size_t INI_LIST_POINTER = 8;    // 4-byte address
inline constexpr size_t INI_LIST_COUNT = 12;     // 4 bytes
inline constexpr size_t INI_TAG_LENGTH = 16;     // 2 bytes
inline constexpr size_t INI_KEY_LENGTH = 18;     // 2 bytes
inline constexpr size_t INI_TEXT_LENGTH = 20;    // 2 bytes
inline constexpr size_t INI_STATUS = 22;         // 2 bytes
inline constexpr size_t INI_FILE_NUMBER = 24;    // 1 byte
inline constexpr size_t INI_SEARCH_ORDER = 25;   // 1 byte
inline constexpr size_t INI_CASE_OPTION = 26;    // 1 byte
inline constexpr size_t INI_REQUEST_SIZE = 27;

using IniRequest = std::array<uint8_t, INI_REQUEST_SIZE>;

// Function codes the configuration reader uses.
inline constexpr uint16_t INI_OPEN_FOR_READING = 1;
inline constexpr uint16_t INI_CLOSE = 3;
inline constexpr uint16_t INI_FIRST_SECTION_LINE = 10;
inline constexpr uint16_t INI_NEXT_SECTION_LINE = 11;

inline constexpr std::string_view INI_READER_PROGRAM = "qzini";
inline constexpr std::string_view CONFIG_SECTION = "QUILBRANE";
inline constexpr size_t INI_TAG_WIDTH = 32;
// The ini reader delivers at most this many characters of a line; a line that long may
// have lost its end.
inline constexpr uint16_t INI_LINE_LIMIT = 256;
inline constexpr size_t INI_FILE_NAME_WIDTH = 265;

}  // namespace qb::config
