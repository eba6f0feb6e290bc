// Conversions between the library's byte strings (UTF-8) and the system's UTF-16.
#include <windows.h>

#include "runtime/win_text.h"

namespace qb::rt {
namespace {

// Gives an empty string when the system refuses the conversion, which to_wide takes as its cue to
// try another code page.
std::wstring widen(UINT code_page, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) return {};
  // Without an output buffer the call only measures; the explicit input length means no terminator
  // is counted.
  int length = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                   nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                      length);
  return wide;
}

}  // namespace

std::wstring to_wide(std::string_view bytes) {
  if (bytes.empty()) return {};
  // The flag makes malformed UTF-8 fail instead of being replaced; as empty input has already
  // returned, an empty result here can only mean failure.
  std::wstring wide = widen(CP_UTF8, MB_ERR_INVALID_CHARS, bytes);
  return wide.empty() ? widen(CP_ACP, 0, bytes) : wide;
}

std::string to_bytes(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Measured in bytes, not characters: the single unit U+00E9 needs 2.
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

}  // namespace qb::rt
