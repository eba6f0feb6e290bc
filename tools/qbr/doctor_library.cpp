// qbr doctor, the recorder itself: COB_PRE_LOAD (or the pre_load of the run-time
// configuration that COB_RUNTIME_CONFIG names) must name a loadable copy of the recorder,
// and that copy must find its message catalogue, beside it or through NLSPATH.
#include <dlfcn.h>
#include <nl_types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "block_map.h"
#include "doctor.h"
#include "platform.h"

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
  return platform::file_kind(path) == platform::FileKind::regular;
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

// The folders the run-time looks in for a pre-load name: COB_LIBRARY_PATH (or, when it is
// unset or empty, the library_path of the run-time configuration), then the current
// folder, which the run-time always adds.
std::vector<std::string> library_folders(const std::string& configured_path) {
  const char* variable = std::getenv("COB_LIBRARY_PATH");
  std::vector<std::string> folders =
      split(variable && *variable ? std::string(variable) : configured_path, ':');
  folders.push_back(".");
  return folders;
}

// Where a pre-load name leads, in the run-time's order: FOLDER/NAME.so in each folder (the
// run-time adds ".so" itself, also to a name that has it or holds a '/'), else the name as
// written when that is a file; the first one found that loads is the one loaded.
std::vector<std::string> candidates(const std::string& name,
                                    const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    if (is_file(folder + "/" + name + ".so")) found.push_back(folder + "/" + name + ".so");
  }
  if (is_file(name)) found.push_back(name);
  return found;
}

// Why a name leads nowhere, with the likely slip.
std::string not_found(const std::string& name) {
  if (name.find('/') == std::string::npos && name.ends_with(".so")) {
    return ", which is not found: the run-time adds \".so\" itself and looks for " + name +
           ".so in the folders of COB_LIBRARY_PATH (write " + name.substr(0, name.size() - 3) + ")";
  }
  if (name.find('/') != std::string::npos) {
    return std::string(", which is not found") +
           (name.ends_with(".so") ? "" : " (write the path with \".so\")");
  }
  return ", which is not found in the folders of COB_LIBRARY_PATH";
}

// Letters to change, add or remove to turn a into b.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string lowered_stem(const std::string& name) {
  std::string stem = std::filesystem::path(name).filename().string();
  if (stem.ends_with(".so")) stem.resize(stem.size() - 3);
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return stem;
}

// A copy of the recorder whose name is a slip away from a name that leads nowhere: in the
// name's own folder, or in the folders the run-time searches.
std::optional<std::string> misspelt_recorder(const std::string& name,
                                             const std::vector<std::string>& folders) {
  std::vector<std::string> where = folders;
  if (name.find('/') != std::string::npos) {
    where = {std::filesystem::path(name).parent_path().string()};
  }
  const std::string wanted = lowered_stem(name);
  std::error_code ec;
  for (const std::string& folder : where) {
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (!file.ends_with(".so") || !is_file(it->path().string())) continue;
      const size_t distance = edit_distance(wanted, lowered_stem(file));
      // Distance 0 is the ".so" slip, which has its own hint.
      if (distance == 0 || distance > 2) continue;
      if (recorder_check(it->path().string()).empty()) return it->path().string();
    }
  }
  return std::nullopt;
}

// The values of a run-time configuration's lines for a key ("key VALUE", any case, the
// value after blanks or '=' or ':'), or of the same key spelt as its variable (COB_KEY).
std::vector<std::string> runtime_config_values(const std::string& path, const std::string& key) {
  std::vector<std::string> values;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string word;
    size_t i = start;
    while (i < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
      ++i;
    }
    if (word != key && word != "cob_" + key) continue;
    size_t value = line.find_first_not_of(" \t:=", i);
    if (value == std::string::npos) continue;
    size_t end = line.find_last_not_of(" \t\r");
    values.push_back(line.substr(value, end - value + 1));
  }
  return values;
}

// The first name of the list that leads to a loadable recorder. Each name is judged; the
// run-time loads the others as well and goes on without those it cannot find or load, so
// once the recorder is found they are only worth a note or a warning.
std::optional<std::string> find_recorder(const std::string& origin,
                                         const std::vector<std::string>& names,
                                         const std::vector<std::string>& folders, Report& report) {
  std::vector<Finding> others;
  std::optional<std::string> recorder;
  for (const std::string& name : names) {
    std::vector<std::string> paths = candidates(name, folders);
    if (paths.empty()) {
      std::optional<std::string> near = misspelt_recorder(name, folders);
      others.push_back({Verdict::warning, origin + " names " + name + not_found(name) +
                                              (near ? " (did you mean " + *near + "?)" : "")});
      continue;
    }
    for (const std::string& path : paths) {
      std::string why = recorder_check(path);
      if (why.empty()) {
        recorder = path;
        break;
      }
      bool loads = why.rfind("loads,", 0) == 0;
      others.push_back(
          {loads ? Verdict::note : Verdict::warning, origin + " names " + path + ", which " + why});
      if (loads) break;  // the run-time keeps the first copy that loads
    }
    if (recorder) break;
  }
  for (const Finding& f : others) report.add(recorder ? f.verdict : Verdict::problem, f.text);
  if (recorder) report.ok(origin + " names " + *recorder + ", a loadable copy of the recorder");
  return recorder;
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

// The run-time configuration the run-time reads: the file COB_RUNTIME_CONFIG names, else
// runtime.cfg in COB_CONFIG_DIR or, without that, in the run-time's own configuration
// folder (found when qbr was built). Empty when there is none.
std::string runtime_config_file() {
  const char* named = std::getenv("COB_RUNTIME_CONFIG");
  if (named != nullptr) return named;
  const char* folder = std::getenv("COB_CONFIG_DIR");
  std::string dir = folder != nullptr && *folder != '\0' ? folder : QB_COB_CONFIG_DIR;
  if (dir.empty() || !is_file(dir + "/runtime.cfg")) return {};
  return dir + "/runtime.cfg";
}

// Whether a module was instrumented: its block map beside it, or a call of the recorder
// among its bytes.
bool instrumented(const std::string& path) {
  if (is_file(qb::qbmap::map_path_for_module(path))) return true;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find("QUILBRANE") != std::string::npos;
}

// The modules a run would load from the library folders: when there are some and none of
// them is instrumented, a run records nothing although the recorder is loaded.
void check_instrumented_modules(const std::vector<std::string>& folders, const std::string& library,
                                Report& report) {
  size_t modules = 0;
  size_t marked = 0;
  std::error_code ec;
  const std::string recorder = std::filesystem::weakly_canonical(library, ec).string();
  for (const std::string& folder : folders) {
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string path = it->path().string();
      if (it->path().extension() != ".so" || !is_file(path)) continue;
      std::error_code same;
      if (std::filesystem::weakly_canonical(path, same).string() == recorder) continue;
      ++modules;
      marked += instrumented(path);
    }
  }
  if (modules == 0) return;
  if (marked == 0) {
    report.warning("none of the " + std::to_string(modules) +
                   " modules in the library folders is instrumented (no block map beside it, "
                   "no call of QUILBRANE in it): the recorder loads but nothing will be "
                   "recorded; compile them with qbcobc");
  } else {
    report.ok(std::to_string(marked) + " of " + std::to_string(modules) +
              " modules in the library folders are instrumented");
  }
}

}  // namespace

void check_library(Report& report) {
  std::optional<std::string> library;
  const char* preload = std::getenv("COB_PRE_LOAD");
  const bool config_named = std::getenv("COB_RUNTIME_CONFIG") != nullptr;
  const std::string config = runtime_config_file();
  bool config_readable = !config.empty() && is_file(config);
  std::string configured_path;
  std::vector<std::string> config_preloads;
  if (config_readable) {
    std::vector<std::string> paths = runtime_config_values(config, "library_path");
    if (!paths.empty()) configured_path = paths.back();
    config_preloads = runtime_config_values(config, "pre_load");
  }
  std::vector<std::string> folders = library_folders(configured_path);
  // The variable, when it holds anything, replaces the configuration's pre_load. The
  // run-time's default configuration counts only when it names something to pre-load.
  bool from_variable = preload != nullptr && *preload != '\0';
  bool from_config = !from_variable && (config_named || !config_preloads.empty());
  if (from_variable) {
    library = find_recorder("COB_PRE_LOAD", split(preload, ':'), folders, report);
    if (!library && !config_preloads.empty()) {
      report.note("the pre_load of " + config + " is not used: COB_PRE_LOAD replaces it");
    }
  } else if (from_config) {
    if (!config_readable) {
      report.problem("COB_RUNTIME_CONFIG names " + config + ", which cannot be read");
    } else {
      std::vector<std::string> names;
      for (const std::string& value : config_preloads) {
        for (const std::string& n : split(value, ':')) names.push_back(n);
      }
      if (names.empty()) {
        report.note("the run-time configuration " + config + " has no pre_load line");
      }
      library = find_recorder("pre_load of " + config, names, folders, report);
    }
  }
  if (!library) {
    if (!from_variable && !from_config) {
      report.problem(
          "neither COB_PRE_LOAD nor COB_RUNTIME_CONFIG is set: the run-time does not "
          "load the recorder, nothing is recorded");
    } else {
      report.problem("no pre-load names a loadable copy of the recorder: nothing is recorded");
    }
    return;
  }
  check_catalogue(*library, report);
  check_instrumented_modules(folders, *library, report);
}

}  // namespace qb::qbr::doctor
