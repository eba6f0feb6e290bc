// The few facts about the operating system that shared code of the run-time layer needs.
#pragma once

#include <cstdint>

namespace qb::rt {

#ifdef _WIN32
// System information's type byte: a value below 128, the Windows family, which makes the
// callers treat "\" as a separator and the ini reader choose the Windows default names.
inline constexpr uint8_t SYSTEM_TYPE = 2;
inline constexpr bool BACKSLASH_SEPARATES = true;
inline constexpr bool FILE_NAMES_IGNORE_CASE = true;  // in ASCII, as the module table compares
#else
inline constexpr uint8_t SYSTEM_TYPE = 128;  // UNIX-like
inline constexpr bool BACKSLASH_SEPARATES = false;
inline constexpr bool FILE_NAMES_IGNORE_CASE = false;
#endif

// True for a character that separates directories in a file name on this system.
constexpr bool is_path_separator(char c) { return c == '/' || (BACKSLASH_SEPARATES && c == '\\'); }

}  // namespace qb::rt
