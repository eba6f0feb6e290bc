// Forced into the unit suites' sources in the Windows build: the few POSIX C calls they use
// for their fixtures (environment variables and temporary directories), on the C run-time's
// equivalents. Under Wine, "/tmp" names the Unix /tmp through drive Z:, the current drive.
#pragma once
#ifdef _WIN32

#include <direct.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != NULL) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

static inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

static inline char* mkdtemp(char* pattern) {
  static unsigned serial = 0;
  size_t length = strlen(pattern);
  if (length < 6 || strcmp(pattern + length - 6, "XXXXXX") != 0) return NULL;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[16];
    snprintf(digits, sizeof digits, "%03u%03u", (unsigned)_getpid() % 1000, ++serial % 1000);
    memcpy(pattern + length - 6, digits, 6);
    if (_mkdir(pattern) == 0) return pattern;
  }
  return NULL;
}

#endif
