// qbr doctor, the files a run writes: the folders of the results and log files (existing
// and writable, or creatable by the recorder, which makes one missing level), and an
// existing results file read as an accumulating run would read it.

#include <cerrno>
#include <cstring>

#include "doctor.h"
#include "platform.h"
#include "results_input.h"

namespace qb::qbr::doctor {
namespace {

// Cuts at the last slash: "out/a.res" gives "out" and a bare "a.res" gives ".". For "/a.res" the
// cut would leave an empty string, so the root is returned by name. check_folder also applies this
// to a folder to get its parent.
std::string folder_of(const std::string& name) {
  size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

bool is_directory(const std::string& path) {
  return platform::file_kind(path) == platform::FileKind::directory;
}

// An empty text from access_problem means no obstacle. Search permission is asked for as well as
// write, because creating a file in a folder needs both.
bool writable_directory(const std::string& path) {
  return is_directory(path) &&
         platform::access_problem(path, platform::WRITE | platform::SEARCH).empty();
}

// The folder a file goes into: true when the run can write there (now or once it has
// created the folder).
bool check_folder(const std::string& what, const std::string& file, Report& report) {
  std::string folder = folder_of(file);
  if (writable_directory(folder)) {
    report.ok(what + " folder " + folder + " exists and can be written");
    return true;
  }
  // The folder exists here but failed the access test above. writable_directory returns only a
  // bool, so the reason shown is the fixed text for EACCES.
  if (is_directory(folder)) {
    report.problem(what + " folder " + folder + " cannot be written (" + std::strerror(EACCES) +
                   ")");
    return false;
  }
  // Whatever exists at this point is not a directory. Past this test the folder is known to be
  // missing, which the parent check below relies on.
  if (platform::file_kind(folder) != platform::FileKind::missing) {
    report.problem(what + " folder " + folder + " is not a folder");
    return false;
  }
  // For "a/b/r.res" the folder is "a/b" and the parent "a"; for a folder "out" the parent is ".".
  std::string parent = folder_of(folder);
  if (writable_directory(parent)) {
    report.note(what + " folder " + folder +
                " does not exist yet: the recorder creates it when the run starts");
    // True although the folder is absent: the caller goes on to the file check, which then finds
    // the file missing.
    return true;
  }
  report.problem(what + " folder " + folder + " does not exist and cannot be created: " +
                 (is_directory(parent)
                      ? parent + " cannot be written"
                      : "its parent " + parent + " is missing too (only one level is created)"));
  return false;
}

std::string run_count_text(uint16_t runs) {
  return std::to_string(runs) + (runs == 1 ? " run" : " runs");
}

void check_results_file(const Settings& s, Report& report) {
  platform::FileKind kind = platform::file_kind(s.result);
  if (kind == platform::FileKind::missing) {
    report.ok("results file " + s.result + " does not exist yet: the first run creates it");
    return;
  }
  if (kind == platform::FileKind::directory) {
    report.problem("results file " + s.result + " is a folder: no results can be written");
    return;
  }
  // Comes before the ACCUMULATE test, so a file that would only be replaced must pass the read and
  // write check too.
  if (std::string why = platform::access_problem(s.result, platform::READ | platform::WRITE);
      !why.empty()) {
    report.problem("results file " + s.result + " cannot be read and written (" + why + ")");
    return;
  }
  // The old contents are not decoded in this case, so damage in them goes unmentioned.
  if (!s.accumulate) {
    report.note("results file " + s.result + " exists; with ACCUMULATE off the next run " +
                "replaces it");
    return;
  }
  if (platform::file_size(s.result) == 0) {
    report.ok("results file " + s.result + " is empty: the next run starts it");
    return;
  }
  ResultsFile file;
  // With salvage, a returned problem means nothing usable was read; damage that could be worked
  // around arrives in file.warnings and is reported further down.
  if (std::string problem = load_results(s.result, &file, Damage::salvage); !problem.empty()) {
    report.problem("results file " + problem + ": it is no results file to accumulate into");
    return;
  }
  std::string names;
  for (const EntryView& e : file.entries) {
    if (!names.empty()) names += ", ";
    names += std::string(e.fields.program_name());
  }
  // A run_date of "261222" and a run_time of "15442515" come out as "2026-12-22T15:44"; seconds
  // and hundredths are left off.
  std::string holds = run_count_text(file.run_count) + ", " + std::to_string(file.entries.size()) +
                      (file.entries.size() == 1 ? " entry" : " entries") +
                      (names.empty() ? std::string() : " (" + names + ")") + ", last run on 20" +
                      file.run_date.substr(0, 2) + "-" + file.run_date.substr(2, 2) + "-" +
                      file.run_date.substr(4, 2) + "T" + file.run_time.substr(0, 2) + ":" +
                      file.run_time.substr(2, 2);  // ISO 8601, as every qbr output
  if (file.warnings.empty()) {
    report.ok("results file " + s.result + " is a valid results file: " + holds);
    return;
  }
  report.warning("results file " + s.result + " is damaged; a run keeps what can be read (" +
                 holds + ") and drops the rest:");
  for (const std::string& w : file.warnings) report.warning("  " + w);
}

}  // namespace

void check_output_files(const Settings& s, Report& report) {
  if (!s.configured || s.disabled) return;
  // A bad folder skips the file check, so one cause is not reported twice, but the log is still
  // examined.
  if (check_folder("results", s.result, report)) check_results_file(s, report);
  if (!s.log_file) return;
  if (!check_folder("log", s.log_name, report)) return;
  platform::FileKind log = platform::file_kind(s.log_name);
  // A missing log is fine, since its folder has just passed. Only write access is asked for,
  // unlike the results file.
  if (log != platform::FileKind::missing &&
      (log == platform::FileKind::directory ||
       !platform::access_problem(s.log_name, platform::WRITE).empty())) {
    report.problem("log file " + s.log_name + " cannot be written: the log stays empty, " +
                   "without a message");
  }
}

}  // namespace qb::qbr::doctor
