// The system's own calls behind the environment and clock services (Windows): environment
// variables in UTF-16, the local time, Sleep and GetCurrentProcessId.
#include <windows.h>

#include <string>

#include "runtime/real_services.h"
#include "runtime/win_text.h"

namespace qb::rt {

Status system_env(const std::string& key, std::string* value) {
  std::wstring wide_key = to_wide(key);
  std::wstring text(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(wide_key.c_str(), text.data(), static_cast<DWORD>(text.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return NOT_SET;
      value->clear();  // set and empty
      return OK;
    }
    if (length < text.size()) {
      text.resize(length);
      break;
    }
    text.resize(length);  // the size needed, terminator included
  }
  *value = to_bytes(text);
  return OK;
}

LocalTime real_clock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

void real_sleep(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t real_process_id() { return static_cast<uint32_t>(GetCurrentProcessId()); }

}  // namespace qb::rt
