// qbcobc's run, stage by stage: parse the call, preprocess, instrument each unit, compile,
// write the maps.
#include "driver.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

#include "instrument.h"
#include "link.h"
#include "options.h"
#include "outputs.h"
#include "preprocess.h"
#include "process.h"
#include "vocabulary.h"

namespace qb::qbcobc {

namespace fs = std::filesystem;

namespace {

const char* const HELP =
    "Usage: qbcobc [qbcobc options] [cobc options] FILE...\n"
    "Compiles COBOL programs with cobc, instrumented for coverage recording by quilbrane,\n"
    "and writes a block map (MODULE.qbmap) beside every module it builds. Takes every cobc\n"
    "option and file; outputs are those cobc would produce.\n"
    "\n"
    "qbcobc options:\n"
    "  --qb-mode=hits|counts   hits (default): a block is marked as run, so accumulated\n"
    "                          results count the runs it ran in; counts: execution counts\n"
    "  --qb-keep               keep the rewritten source beside the output (NAME.qbcobc.cob)\n"
    "  --qb-exclude-paragraph=REGEX  leave paragraphs whose name matches out of coverage\n"
    "  --qb-off                run cobc unchanged\n"
    "  --qb-allow-uninstrumented  compile a source qbcobc cannot instrument as it is\n"
    "                          (with a warning) instead of failing\n"
    "  --qb-cobc=PATH          the cobc to run (also QBCOBC_COBC; default: cobc in PATH)\n"
    "  --qb-version            qbcobc's version\n"
    "  --help                  this text\n"
    "Every other option is cobc's (--version too); run `cobc --help` for them.\n";

const char* const VERSION_LINE = "qbcobc (quilbrane) " QBCOBC_VERSION "\n";

// The calls answered without instrumenting anything; nothing for a call to instrument.
std::optional<int> answer_without_instrumenting(const Invocation& call) {
  if (call.qb.help) {
    std::cout << HELP << "\n" << VERSION_LINE;
    return 0;
  }
  if (call.qb.qb_version) {
    std::cout << VERSION_LINE;
    return 0;
  }
  if (call.qb.off || call.pass_through) return run_cobc(call);
  if (call.cobol_sources.empty()) return link_objects(call);
  return std::nullopt;
}

// A source that cannot be instrumented: when cobc rejects it, its messages and status are
// the answer; otherwise say why, and leave the outputs as they were before the call.
int refuse(const Invocation& call, OutputGuard& outputs, const Refusal& refusal) {
  int plain = run_cobc(call);
  if (plain != 0) return plain;
  outputs.restore();
  std::cerr << "qbcobc: " << refusal.where << ": cannot instrument: " << refusal.message
            << " (--qb-allow-uninstrumented compiles it without instrumentation)\n";
  return 1;
}

bool write_maps(const std::vector<ModuleMap>& maps) {
  for (const ModuleMap& m : maps) {
    std::string error;
    if (!qbmap::write_map_file(m.path, m.map, &error)) {
      std::cerr << "qbcobc: " << error << "\n";
      return false;
    }
  }
  return true;
}

// The instrumented compile failed. With -j the status may be the program's own, and the
// run it made may have been recorded: when every output was built, its maps are due.
// Otherwise cobc's own run on the call tells whether the fault is the source's or ours.
int answer_failed_compile(const Invocation& call, const RunResult& compiled, OutputGuard& outputs,
                          const std::vector<ModuleMap>& maps, fs::file_time_type compile_start) {
  if (call.runs_program) {
    bool built = true;
    for (const OutputGroup& g : call.groups) {
      std::error_code ec;
      auto written = fs::last_write_time(g.path, ec);
      built = built && !ec && written >= compile_start;
    }
    if (built) write_maps(maps);
    return compiled.status;
  }
  outputs.restore();
  int plain = run_cobc(call);
  if (plain != 0) return plain;
  // cobc takes the source as it is but not as qbcobc rewrote it: a fault of ours.
  if (!call.qb.allow_uninstrumented) outputs.restore();
  std::cerr << "qbcobc: the instrumented source did not compile (please report this); "
               "cobc said:\n"
            << compiled.err;
  if (!call.qb.allow_uninstrumented) return 1;
  std::cerr << "qbcobc: warning: compiled without instrumentation\n";
  return 0;
}

// A 14-character compile time stamp, YYYYMMDDhhmmss, local time (as WHEN-COMPILED).
std::string compile_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

}  // namespace

int run_driver(const std::vector<std::string>& argv) {
  // 1. The call: qbcobc's options apart, the outputs cobc will name.
  std::string error;
  std::optional<Invocation> parsed = parse_invocation(argv, &error);
  if (!parsed) {
    std::cerr << "qbcobc: " << error << "\n";
    return 2;
  }
  const Invocation& call = *parsed;
  if (std::optional<int> answer = answer_without_instrumenting(call)) return *answer;
  TempDir temp;
  if (temp.path().empty()) {
    std::cerr << "qbcobc: cannot create a temporary directory\n";
    return 1;
  }
  // With -j the program runs in the output's folder: nothing of ours is put beside it, and a
  // failed run is the program's own answer.
  OutputGuard outputs(call.runs_program ? std::vector<OutputGroup>() : call.groups);

  // What a word is, as the user's dialect has it; a compiler that cannot list its words
  // under these options rejects them in the compile too, with its own message.
  std::optional<Vocabulary> vocabulary = load_vocabulary(call.qb.cobc, call.args, &error);
  if (!vocabulary) {
    int status = run_cobc(call);
    if (status == 0) std::cerr << "qbcobc: warning: " << error << "; compiled uninstrumented\n";
    return status;
  }

  // 2. Preprocess every COBOL source with the user's options.
  std::optional<std::vector<PreprocessedSource>> preprocessed =
      preprocess_sources(call, temp.path());
  if (!preprocessed) return run_cobc(call);
  std::string messages;
  for (const PreprocessedSource& p : *preprocessed) messages += p.messages;

  // 3. Instrument each unit: its structure, then the blocks of each module.
  std::vector<ReadSource> sources = read_sources(call, *vocabulary, std::move(*preprocessed));
  for (const ReadSource& s : sources) {
    if (s.unit) continue;
    if (!call.qb.allow_uninstrumented) return refuse(call, outputs, s.refusal);
    std::cerr << "qbcobc: warning: " << s.refusal.where << ": " << s.refusal.message
              << "; compiled without instrumentation\n";
  }
  Instrumented inst =
      instrument_modules(call, std::move(sources), compile_timestamp(), temp.path());
  if (!inst.error.empty()) {
    std::cerr << "qbcobc: " << inst.error << "\n";
    return 1;
  }

  // 4. Compile the rewritten sources (and the others as they are) with the user's options.
  std::vector<std::string> compile = {call.qb.cobc};
  for (std::string& a : compile_args(call, inst.rewritten)) compile.push_back(std::move(a));
  // Its output is held back until it is known to be the answer (with -j the program's own
  // runs as it comes): a failed compile is answered by cobc's run on the user's text, which
  // prints what >>DISPLAY says once more.
  const auto compile_start = fs::file_time_type::clock::now();
  RunResult compiled = run_process(compile, !call.runs_program, !call.runs_program);
  if (compiled.status != 0)
    return answer_failed_compile(call, compiled, outputs, inst.maps, compile_start);

  // 5. The maps, beside the modules.
  std::cout << compiled.out << std::flush;
  std::cerr << messages << compiled.err;
  return write_maps(inst.maps) ? 0 : 1;
}

}  // namespace qb::qbcobc
