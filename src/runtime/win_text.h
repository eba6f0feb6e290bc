// Windows only: the run-time's bytes towards COBOL, UTF-16 towards the system.
#pragma once

#include <string>
#include <string_view>

namespace qb::rt {

// A name as the system's wide-character calls take it. Names are taken as UTF-8; a name that
// is not valid UTF-8 is taken in the system's ANSI code page, as other programs of the
// system would have written it.
std::wstring to_wide(std::string_view bytes);

// A name the system gave, as the bytes the library hands to COBOL: UTF-8.
std::string to_bytes(std::wstring_view wide);

}  // namespace qb::rt
