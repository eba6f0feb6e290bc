// The system's own calls behind the environment and clock services (POSIX): environment
// variables, the local time, pauses and the process identifier.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "runtime/real_services.h"

namespace qb::rt {

Status system_env(const std::string& key, std::string* value) {
  const char* text = std::getenv(key.c_str());
  if (text == nullptr) return NOT_SET;
  *value = text;
  return OK;
}

LocalTime real_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return LocalTime{local.tm_year + 1900,
                   local.tm_mon + 1,
                   local.tm_mday,
                   local.tm_hour,
                   local.tm_min,
                   local.tm_sec,
                   static_cast<int>(now.tv_nsec / 10000000)};
}

void real_sleep(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint32_t real_process_id() { return static_cast<uint32_t>(getpid()); }

}  // namespace qb::rt
