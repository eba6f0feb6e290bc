// qbr report and qbr annotate: load and merge the results, find the maps, build the
// coverage, keep the changed lines on request, write the format, check the thresholds.
#include "report_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include "changed_lines.h"
#include "commands.h"
#include "common_folder.h"
#include "contexts.h"
#include "coverage_model.h"
#include "input_set.h"
#include "map_finder.h"
#include "output_file.h"
#include "platform.h"
#include "results_input.h"
#include "threshold_text.h"
#include "writers.h"

#ifndef QBR_VERSION
// Used when the build defines no version; the cobertura report then names its producer "qbr
// 0.0.0".
#define QBR_VERSION "0.0.0"
#endif

namespace qb::qbr {
namespace {

namespace fs = std::filesystem;
using report::Coverage;

// Everything a report is made from; built once for either command.
struct Loaded {
  ResultsFile results;
  // Owns the maps. Without contexts load frees them while the coverage is built, so the map
  // pointers of the modules must not be followed afterwards.
  report::FoundModules found;
  Coverage coverage;
  std::string title;
  // Time of the last run in seconds, or 0 when the recorded date or time is too short to use.
  long long timestamp = 0;
  std::shared_ptr<report::ChangedLines> changed;  // with --changed-since
};

// The folder all recorded sources share, for --source-root without --strip-prefix.
std::string common_source_folder(const std::vector<report::ModuleCoverage>& modules) {
  // Unset until a source is seen, so modules without sources give an empty string.
  std::optional<fs::path> common;
  for (const auto& module : modules) {
    for (const std::string& source : module.map->sources) {
      report::narrow_common_folder(&common, source);
    }
  }
  return common ? common->string() : "";
}

// How recorded source paths become paths of this checkout. *note says why --source-root
// alone could not be applied.
report::PathMapper path_mapper(const SourceOptions& options,
                               const std::vector<report::ModuleCoverage>& modules,
                               std::string* note) {
  // Prefixes given by the user win; the common folder is worked out only when there are none and a
  // source root is set.
  std::vector<std::string> prefixes = options.strip_prefixes;
  if (prefixes.empty() && !options.source_root.empty()) {
    // The whole tree moved: its common folder is replaced by the new root. Sources that
    // share no folder but the file system's root cannot be moved that way.
    std::string common = common_source_folder(modules);
    if (common.empty() || common == "/") {
      // Without modules there is nothing to move, so no note is needed.
      if (!modules.empty()) {
        *note =
            "--source-root: the recorded sources share no folder, so nothing is moved; "
            "say with --strip-prefix which leading folder --source-root replaces";
      }
    } else {
      prefixes.push_back(common);
    }
  }
  std::string root = options.source_root;
  // Copies the prefixes and the root, because the mapper is used long after this call, for the
  // merged coverage and again for the contexts.
  return [prefixes, root](const std::string& recorded) {
    std::string path = recorded;
    // Taken by value so that closing slashes can be trimmed; a prefix of "/" alone keeps its
    // slash.
    for (std::string prefix : prefixes) {
      while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
      // A prefix has to end at a folder border: /src/app is removed from /src/app/x but not from
      // /src/app2/x. The first prefix that fits is the only one applied, so their order counts.
      if (path.rfind(prefix, 0) == 0 &&
          (path.size() == prefix.size() || path[prefix.size()] == '/' || prefix == "/")) {
        path = path.substr(prefix.size());
        while (!path.empty() && path.front() == '/') path.erase(0, 1);
        break;
      }
    }
    // Only a relative path is put under the root. With prefix /old and root /new, /old/sub/x
    // becomes sub/x and then /new/sub/x, while an absolute path that no prefix fitted stays as
    // recorded.
    if (!root.empty() && !path.empty() && path.front() != '/') {
      path = (fs::path(root) / path).lexically_normal().string();
    }
    return path;
  };
}

// Expects the date as two digits each of year, month and day, and the time as hours, minutes and
// seconds; further digits of the time are ignored.
long long seconds_of(const ResultsFile& results) {
  if (results.run_date.size() != 6 || results.run_time.size() < 6) return 0;
  std::tm tm{};
  auto two = [](const std::string& s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  // tm counts years from 1900 and months from 0, so year 07 becomes 107, which is 2007, and month
  // 03 becomes 2.
  tm.tm_year = 100 + two(results.run_date, 0);
  tm.tm_mon = two(results.run_date, 2) - 1;
  tm.tm_mday = two(results.run_date, 4);
  tm.tm_hour = two(results.run_time, 0);
  tm.tm_min = two(results.run_time, 2);
  tm.tm_sec = two(results.run_time, 4);
  return platform::utc_seconds(&tm);
}

std::string title_of(const SourceOptions& options, const ResultsFile& results) {
  std::string names;
  for (const std::string& f : options.files) names += (names.empty() ? "" : ", ") + f;
  std::string when;
  // Four digits of the time are enough here, as the title shows no seconds; seconds_of needs six.
  if (results.run_date.size() == 6 && results.run_time.size() >= 4) {
    const std::string& d = results.run_date;
    const std::string& t = results.run_time;
    when = ", last on 20" + d.substr(0, 2) + "-" + d.substr(2, 2) + "-" + d.substr(4, 2) + "T" +
           t.substr(0, 2) + ":" + t.substr(2, 2);  // ISO 8601, as every qbr output
  }
  std::string runs =
      std::to_string(results.run_count) + (results.run_count == 1 ? " run" : " runs");
  std::string title = names + ": " + runs + when;
  if (!options.changed_since.empty()) title += "; lines changed since " + options.changed_since;
  return title;
}

// Loads, merges and matches; on failure says why on err and returns the exit status.
std::optional<int> load(const SourceOptions& options, Loaded* loaded, std::ostream& err) {
  // Read (salvaged unless strict) and merged as qbr merge merges them.
  InputOptions input{options.files, options.strict, false, options.latest};
  std::vector<ResultsFile> presented;
  if (std::string problem = gather_inputs(input, err, &presented); !problem.empty()) {
    err << "qbr: " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  // Everything below works on this one merged set, which relies on gather_inputs leaving at least
  // one result when it names no problem.
  loaded->results = std::move(presented.front());
  report::MapSearch search{options.map_dirs, options.maps_from};
  loaded->found = report::find_modules(loaded->results, search);
  if (!loaded->found.error.empty()) {
    err << "qbr: " << loaded->found.error << "\n";
    return EXIT_BAD_INPUT;
  }
  // Printed before the --strict test, so that the reader sees each reason and not only their
  // number.
  for (const std::string& line : loaded->found.left_out) err << "qbr: " << line << "\n";
  size_t matched = 0;
  // ran is true only for a module made from an entry, so this counts the matches and leaves out
  // the maps of programs that never ran.
  for (const report::ModuleCoverage& m : loaded->found.modules) matched += m.ran;
  const bool older_left_out = std::any_of(
      loaded->found.left_out.begin(), loaded->found.left_out.end(), [](const std::string& line) {
        // Looks for the wording find_modules puts into left_out: if that text changes there, this
        // hint no longer appears.
        return line.find("is of another compilation") != std::string::npos;
      });
  if (older_left_out && !options.latest) {
    err << "qbr: runs of other compilations are left out: --latest leaves them out without a "
           "word, and qbr prune --keep-latest removes them from the results file\n";
  }
  // Stays silent when the results are empty or when no module was found at all; the second case is
  // reported later as nothing measured.
  if (matched == 0 && !loaded->results.entries.empty() && !loaded->found.modules.empty()) {
    // Only maps of programs that never ran are counted: a results file of another
    // application (or build) would otherwise read as a very low coverage.
    err << "qbr: none of the " << loaded->results.entries.size()
        << (loaded->results.entries.size() == 1 ? " entry" : " entries")
        << " of the results matched a block map, so only programs that never ran are counted: "
           "are the results file and the maps of the same application and build?\n";
  }
  if (options.strict && !loaded->found.left_out.empty()) {
    err << "qbr: " << loaded->found.left_out.size()
        << (loaded->found.left_out.size() == 1 ? " entry or map" : " entries or maps")
        << " could not be used (--strict); nothing written\n";
    return EXIT_BAD_INPUT;
  }
  std::string path_note;
  // Has to come before build_coverage: it reads the source names from every module's map, and the
  // maps may be freed there.
  report::PathMapper mapper = path_mapper(options, loaded->found.modules, &path_note);
  if (!path_note.empty()) err << "qbr: " << path_note << "\n";
  // Stays empty without --changed-since. Otherwise it shares ownership of the changed lines, which
  // run_annotate needs again after load has returned.
  report::LineFilter filter;
  std::shared_ptr<report::ChangedLines> changed;
  if (!options.changed_since.empty()) {
    changed = std::make_shared<report::ChangedLines>(options.changed_since);
    filter = [changed](const std::string& path, uint32_t line) {
      return changed->changed(path, line);
    };
  }
  // Without contexts no map is needed once its module is counted: a large report frees
  // each as it goes rather than holding every map beside the whole coverage.
  std::function<void(size_t)> done_with;
  // Several entries can match the same map, so each map is freed only after its last module: with
  // two users the first call lowers the count to 1 and the second frees it.
  std::map<const qb::qbmap::BlockMap*, size_t> uses;
  // With contexts the maps must all stay, because mark_contexts works on loaded->found after the
  // merged coverage is built.
  if (!options.contexts) {
    for (const report::ModuleCoverage& m : loaded->found.modules) ++uses[m.map];
    done_with = [&](size_t index) {
      const qb::qbmap::BlockMap* map = loaded->found.modules[index].map;
      if (--uses[map] != 0) return;
      for (auto& owned : loaded->found.maps) {
        if (owned.get() == map) owned.reset();
      }
      loaded->found.modules[index].map = nullptr;
    };
  }
  // One check for the merged report and every context: each source is read and hashed once.
  const report::SourceCheck check = report::file_source_check();
  loaded->coverage =
      report::build_coverage(loaded->found.modules, mapper, filter, check, done_with);
  for (const report::ChangedSource& c : loaded->coverage.changed_sources) {
    err << "qbr: " << c.path << ": changed since " << c.module << " was compiled (" << c.why
        << "); its counts would land on the wrong lines, so none is shown: recompile and "
           "rerun the tests\n";
  }
  // Tested after the loop, so that every changed source is named before the command fails.
  if (options.strict && !loaded->coverage.changed_sources.empty()) {
    err << "qbr: " << loaded->coverage.changed_sources.size()
        << (loaded->coverage.changed_sources.size() == 1 ? " source" : " sources")
        << " changed since compiled (--strict); nothing written\n";
    return EXIT_BAD_INPUT;
  }
  // build_coverage replaced the whole coverage object, so the notes and the measured flag can only
  // be set after it.
  loaded->coverage.notes = loaded->found.notes;
  loaded->coverage.measured = !loaded->found.modules.empty();
  // The filter can answer only yes or no, so a failure to find the changed lines is picked up
  // here, before a report is made from its answers.
  if (changed && !changed->error().empty()) {
    err << "qbr: " << changed->error() << "\n";
    return EXIT_BAD_INPUT;
  }
  if (options.contexts) {
    std::vector<report::ContextInput> inputs;
    // run_report_commands put the --context files at the end of options.files. Of five files with
    // two named ones, the first three are plain and get their label from context_label.
    const size_t positional = options.files.size() - options.named_contexts.size();
    for (size_t i = 0; i < positional; ++i) {
      inputs.push_back({report::context_label(options.files[i]), options.files[i]});
    }
    for (const auto& [name, file] : options.named_contexts) inputs.push_back({name, file});
    // Two files of one name in different folders go by the paths as given.
    for (size_t i = 0; i < inputs.size(); ++i) {
      for (size_t j = 0; j < inputs.size(); ++j) {
        if (i != j && inputs[i].label == inputs[j].label && i < positional) {
          inputs[i].label = inputs[i].file;
        }
      }
    }
    // The contexts use the same mapper, filter and source check as the merged coverage, so that
    // their lines fall under the same paths.
    report::ContextSettings settings{options.strict, options.latest, mapper, filter, check};
    if (std::string problem =
            report::mark_contexts(inputs, loaded->found, settings, err, &loaded->coverage);
        !problem.empty()) {
      err << "qbr: " << problem << "\n";
      return EXIT_BAD_INPUT;
    }
  }
  loaded->changed = changed;
  loaded->title = title_of(options, loaded->results);
  loaded->timestamp = seconds_of(loaded->results);
  return std::nullopt;
}

std::string totals_line(const report::Totals& t) {
  return "lines: " + std::to_string(t.lines_hit) + " of " + std::to_string(t.lines) +
         " executed, " + report::percent_text(t.lines_hit, t.lines) +
         "; branch arms: " + std::to_string(t.arms_hit) + " of " + std::to_string(t.arms) +
         " taken, " + report::percent_text(t.arms_hit, t.arms) +
         "; paragraphs: " + std::to_string(t.paragraphs_hit) + " of " +
         std::to_string(t.paragraphs) + " entered, " +
         report::percent_text(t.paragraphs_hit, t.paragraphs);
}

// Exact: hit / found below threshold / 100 %. Nothing to cover is never below.
bool below(uint64_t hit, uint64_t found, unsigned threshold) {
  // Multiplying across avoids rounding. For 799 of 1000 lines and a threshold of 8000, 7990000 is
  // less than 8000000 and so below; 800 of 1000 gives equal sides and passes. The threshold is
  // widened first so that the product is made in 64 bits.
  return found != 0 && hit * 10000 < uint64_t{threshold} * found;
}

// Uses the first file's name without folder and extension, with an underscore for each character
// that is not a letter or digit: runs/night-1.dat gives night_1.
std::string test_name_of(const std::vector<std::string>& files) {
  std::string name = files.empty() ? "qbr" : fs::path(files.front()).stem().string();
  for (char& c : name) {
    // isalnum is undefined for negative values, which a plain char can have outside ASCII, hence
    // the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name.empty() ? "qbr" : name;
}

// A source named by path, by file name, or by a trailing part of its path.
bool names_source(const std::string& path, const std::string& name) {
  // The slash put before the name makes it match whole folder names: sub/x fits the path a/sub/x,
  // but ub/x does not.
  return path == name || fs::path(path).filename() == name ||
         (path.size() > name.size() && path.ends_with("/" + name));
}

// --tests-for FILE:LINE: the contexts that ran the line, one a line, in the order given.
int print_tests_for(const std::string& place, const Coverage& coverage, std::ostream& out,
                    std::ostream& err) {
  // Split at the last colon, so a path with a colon of its own still works: C:/x:12 gives C:/x and
  // 12.
  const size_t colon = place.rfind(':');
  uint32_t line = 0;
  if (colon == std::string::npos || colon == 0 ||
      place.find_first_not_of("0123456789", colon + 1) != std::string::npos ||
      colon + 1 == place.size() ||
      (line = static_cast<uint32_t>(std::stoul(place.substr(colon + 1)))) == 0) {
    err << "qbr: --tests-for " << place << ": write FILE:LINE (LINE from 1)\n";
    return EXIT_BAD_INPUT;
  }
  const std::string name = place.substr(0, colon);
  for (const report::FileCoverage& file : coverage.files) {
    // The first source that fits settles the answer; a bare file name found in several folders
    // means the first of them in coverage.files.
    if (!names_source(file.path, name)) continue;
    if (!file.lines.count(line)) {
      err << "qbr: " << file.path << ":" << line
          << (file.excluded_lines.count(line) ? " is excluded from coverage"
                                              : " holds no statement")
          << "\n";
      return EXIT_BAD_INPUT;
    }
    auto it = file.line_contexts.find(line);
    // A statement that no test ran is a valid answer and ends with success, unlike a line without
    // a statement. The message goes to err, so out carries nothing but context names.
    if (it == file.line_contexts.end()) {
      err << "qbr: no test ran " << file.path << ":" << line << "\n";
      return EXIT_SUCCESS_STATUS;
    }
    for (uint32_t index : it->second) out << coverage.contexts[index] << "\n";
    return EXIT_SUCCESS_STATUS;
  }
  err << "qbr: --tests-for: no source " << name << " in the report\n";
  return EXIT_BAD_INPUT;
}

}  // namespace

// A missing html folder is refused before the costly load, and --tests-for prints its answer in
// place of a report. The report is written and committed before the thresholds are checked, so it
// is there even when the status says that coverage is too low.
int run_report(const ReportOptions& options, std::ostream& out, std::ostream& err) {
  if (options.format == ReportFormat::html && (options.output.empty() || options.output == "-")) {
    err << "qbr: the html format writes a folder: give it with -o\n";
    return EXIT_BAD_INPUT;
  }
  Loaded loaded;
  // load returns a status only on failure and has already said why on err.
  if (auto status = load(options.sources, &loaded, err)) return *status;
  const Coverage& coverage = loaded.coverage;
  if (!options.tests_for.empty()) {
    if (!coverage.measured) {
      err << "qbr: " << report::NOTHING_MEASURED << "\n";
      return EXIT_NOTHING_MEASURED;
    }
    return print_tests_for(options.tests_for, coverage, out, err);
  }

  // Standard output when no file is named, or "-".
  const bool to_standard_output = options.output.empty() || options.output == "-";
  // The html writer makes a whole folder by itself, so it does not go through OutputFile.
  if (options.format == ReportFormat::html) {
    std::vector<std::string> unreadable;
    if (std::string problem =
            report::write_html(coverage, options.output, {loaded.title}, &unreadable);
        !problem.empty()) {
      err << "qbr: " << problem << "\n";
      return EXIT_BAD_INPUT;
    }
    for (const std::string& path : unreadable) {
      err << "qbr: " << path << ": source not found, its page shows the counts alone\n";
    }
  } else {
    OutputFile output(to_standard_output ? "-" : options.output, &out);
    // If the output could not be opened, nothing is written and the message is left to commit().
    if (output.ok()) {
      std::ostream& stream = output.stream();
      switch (options.format) {
        case ReportFormat::lcov:
          report::write_lcov(coverage, test_name_of(options.sources.files), stream);
          break;
        case ReportFormat::cobertura:
          report::write_cobertura(
              coverage, {options.sources.source_root, "qbr " QBR_VERSION, loaded.timestamp},
              stream);
          break;
        case ReportFormat::sonar:
          report::write_sonar(coverage, stream);
          break;
        case ReportFormat::json:
          report::write_json(coverage, stream);
          break;
        // Dealt with in the branch above; listed so that the switch names every format.
        case ReportFormat::html:
          break;
      }
    }
    if (std::string problem = output.commit(); !problem.empty()) {
      err << "qbr: " << options.output << ": " << problem << "\n";
      return EXIT_BAD_INPUT;
    }
  }
  // When the report itself goes to standard output, the totals go to err, so that they do not end
  // up inside the lcov, XML or JSON text.
  std::ostream& totals_stream = to_standard_output ? err : out;
  const report::Totals& t = coverage.totals;
  // Checked after the report is written. It ends with its own status before the thresholds, which
  // would otherwise pass, as below() is false when nothing was found.
  if (!coverage.measured) {
    totals_stream << report::NOTHING_MEASURED << "\n";
    return EXIT_NOTHING_MEASURED;
  }
  totals_stream << (options.sources.changed_since.empty()
                        ? ""
                        : "changed since " + options.sources.changed_since + ": ")
                << totals_line(t) << "\n";
  int status = EXIT_SUCCESS_STATUS;
  if (options.has_line_threshold &&
      below(t.lines_hit, t.lines, options.line_threshold_hundredths)) {
    err << "qbr: line coverage " << report::percent_text(t.lines_hit, t.lines)
        << " is below the required " << threshold_text(options.line_threshold_hundredths) << "\n";
    status = EXIT_BELOW_THRESHOLD;
  }
  // Checked even if the line threshold has already failed, so that one run names both shortfalls.
  if (options.has_branch_threshold &&
      below(t.arms_hit, t.arms, options.branch_threshold_hundredths)) {
    err << "qbr: branch coverage " << report::percent_text(t.arms_hit, t.arms)
        << " is below the required " << threshold_text(options.branch_threshold_hundredths) << "\n";
    status = EXIT_BELOW_THRESHOLD;
  }
  return status;
}

int run_annotate(const AnnotateOptions& options, std::ostream& out, std::ostream& err) {
  Loaded loaded;
  if (auto status = load(options.sources, &loaded, err)) return *status;
  // Ends before the output is opened, unlike run_report, which writes its report first.
  if (!loaded.coverage.measured) {
    err << "qbr: " << report::NOTHING_MEASURED << "\n";
    return EXIT_NOTHING_MEASURED;
  }
  auto wanted = [&](const std::string& path) {
    if (options.only.empty()) return true;
    for (const std::string& name : options.only) {
      if (names_source(path, name)) return true;
    }
    return false;
  };
  OutputFile output(options.output.empty() ? "-" : options.output, &out);
  if (!output.ok()) {
    err << "qbr: " << options.output << ": " << output.problem() << "\n";
    return EXIT_BAD_INPUT;
  }
  std::ostream& text = output.stream();
  // Puts a blank line between sources but not before the first, and tells afterwards whether
  // --source fitted anything.
  bool any = false;
  for (const report::FileCoverage& file : loaded.coverage.files) {
    if (!wanted(file.path)) continue;
    std::vector<std::string> lines;
    // A source that cannot be read is still listed: annotate_file gets a null pointer for its
    // lines and shows the counts alone.
    const bool readable = report::read_source_lines(file.path, &lines);
    if (!readable) err << "qbr: " << file.path << ": source not found, counts alone\n";
    if (any) text << "\n";
    // With --changed-since: the changed lines and a few lines around each, as a diff shows.
    report::LinePicker picker;
    if (loaded.changed) {
      constexpr uint32_t CONTEXT = 3;
      picker = [&](uint32_t n) {
        for (uint32_t l = n > CONTEXT ? n - CONTEXT : 1; l <= n + CONTEXT; ++l) {
          if (loaded.changed->changed(file.path, l)) return true;
        }
        return false;
      };
    }
    report::annotate_file(file, readable ? &lines : nullptr, text, picker);
    any = true;
  }
  // An error only when none of the names fits a source; it returns before commit(), with no
  // listing written.
  if (!any && !options.only.empty()) {
    err << "qbr: no such source in the report:";
    for (const std::string& name : options.only) err << " " << name;
    err << "\n";
    return EXIT_BAD_INPUT;
  }
  if (std::string problem = output.commit(); !problem.empty()) {
    err << "qbr: " << options.output << ": " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
