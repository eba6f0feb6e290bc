// The differential check: two builds, two runs, the recorded counts against the trace.
#include "check.h"

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "process.h"
#include "support/temp_dir.h"

namespace qb::gen {

namespace {

using qbmap::BlockKind;

// Compiles one generated COBOL program with cobc and with qbcobc, runs both builds, and checks
// that they behave alike and that the recorded block counts agree with what the plain run printed.
// check_program drives the steps in order and returns at the first stage that fails, with its name
// in stage and the details in notes. The plain run's standard output doubles as the trace from
// which expected_counts works out the figures. Structure is compared before counts because counts
// are tied to blocks by position alone. All commands go through run, which fixes the directory,
// the environment and a time limit.
qbcobc::RunResult run(const std::string& dir, const std::vector<std::string>& env,
                      const std::vector<std::string>& argv, int seconds) {
  std::vector<std::string> full = {"env", "-C",           dir,  "-u",         "QUILBRANE",
                                   "-u",  "COB_PRE_LOAD", "-u", "QBCOBC_COBC"};
  full.insert(full.end(), env.begin(), env.end());
  full.push_back("timeout");
  full.push_back(std::to_string(seconds));
  full.insert(full.end(), argv.begin(), argv.end());
  return qbcobc::run_process(full, true, true);
}

std::string lines_text(const std::vector<uint32_t>& lines) {
  std::string out = "[";
  for (size_t k = 0; k < lines.size(); ++k) out += (k ? "," : "") + std::to_string(lines[k]);
  return out + "]";
}

std::string block_name(size_t number, BlockKind kind, uint32_t line) {
  return "block " + std::to_string(number) + " (" + qbmap::block_kind_name(kind) + ", line " +
         std::to_string(line) + ")";
}

// The map's blocks against the generator's: kind, paragraph, first line, statement lines.
void compare_structure(const GeneratedProgram& program, const qbmap::BlockMap& map,
                       CheckResult* result) {
  if (map.blocks.size() != program.blocks.size())
    result->notes.push_back("the map has " + std::to_string(map.blocks.size()) +
                            " blocks, the generator made " + std::to_string(program.blocks.size()));
  // After a size mismatch the common part is still compared, so a second note can show where the
  // two lists part.
  size_t n = std::min(map.blocks.size(), program.blocks.size());
  for (size_t k = 0; k < n; ++k) {
    const qbmap::Block& got = map.blocks[k];
    const ExpectedBlock& want = program.blocks[k];
    std::vector<uint32_t> lines;
    for (const qbmap::SourceLine& s : got.statements) lines.push_back(s.line);
    if (got.kind != want.kind || got.first_line != want.first_line ||
        got.paragraph != want.paragraph || got.section != want.section ||
        got.program != want.program || lines != want.statement_lines) {
      result->notes.push_back("map " + block_name(k + 1, got.kind, got.first_line) + " in '" +
                              got.program + "' '" + got.section + "' '" + got.paragraph +
                              "' statements " + lines_text(lines) + "; expected " +
                              block_name(k + 1, want.kind, want.first_line) + " in '" +
                              want.program + "' '" + want.section + "' '" + want.paragraph +
                              "' statements " + lines_text(want.statement_lines));
      return;  // the rest is shifted: one note says enough
    }
  }
}

}  // namespace

// Seeds 2, 5, 8 and so on give hits, the others counts. The mode depends on the seed alone, so
// repeating a seed repeats its check.
qbmap::MarkerMode mode_for_seed(uint64_t seed) {
  return seed % 3 == 2 ? qbmap::MarkerMode::HITS : qbmap::MarkerMode::COUNTS;
}

std::vector<uint32_t> expected_counts(const GeneratedProgram& program, const std::string& trace,
                                      qbmap::MarkerMode mode) {
  // Keyed by whole lines: a token counts only where it is all that a line holds. Looking up a
  // token that was never printed gives 0.
  std::map<std::string, int64_t> printed;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) ++printed[line];
  std::vector<uint32_t> out;
  for (const ExpectedBlock& b : program.blocks) {
    int64_t count;
    // A block without a token of its own is an arm that prints nothing, so its count is what the
    // parent's runs leave over: a parent printed 10 times with arms printed 4 and 3 times gives 3.
    if (!b.token.empty()) {
      count = printed[b.token];
    } else {
      count = printed[b.parent_token];
      for (const std::string& t : b.arm_tokens) count -= printed[t];
    }
    if (count < 0) count = 0;  // cannot happen when the generator's model holds
    // Reduced only after the subtraction, which needs full counts: 10 - 4 - 3 leaves 3 and so 1,
    // whereas reducing each term first would give 1 - 1 - 1.
    if (mode == qbmap::MarkerMode::HITS) count = count > 0 ? 1 : 0;
    // 16777215 is the largest value three bytes hold, so a block run 20000000 times is expected to
    // show 16777215.
    out.push_back(static_cast<uint32_t>(std::min<int64_t>(count, 16777215)));
  }
  return out;
}

CheckResult check_program(const GeneratedProgram& program, qbmap::MarkerMode mode,
                          const Tools& tools, const std::string& dir) {
  CheckResult result;
  std::string source = program.name + ".cob";
  qb::test::write_whole_file(dir + "/" + source, program.source);
  // Puts each line of a tool's output in a note of its own and returns the result, whose ok is
  // still false; ok becomes true only at the very end.
  auto failed = [&](const std::string& stage, const std::string& what) {
    result.stage = stage;
    std::istringstream in(what);
    std::string line;
    while (std::getline(in, line)) result.notes.push_back(line);
    return result;
  };

  // Both builds take the same options; only the compiler (and qbcobc's mode) differ.
  auto compile = [&](std::vector<std::string> argv, const char* output) {
    // Source and output are bare names because run starts the compiler inside dir. A compiler
    // stopped after 120 s gives a nonzero status and so fails its stage like any other error.
    argv.push_back("-x");
    if (program.free_format) argv.push_back("-free");
    argv.insert(argv.end(), {"-o", output, source});
    return run(dir, {}, argv, 120);
  };
  qbcobc::RunResult plain = compile({tools.cobc}, "plain");
  if (plain.status != 0) return failed("cobc", plain.err + plain.out);
  qbcobc::RunResult built =
      compile({tools.qbcobc, std::string("--qb-mode=") + qbmap::marker_mode_name(mode)}, "inst");
  if (built.status != 0) return failed("qbcobc", built.err + built.out);

  // Time stamps are switched on because the entry is later matched to the map by its stamp.
  qb::test::write_whole_file(dir + "/quilbrane.ini",
                             "[QUILBRANE]\nRESULT results.qbr\nECHOLOG NO\nTIMESTAMP YES\n");
  qbcobc::RunResult a = run(dir, {}, {"./plain"}, 60);
  // timeout exits with 124 when it had to stop the program. The instrumented run needs no such
  // test: if it alone is stopped, its status differs from the plain one and the comparison below
  // reports it.
  if (a.status == 124) return failed("run", "the plain build did not end within 60 s");
  std::vector<std::string> recording = {"COB_PRE_LOAD=" + tools.library,
                                        "QUILBRANE=" + dir + "/quilbrane.ini"};
#ifdef QBC_GEN_SANITIZER_PRELOAD
  recording.push_back("LD_PRELOAD=" QBC_GEN_SANITIZER_PRELOAD);
  recording.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  qbcobc::RunResult b = run(dir, recording, {"./inst"}, 60);
  // This has to hold before counting, since the expected counts come from the plain run's output
  // and say something about the instrumented run only if both ran alike.
  if (a.status != b.status || a.out != b.out || a.err != b.err) {
    std::string what = "exit status " + std::to_string(a.status) + " plain, " +
                       std::to_string(b.status) + " instrumented\n";
    if (a.out != b.out) what += "standard output differs\n";
    if (a.err != b.err)
      what += "standard error differs:\nplain: " + a.err + "\ninstrumented: " + b.err;
    return failed("run", what);
  }

  std::string error;
  std::optional<qbmap::BlockMap> map = qbmap::read_map_file(dir + "/inst.qbmap", &error);
  if (!map) return failed("map", error);
  compare_structure(program, *map, &result);
  // One block too many or too few would shift every later count onto the wrong block, so counts
  // are not looked at unless the structure agrees.
  if (!result.notes.empty()) {
    result.stage = "blocks";
    return result;
  }

  qbcobc::RunResult exported =
      run(dir, {}, {tools.qbr, "export", "--format", "json", "results.qbr"}, 60);
  if (exported.status != 0) return failed("export", exported.err);
  // With exceptions turned off, bad JSON gives a discarded value, which becomes a note instead of
  // ending the test program.
  nlohmann::json doc = nlohmann::json::parse(exported.out, nullptr, false);
  if (doc.is_discarded() || !doc.contains("programs"))
    return failed("export", "qbr export wrote no JSON document");
  const nlohmann::json* record = nullptr;
  // The entry is looked up under the output name given to -o, not the generated program's name. If
  // several match, the last is taken; record points into doc.
  for (const nlohmann::json& p : doc["programs"])
    if (p.value("program", "") == "inst") record = &p;
  if (!record) return failed("export", "no entry for the program 'inst' in results.qbr");
  // A stamp from another build would mean that the counts belong to different blocks.
  if (record->value("timestamp", "") != map->timestamp)
    return failed("export", "the entry's time stamp " + record->value("timestamp", "") +
                                " is not the map's " + map->timestamp);
  std::vector<uint32_t> got = (*record)["blocks"].get<std::vector<uint32_t>>();
  std::vector<uint32_t> want = expected_counts(program, a.out, mode);
  if (got.size() != map->item_count)
    result.notes.push_back("the entry has " + std::to_string(got.size()) + " items, the map " +
                           std::to_string(map->item_count));
  // Indexing the map is in range here: want has one count per generated block, and the structure
  // check found as many blocks in the map.
  for (size_t k = 0; k < std::min(got.size(), want.size()); ++k)
    if (got[k] != want[k])
      result.notes.push_back(block_name(k + 1, map->blocks[k].kind, map->blocks[k].first_line) +
                             ": recorded " + std::to_string(got[k]) + ", the trace says " +
                             std::to_string(want[k]));
  if (!result.notes.empty()) {
    result.stage = "counts";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace qb::gen
