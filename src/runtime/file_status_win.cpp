// One place where the system's error codes become file-service statuses (Windows).
#include <windows.h>

#include "runtime/failure_text.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

// Turns Windows error codes into file-service statuses and keeps the last nonzero code of each
// thread. status_from_win32 records the code; system_failure_text, called later on the same
// thread, words it only if it maps to the status asked about.
thread_local DWORD last_error_code = 0;

Status mapped_status(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return OK;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return FILE_NOT_FOUND;
    case ERROR_SHARING_VIOLATION:
      return FILE_IN_USE;
    case ERROR_LOCK_VIOLATION:
      return RECORD_LOCKED;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_DIRECTORY:
      return ACCESS_DENIED;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return DISK_FULL;
    case ERROR_TOO_MANY_OPEN_FILES:
      return TOO_MANY_FILES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return FILE_EXISTS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
      return BAD_PARAMETER;
    default:
      return IO_ERROR;
  }
}

}  // namespace

Status status_from_win32(uint32_t error_code) {
  // Success leaves the earlier code in place, so a call that works in between does not wipe out
  // the reason.
  if (error_code != 0) last_error_code = error_code;
  return mapped_status(error_code);
}

std::string system_failure_text(Status status) {
  // After ERROR_SHARING_VIOLATION, asking about DISK_FULL gives no text, since that code maps to
  // FILE_IN_USE.
  if (last_error_code != 0 && mapped_status(last_error_code) == status) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast; inserts such
    // as %1 stay unexpanded because no arguments are passed.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, last_error_code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length != 0 && text != nullptr) {
      std::wstring_view words(text, length);
      // The system's text ends in a full stop and a line break; the callers add their own.
      while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                                words.back() == L' ' || words.back() == L'.'))
        words.remove_suffix(1);
      // Copied before LocalFree, as words only points into that buffer.
      std::string reason = to_bytes(words);
      LocalFree(text);
      return reason;
    }
  }
  // Empty makes failure_reason use its fixed words.
  return {};
}

}  // namespace qb::rt
