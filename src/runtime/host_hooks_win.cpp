// The host hooks of the run unit on Windows: libcob is looked for among the loaded DLLs by
// its usual names, and the library pins itself so that FreeLibrary never unloads it.
#include <windows.h>

#include <cstdlib>
#include <initializer_list>

#include "runtime/host_hooks.h"

namespace qb::rt {

HostStopRun host_stop_run() {
  using HostInitialized = int (*)();
  for (const wchar_t* name : {L"libcob-4.dll", L"libcob-5.dll", L"libcob.dll"}) {
    HMODULE cob = GetModuleHandleW(name);
    if (cob == nullptr) continue;
    // GetProcAddress gives every entry one generic type; the real ones are cdecl.
    auto initialized = reinterpret_cast<HostInitialized>(
        reinterpret_cast<void*>(GetProcAddress(cob, "cob_is_initialized")));
    if (initialized == nullptr || initialized() == 0) return nullptr;
    return reinterpret_cast<HostStopRun>(
        reinterpret_cast<void*>(GetProcAddress(cob, "cob_stop_run")));
  }
  return nullptr;
}

void exit_process_now(int status) { std::_Exit(status); }

void keep_library_loaded() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&keep_library_loaded), &self);
}

}  // namespace qb::rt
