// One recording run that the system ends at its Nth file operation: killpoint N records a
// run of one program (mode 2, 8 blocks, block 1 run once, block N+1 as well for variety)
// and ends it; with N > 0, TerminateProcess ends the process as it reaches the Nth file
// operation of the end of run, with nothing flushed or closed, as a crash or a killed job
// would. It prints "completed" when the end of run finished. The recorder is linked in
// (the DLL's own entries and subsystems), so that the run-time's fault hook reaches it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/services.h"

extern "C" int32_t QUILBRANE(uint8_t* block);
extern "C" int32_t qbrt_end_run_unit(void);

int main(int argc, char** argv) {
  long kill_at = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  uint8_t block[28] = {};
  block[4] = 2;   // counts
  block[11] = 8;  // 8 blocks, big-endian
  block[13] = 2;  // version 2
  std::memcpy(block + 14, "20270102120000", 14);
  QUILBRANE(block);
  uint32_t address = 0;
  std::memcpy(&address, block, 4);
  auto* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
  if (buffer == nullptr) return 3;
  buffer[2] = 1;  // block 1 ran once
  long seen = 0;
  if (kill_at > 0) {
    qb::rt::services().file_fault = [&](qb::rt::FileOperation, std::string_view) {
      if (++seen == kill_at) {
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), 9);
      }
      return qb::rt::Status{0};
    };
  }
  qbrt_end_run_unit();
  std::printf("completed after %ld file operations\n", seen);
  return 0;
}
