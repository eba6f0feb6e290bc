// qbr doctor, the recorder itself: COB_PRE_LOAD (or the pre_load of the run-time
// configuration that COB_RUNTIME_CONFIG names) must name a loadable copy of the recorder,
// and that copy must find its message catalogue, beside it or through NLSPATH.
#include <dlfcn.h>
#include <nl_types.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "doctor.h"

namespace qb::qbr::doctor {
namespace {

// Message set 1, number 18, which every copy of the catalogue holds.
constexpr int PROBE_SET = 1;
constexpr int PROBE_MESSAGE = 18;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    std::string part =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool is_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Loads the library in a child process (its initialisation must not touch this one) and
// looks for the recorder's entries. Empty when it is a copy of the recorder, else why not.
std::string recorder_check(const std::string& path) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "cannot be tried (no pipe)";
  pid_t child = ::fork();
  if (child < 0) return "cannot be tried (no process)";
  if (child == 0) {
    ::close(pipe_ends[0]);
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    std::string why;
    if (handle == nullptr) {
      const char* error = ::dlerror();
      why = std::string("cannot be loaded: ") + (error ? error : "unknown error");
    } else if (::dlsym(handle, "QUILBRANE") == nullptr ||
               ::dlsym(handle, "qbrt_end_run_unit") == nullptr) {
      why = "loads, but is not the recorder (it has no entry QUILBRANE)";
    }
    ssize_t ignored = ::write(pipe_ends[1], why.data(), why.size());
    (void)ignored;
    ::_exit(why.empty() ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string why;
  char chunk[256];
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) why.append(chunk, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "crashed the process that loaded it";
  if (WEXITSTATUS(status) != 0 && why.empty()) return "cannot be loaded";
  return why;
}

// Where a pre-load name leads: a path as written, a bare name in the folders of
// COB_LIBRARY_PATH (with ".so" added when it has none).
std::vector<std::string> candidates(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (is_file(name)) return {name};
    return {};
  }
  std::string file = ends_with(name, ".so") ? name : name + ".so";
  std::vector<std::string> found;
  const char* library_path = std::getenv("COB_LIBRARY_PATH");
  for (const std::string& folder : split(library_path ? library_path : "", ':')) {
    if (is_file(folder + "/" + file)) found.push_back(folder + "/" + file);
  }
  return found;
}

// The pre_load names of a run-time configuration file ("pre_load NAME", any case, the
// value after blanks or '=' or ':').
std::vector<std::string> runtime_config_preloads(const std::string& path) {
  std::vector<std::string> names;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string key;
    size_t i = start;
    while (i < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
      ++i;
    }
    if (key != "pre_load" && key != "cob_pre_load") continue;
    size_t value = line.find_first_not_of(" \t:=", i);
    if (value == std::string::npos) continue;
    size_t end = line.find_last_not_of(" \t\r");
    for (const std::string& n : split(line.substr(value, end - value + 1), ':')) names.push_back(n);
  }
  return names;
}

// The first name of the list that leads to a loadable recorder; each name judged.
std::optional<std::string> find_recorder(const std::string& origin,
                                         const std::vector<std::string>& names, Report& report) {
  for (const std::string& name : names) {
    std::vector<std::string> paths = candidates(name);
    if (paths.empty()) {
      report.problem(origin + " names " + name + ", which is not found" +
                     (name.find('/') != std::string::npos
                          ? (ends_with(name, ".so") ? "" : " (write the path with \".so\")")
                          : " in the folders of COB_LIBRARY_PATH"));
      continue;
    }
    for (const std::string& path : paths) {
      std::string why = recorder_check(path);
      if (why.empty()) {
        report.ok(origin + " names " + path + ", a loadable copy of the recorder");
        return path;
      }
      report.problem(origin + " names " + path + ", which " + why);
    }
  }
  return std::nullopt;
}

bool catalogue_answers(nl_catd catalogue) {
  if (catalogue == reinterpret_cast<nl_catd>(-1)) return false;
  static const char absent[] = "";
  const char* text = ::catgets(catalogue, PROBE_SET, PROBE_MESSAGE, absent);
  bool found = text != absent && text != nullptr;
  ::catclose(catalogue);
  return found;
}

void check_catalogue(const std::string& library, Report& report) {
  std::string folder = library.substr(0, library.find_last_of('/') + 1);
  std::string beside = folder + "qbrn.cat";
  if (catalogue_answers(::catopen(beside.c_str(), 0))) {
    report.ok("message catalogue " + beside + " found beside the library");
    return;
  }
  const char* nlspath = std::getenv("NLSPATH");
  if (catalogue_answers(::catopen("qbrn", NL_CAT_LOCALE))) {
    report.ok(std::string("message catalogue qbrn found through ") +
              (nlspath ? "NLSPATH (" + std::string(nlspath) + ")" : "the system's catalogue path"));
    return;
  }
  report.warning("no message catalogue: neither " + beside + " nor qbrn through " +
                 (nlspath ? "NLSPATH (" + std::string(nlspath) + ")" : "NLSPATH (not set)") +
                 ": every message of the recorder reads MISSING");
}

}  // namespace

void check_library(Report& report) {
  std::optional<std::string> library;
  const char* preload = std::getenv("COB_PRE_LOAD");
  if (preload != nullptr) {
    library = find_recorder("COB_PRE_LOAD", split(preload, ':'), report);
  }
  const char* runtime_config = std::getenv("COB_RUNTIME_CONFIG");
  if (!library && runtime_config != nullptr) {
    if (!is_file(runtime_config)) {
      report.problem(std::string("COB_RUNTIME_CONFIG names ") + runtime_config +
                     ", which cannot be read");
    } else {
      std::vector<std::string> names = runtime_config_preloads(runtime_config);
      if (names.empty()) {
        report.note(std::string("the run-time configuration ") + runtime_config +
                    " has no pre_load line");
      }
      library = find_recorder(std::string("pre_load of ") + runtime_config, names, report);
    }
  }
  if (!library) {
    if (preload == nullptr && runtime_config == nullptr) {
      report.problem(
          "neither COB_PRE_LOAD nor COB_RUNTIME_CONFIG is set: the run-time does not "
          "load the recorder, nothing is recorded");
    } else {
      report.problem("no pre-load names a loadable copy of the recorder: nothing is recorded");
    }
    return;
  }
  check_catalogue(*library, report);
}

}  // namespace qb::qbr::doctor
