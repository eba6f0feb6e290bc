// Reading file names out of fixed-width, space-padded name fields.
#pragma once

#include <string>
#include <string_view>

namespace qb::rt {

// The name a field holds: the text between double quotation marks when the field starts
// with one (blanks allowed; without a closing mark, up to the last non-blank character),
// otherwise the text up to the first space or NUL.
std::string parse_name_field(std::string_view field);

}  // namespace qb::rt
