// qbcobc end-to-end support: processes, results entries, maps and expected counts.
#include "qbcobc_e2e_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "results_input.h"
#include "support/temp_dir.h"

namespace qb::qbcobc::e2e {

// Runs compilers and compiled programs as child processes, decodes the results files and block
// maps they leave, and checks recorded counts against those written in the test sources. The
// environment that recording builds goes to run_in; the decoded counts, the map and the
// expectations then meet in compare_counts. No state is kept between calls. When a file does not
// decode, read_entries and read_map fail the current test but still return a value, so the caller
// runs on with what there is.
bool cobol_available() { return QBC_COBC_FOUND != 0; }
std::string programs_dir() { return QBC_PROGRAMS; }
std::string program(const std::string& name) { return programs_dir() + "/" + name; }
std::string cobc() { return QBC_COBC; }
std::string qbcobc() { return QBC_QBCOBC; }
std::string library() { return QBC_LIBRARY; }

qb::qbcobc::RunResult run_in(const std::string& dir, const std::vector<std::string>& argv,
                                    const Environment& env) {
  // env takes options first, then assignments, then the command. Dropping these names keeps values
  // exported in the calling shell from reaching the child.
  std::vector<std::string> full = {"env", "-C",           dir,  "-u",         "QUILBRANE",
                                   "-u",  "COB_PRE_LOAD", "-u", "QBCOBC_COBC"};
  for (const std::string& name : env.unset) {
    full.push_back("-u");
    full.push_back(name);
  }
  // Assignments come after every -u, so a name that is both removed and set ends up set; this is
  // how QUILBRANE from recording survives the removal above.
  for (const auto& [name, value] : env.set) full.push_back(name + "=" + value);
  full.insert(full.end(), argv.begin(), argv.end());
  return qb::qbcobc::run_process(full, true, true);
}

// The ini file is written during this call, not at the run, so dir must exist already. Its name is
// fixed: two recordings in one dir share the file.
Environment recording(const std::string& dir, const std::string& results,
                      const std::string& more_ini_lines) {
  std::string ini = dir + "/quilbrane.ini";
  qb::test::write_whole_file(
      ini, "[QUILBRANE]\nRESULT " + results + "\nECHOLOG NO\nTIMESTAMP YES\n" + more_ini_lines);
  Environment env;
#ifdef QBC_SANITIZER_PRELOAD
  // The library carries the sanitizers; their run-time must come first in the process.
  env.set["LD_PRELOAD"] = QBC_SANITIZER_PRELOAD;
  // A leak report at exit would change the exit status and standard error of the program under
  // test.
  env.set["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
  env.set["COB_PRE_LOAD"] = library();
  env.set["QUILBRANE"] = ini;
  return env;
}

std::vector<Entry> read_entries(const std::string& path) {
  qb::qbr::ResultsFile file;
  std::string error = qb::qbr::load_results(path, &file);
  EXPECT_EQ(error, "") << path;
  std::vector<Entry> out;
  for (const qb::qbr::EntryView& view : file.entries) {
    Entry e;
    e.program = std::string(view.fields.program_name());
    e.timestamp = std::string(view.fields.timestamp);
    e.item_count = view.fields.item_count;
    e.call_count = view.fields.call_count;
    e.mode = view.fields.mode;
    // Stops at the item count or at the last complete cell, whichever comes first: 7 data bytes
    // with 3 items give 2 counts. Cells are big-endian, so the bytes 1, 0, 2 give 65538.
    for (uint32_t k = 0; k + 1 <= e.item_count && 3 * k + 2 < view.data.size(); ++k)
      e.counts.push_back((uint32_t{view.data[3 * k]} << 16) |
                         (uint32_t{view.data[3 * k + 1]} << 8) | view.data[3 * k + 2]);
    out.push_back(e);
  }
  return out;
}

// The first entry of that name wins; later ones of the same program are not looked at.
std::optional<Entry> find_entry(const std::vector<Entry>& entries, const std::string& program) {
  for (const Entry& e : entries)
    if (e.program == program) return e;
  return std::nullopt;
}

// A map that cannot be read becomes one without blocks, for which compare_counts lists every
// expectation as missing.
qb::qbmap::BlockMap read_map(const std::string& path) {
  std::string error;
  auto map = qb::qbmap::read_map_file(path, &error);
  EXPECT_TRUE(map.has_value()) << error;
  return map.value_or(qb::qbmap::BlockMap{});
}

// The paths given here become keys, so they must be spelled exactly as in the map's sources for
// compare_counts to pair them.
Expectations read_expectations(const std::vector<std::string>& files) {
  Expectations out;
  static const std::regex pair_re("([a-z-]+)=([0-9]+)");
  for (const std::string& file : files) {
    std::ifstream in(file);
    std::string line;
    uint32_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      size_t at = line.find("*>@");
      if (at == std::string::npos) continue;
      std::string rest = line.substr(at + 3);
      for (std::sregex_iterator it(rest.begin(), rest.end(), pair_re), end; it != end; ++it) {
        std::string kind = (*it)[1];
        for (char& c : kind)
          if (c == '-') c = ' ';
        out[{file, number}].push_back(Expected{kind, static_cast<uint32_t>(std::stoul((*it)[2]))});
      }
    }
  }
  return out;
}

std::vector<std::string> compare_counts(const qb::qbmap::BlockMap& map,
                                        const std::vector<uint32_t>& counts,
                                        const Expectations& expected) {
  std::vector<std::string> problems;
  std::map<std::pair<std::string, uint32_t>, size_t> used;
  for (const qb::qbmap::Block& b : map.blocks) {
    std::string file = map.sources.at(b.source);
    std::pair<std::string, uint32_t> key{file, b.first_line};
    std::string where = file.substr(file.rfind('/') + 1) + ":" + std::to_string(b.first_line) +
                        " block " + std::to_string(b.number) + " (" +
                        qb::qbmap::block_kind_name(b.kind) + ")";
    // Block numbers start at 1. A block past the end of the recorded counts is taken as 0, so a
    // short entry shows up wherever a nonzero count is expected.
    uint32_t count = b.number <= counts.size() ? counts[b.number - 1] : 0;
    auto it = expected.find(key);
    size_t& k = used[key];
    // With two blocks on a line and one expectation, the first block uses it up and the second is
    // reported here.
    if (it == expected.end() || k >= it->second.size()) {
      problems.push_back(where + ": no expectation; counted " + std::to_string(count));
      continue;
    }
    const Expected& e = it->second[k++];
    // A wrong kind still consumes its expectation, so the next block on the line is compared with
    // the next one; the count is then left unreported.
    if (e.kind != qb::qbmap::block_kind_name(b.kind))
      problems.push_back(where + ": expected a block of kind " + e.kind);
    else if (e.count != count)
      problems.push_back(where + ": counted " + std::to_string(count) + ", expected " +
                         std::to_string(e.count));
  }
  // Whatever no block claimed is missing from the map: 3 expectations with 1 used report 2. A line
  // no block starts on has used 0.
  for (const auto& [key, list] : expected)
    if (used[key] < list.size())
      problems.push_back(key.first.substr(key.first.rfind('/') + 1) + ":" +
                         std::to_string(key.second) + ": " +
                         std::to_string(list.size() - used[key]) + " expected block(s) missing");
  return problems;
}

}  // namespace qb::qbcobc::e2e
