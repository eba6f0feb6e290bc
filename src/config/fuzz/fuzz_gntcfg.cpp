// Fuzz target: the configuration reader through GNTCFG, with the ini reader beneath it as
// in a real start of run. The input gives the value of QUILBRANE, the ini file it names and
// the record's flags on entry. Afterwards every flag is 0 or 1, the collector's own bytes
// are as they came, each console line fits 400 columns and holds no control character,
// and every handle, virtual file and memory area taken is released.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "config/gntcfg.h"
#include "ini/qzini.h"
#include "runtime/services.h"

namespace {

using namespace qb;
using namespace qb::config;
namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "gntcfg fuzz check failed: %s\n", what);
  std::abort();
}

// Each fuzzing process works in a folder of its own, which is its current directory.
const fs::path& work_dir() {
  // Never destroyed, so that the exit handler that removes the folder can still name it.
  static const fs::path* dir = [] {
    std::string pattern = (fs::temp_directory_path() / "gntcfg-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
    fs::current_path(pattern);
    auto* made = new fs::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::current_path(fs::temp_directory_path(), ignored);
      fs::remove_all(work_dir(), ignored);
    });
    return made;
  }();
  return *dir;
}

std::vector<std::string>& console() {
  static std::vector<std::string> lines;
  return lines;
}

void set_up_once() {
  static const bool done = [] {
    work_dir();
    setenv("NLSPATH", QB_FUZZ_NLSPATH, 1);
    rt::define_program(qb::ini::program_definition());
    rt::define_program(program_definition());
    rt::ReplaceableServices& s = rt::services();
    s.display = [](std::string_view line) { console().emplace_back(line); };
    s.process_id = [] { return uint32_t{4711}; };
    // Directories are made only inside the folder: a fuzzed RESULT or LOGNAME must not
    // create folders anywhere else on the machine.
    s.file_fault = [](rt::FileOperation op, std::string_view name) -> rt::Status {
      if (op != rt::FileOperation::create_dir) return rt::OK;
      bool outside = name.empty() || name.front() == '/' || name.find("..") != name.npos;
      return outside ? rt::ACCESS_DENIED : rt::OK;
    };
    return true;
  }();
  (void)done;
}

constexpr size_t FLAGS[] = {CFG_DEBUG,    CFG_LOG_FILE,  CFG_ECHOLOG,      CFG_ACCUMULATE,
                            CFG_DISABLED, CFG_TIMESTAMP, CFG_COMMIT_TRACE, CFG_STORED_PROCEDURE};
constexpr size_t COLLECTORS_OWN[] = {TRACE_FILE_OPEN, CFG_INFO_LEVEL, RESULTS_FILE_OPEN};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_up_once();
  FuzzedDataProvider in(data, size);

  // The variable names the ini file mostly as written; sometimes quoted, sometimes fuzzed
  // (kept inside the folder).
  std::string value = "cfg.ini";
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      value = "\"" + value + "\"";
      break;
    case 1:
      value = in.ConsumeRandomLengthString(400);
      if (!value.empty() && value.front() == '/') value.insert(0, "x");
      break;
    case 2:
      value = "./" + value;
      break;
    default:
      break;
  }
  const bool variable_set = in.ConsumeIntegralInRange<int>(0, 15) != 0;
  if (variable_set) {
    setenv("QUILBRANE", value.c_str(), 1);
  } else {
    unsetenv("QUILBRANE");
  }

  ConfigRecord entry = initial_config_record();
  for (size_t flag : FLAGS) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) entry[flag] = in.ConsumeBool() ? 1 : 0;
  }
  for (size_t own : COLLECTORS_OWN) entry[own] = in.ConsumeIntegral<uint8_t>();

  {
    std::ofstream out("cfg.ini", std::ios::binary | std::ios::trunc);
    std::string content = in.ConsumeRemainingBytesAsString();
    out << content;
  }

  const size_t areas = rt::areas_in_use();
  const size_t files = rt::open_file_count();
  const size_t vfiles = rt::open_vfile_count();
  console().clear();

  rt::cancel_program("gntcfg");  // as the collector does before every call
  std::unique_ptr<uint8_t[]> record(new uint8_t[CONFIG_RECORD_SIZE]);
  std::copy(entry.begin(), entry.end(), record.get());
  void* parameters[] = {record.get()};
  if (rt::call_program("gntcfg", parameters) != rt::OK) fail("gntcfg is not callable");
  rt::cancel_program("gntcfg");

  for (size_t flag : FLAGS) {
    if (record[flag] > 1) fail("a flag that is neither 0 nor 1");
  }
  for (size_t own : COLLECTORS_OWN) {
    if (record[own] != entry[own]) fail("a byte of the collector's own changed");
  }
  if (!variable_set && record[CFG_DISABLED] != 1) fail("no variable, yet not disabled");
  for (const std::string& line : console()) {
    if (line.size() > 400) fail("a console line longer than 400 columns");
    if (std::any_of(line.begin(), line.end(), [](char c) {
          auto u = static_cast<unsigned char>(c);
          return u < 0x20 || u == 0x7F;
        })) {
      fail("a control character on the console");
    }
  }
  if (rt::open_file_count() != files) fail("a file handle was left open");
  if (rt::open_vfile_count() != vfiles) fail("a virtual file was left open");
  if (rt::areas_in_use() != areas) fail("memory was left allocated");

  std::error_code ignored;
  for (const fs::directory_entry& e : fs::directory_iterator(work_dir())) {
    fs::remove_all(e.path(), ignored);
  }
  return 0;
}
