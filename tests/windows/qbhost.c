/* A small host that stands in for a COBOL run-time: it loads the recorder (quilbrane.dll on
   Windows, libquilbrane.so elsewhere) and program modules (copies of qbprog), and runs the
   commands on its command line, one after another:
     lib PATH                   load the recorder
     prog ID PATH MODE ITEMS    load a program module as program ID (0-15), with a fresh
                                28-byte control block of that mode and item count
     stamp ID TEXT              the block's 14-character time stamp (default 20270102120000)
     enter ID                   the program is entered: QUILBRANE with its block
     hit ID N [TIMES]           the program runs block N (1-based) TIMES times (default 1)
     trace ID VALUE             QUILBRANE_trace with a 2-byte value
     caps FLAGS                 qbrt_set_os_capabilities
     cancel NAME                qbrt_cancel_program
     endrun                     qbrt_end_run_unit
     stophook                   QUILBRANEESSTOP
     chdir DIR                  change the current directory
     sleep MS                   pause
     iniset FILE TAG KEY VALUE  QZINI: open the ini file for update, set the key of the
                                section to the value (removes it when VALUE is ""), close;
                                prints the three statuses
     waitfor PATH               wait until the file exists (so that many hosts start ending
                                their runs at one moment)
     kill                       end the process at once (no exit procedures)
   When the commands are done the process exits normally, which ends the run unit. The exit
   status is 0, or 2 for bad usage, 3 when a library or module cannot be loaded. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
/* after windows.h, which it needs */
#include <shellapi.h>
typedef HMODULE module_t;
#else
#include <dlfcn.h>
#include <unistd.h>
typedef void *module_t;
#endif

typedef int32_t (*main_entry)(uint8_t *block);
typedef int32_t (*trace_entry)(uint8_t *block, const uint8_t *value);
typedef int32_t (*enter_fn)(main_entry entry, uint8_t *block);
typedef int32_t (*trace_fn)(trace_entry entry, uint8_t *block, const uint8_t *value);
typedef void (*void_fn)(void);
typedef void (*name_fn)(const char *name);
typedef void (*flags_fn)(uint32_t flags);
typedef int32_t (*stop_fn)(void);
typedef int32_t (*qzini_fn)(uint8_t *request, char *tag, char *item, char *value);

enum { PCB_SIZE = 28, MAX_PROGRAMS = 16 };

struct program {
  module_t module;
  enter_fn enter;
  trace_fn trace;
  uint8_t mode; /* the block's mode byte is overwritten by registration */
  uint8_t block[PCB_SIZE];
};

static module_t recorder;
static struct program programs[MAX_PROGRAMS];

static module_t load(const char *path) {
#ifdef _WIN32
  wchar_t wide[1024];
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 1024) == 0) return NULL;
  return LoadLibraryW(wide);
#else
  return dlopen(path, RTLD_NOW | RTLD_GLOBAL);
#endif
}

static void *symbol(module_t module, const char *name) {
#ifdef _WIN32
  return (void *)GetProcAddress(module, name);
#else
  return dlsym(module, name);
#endif
}

static void *need(module_t module, const char *name) {
  void *found = module == NULL ? NULL : symbol(module, name);
  if (found == NULL) {
    fprintf(stderr, "qbhost: no entry %s\n", name);
    exit(3);
  }
  return found;
}

/* QZINI's request record holds its binary fields in the machine's byte order. */
static void store_native16(uint8_t *at, uint16_t value) { memcpy(at, &value, 2); }

static uint16_t request_status(const uint8_t *request) {
  uint16_t status;
  memcpy(&status, request + 22, 2);
  return status;
}

/* Opens one ini file for update (function 2), sets or removes a key (function 21), closes
   (function 3), with a 27-byte request record as a COBOL program would pass it. */
static void ini_set(const char *file, const char *tag, const char *key, const char *value) {
  qzini_fn qzini = (qzini_fn)need(recorder, "QZINI");
  uint8_t request[27] = {0};
  char names[265];
  memset(names, ' ', sizeof names);
  memcpy(names, file, strlen(file) < sizeof names ? strlen(file) : sizeof names);
  store_native16(request, 27);
  store_native16(request + 2, 2);
  store_native16(request + 20, sizeof names);
  request[24] = 1;
  qzini(request, NULL, names, NULL);
  uint16_t opened = request_status(request);
  char tag_area[64], key_area[64], value_area[256];
  size_t tag_length = strlen(tag), key_length = strlen(key), value_length = strlen(value);
  memcpy(tag_area, tag, tag_length < 64 ? tag_length : 64);
  memcpy(key_area, key, key_length < 64 ? key_length : 64);
  memcpy(value_area, value, value_length < 256 ? value_length : 256);
  store_native16(request + 2, 21);
  store_native16(request + 16, (uint16_t)tag_length);
  store_native16(request + 18, (uint16_t)key_length);
  store_native16(request + 20, (uint16_t)value_length);
  qzini(request, tag_area, key_area, value_area);
  uint16_t set = request_status(request);
  store_native16(request + 2, 3);
  qzini(request, NULL, NULL, NULL);
  printf("iniset %s: open %u, set %u, close %u\n", key, opened, set, request_status(request));
}

static void store_be(uint8_t *at, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = (uint8_t)(value & 0xFF);
    value >>= 8;
  }
}

static struct program *program_of(const char *id) {
  int n = atoi(id);
  if (n < 0 || n >= MAX_PROGRAMS || programs[n].module == NULL) {
    fprintf(stderr, "qbhost: no program %s\n", id);
    exit(2);
  }
  return &programs[n];
}

/* The coverage buffer the recorder handed out: a 4-byte native address in the block. */
static uint8_t *buffer_of(struct program *p) {
  uint32_t address;
  memcpy(&address, p->block, 4);
  return (uint8_t *)(uintptr_t)address;
}

static void hit(struct program *p, uint32_t n, uint32_t times) {
  uint8_t *buffer = buffer_of(p);
  if (buffer == NULL || n == 0) return;
  if ((p->mode & 3) == 1 && times > 0) {
    buffer[(n - 1) / 8] |= (uint8_t)(0x80 >> ((n - 1) % 8));
    return;
  }
  uint8_t *cell = buffer + 3 * (n - 1);
  uint32_t count = ((uint32_t)cell[0] << 16 | (uint32_t)cell[1] << 8 | cell[2]) + times;
  if (count > 0xFFFFFF) count = 0xFFFFFF;
  store_be(cell, count, 3);
}

static void end_now(void) {
  fflush(NULL);
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 9);
#else
  _exit(9);
#endif
}

int main(int argc, char **argv) {
  setvbuf(stdout, NULL, _IONBF, 0);
#ifdef _WIN32
  /* The arguments as UTF-8, whatever the ANSI code page, so that names that are not ASCII
     reach the recorder as the bytes a COBOL program would hold. */
  wchar_t **wide_argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  argv = calloc((size_t)argc + 1, sizeof *argv);
  for (int a = 0; a < argc; ++a) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide_argv[a], -1, NULL, 0, NULL, NULL);
    argv[a] = malloc((size_t)length);
    WideCharToMultiByte(CP_UTF8, 0, wide_argv[a], -1, argv[a], length, NULL, NULL);
  }
#endif
  for (int i = 1; i < argc; ++i) {
    const char *command = argv[i];
    int left = argc - i - 1;
#define ARGS(n)                                                  \
  if (left < (n)) {                                              \
    fprintf(stderr, "qbhost: %s needs %d values\n", command, n); \
    return 2;                                                    \
  }
    if (strcmp(command, "lib") == 0) {
      ARGS(1);
      recorder = load(argv[++i]);
      if (recorder == NULL) {
        fprintf(stderr, "qbhost: cannot load %s\n", argv[i]);
        return 3;
      }
    } else if (strcmp(command, "prog") == 0) {
      ARGS(4);
      int n = atoi(argv[i + 1]);
      if (n < 0 || n >= MAX_PROGRAMS) return 2;
      struct program *p = &programs[n];
      p->module = load(argv[i + 2]);
      if (p->module == NULL) {
        fprintf(stderr, "qbhost: cannot load %s\n", argv[i + 2]);
        return 3;
      }
      p->enter = (enter_fn)need(p->module, "qbprog_enter");
      p->trace = (trace_fn)need(p->module, "qbprog_trace");
      memset(p->block, 0, PCB_SIZE);
      p->mode = (uint8_t)atoi(argv[i + 3]);
      p->block[4] = p->mode;
      store_be(p->block + 8, (uint32_t)strtoul(argv[i + 4], NULL, 10), 4);
      store_be(p->block + 12, 2, 2);
      memcpy(p->block + 14, "20270102120000", 14);
      i += 4;
    } else if (strcmp(command, "stamp") == 0) {
      ARGS(2);
      struct program *p = program_of(argv[++i]);
      memset(p->block + 14, ' ', 14);
      size_t length = strlen(argv[++i]);
      memcpy(p->block + 14, argv[i], length > 14 ? 14 : length);
    } else if (strcmp(command, "enter") == 0) {
      ARGS(1);
      struct program *p = program_of(argv[++i]);
      p->enter((main_entry)need(recorder, "QUILBRANE"), p->block);
    } else if (strcmp(command, "hit") == 0) {
      ARGS(2);
      struct program *p = program_of(argv[++i]);
      uint32_t n = (uint32_t)strtoul(argv[++i], NULL, 10);
      uint32_t times = 1;
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
        times = (uint32_t)strtoul(argv[++i], NULL, 10);
      hit(p, n, times);
    } else if (strcmp(command, "trace") == 0) {
      ARGS(2);
      struct program *p = program_of(argv[++i]);
      uint16_t value = (uint16_t)strtoul(argv[++i], NULL, 10);
      uint8_t bytes[2];
      memcpy(bytes, &value, 2); /* the machine's byte order */
      p->trace((trace_entry)need(recorder, "QUILBRANE_trace"), p->block, bytes);
    } else if (strcmp(command, "caps") == 0) {
      ARGS(1);
      ((flags_fn)need(recorder, "qbrt_set_os_capabilities"))((uint32_t)strtoul(argv[++i], NULL, 0));
    } else if (strcmp(command, "cancel") == 0) {
      ARGS(1);
      ((name_fn)need(recorder, "qbrt_cancel_program"))(argv[++i]);
    } else if (strcmp(command, "endrun") == 0) {
      ((void_fn)need(recorder, "qbrt_end_run_unit"))();
    } else if (strcmp(command, "stophook") == 0) {
      ((stop_fn)need(recorder, "QUILBRANEESSTOP"))();
    } else if (strcmp(command, "chdir") == 0) {
      ARGS(1);
#ifdef _WIN32
      wchar_t wide[1024];
      MultiByteToWideChar(CP_UTF8, 0, argv[++i], -1, wide, 1024);
      if (!SetCurrentDirectoryW(wide)) return 3;
#else
      if (chdir(argv[++i]) != 0) return 3;
#endif
    } else if (strcmp(command, "sleep") == 0) {
      ARGS(1);
#ifdef _WIN32
      Sleep((DWORD)atoi(argv[++i]));
#else
      usleep((useconds_t)atoi(argv[++i]) * 1000);
#endif
    } else if (strcmp(command, "iniset") == 0) {
      ARGS(4);
      ini_set(argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]);
      i += 4;
    } else if (strcmp(command, "waitfor") == 0) {
      ARGS(1);
      const char *path = argv[++i];
      for (;;) {
        FILE *probe = fopen(path, "rb");
        if (probe != NULL) {
          fclose(probe);
          break;
        }
#ifdef _WIN32
        Sleep(1);
#else
        usleep(1000);
#endif
      }
    } else if (strcmp(command, "kill") == 0) {
      end_now();
    } else {
      fprintf(stderr, "qbhost: unknown command %s\n", command);
      return 2;
    }
  }
  return 0;
}
