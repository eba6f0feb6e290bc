// qbcobc's run: preprocess, find blocks, rewrite, compile, write maps.
#include "driver.h"

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

#include "blocks.h"
#include "options.h"
#include "process.h"
#include "rewriter.h"
#include "scanner.h"
#include "structure.h"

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
    "  --qb-off                run cobc unchanged\n"
    "  --qb-allow-uninstrumented  compile a source qbcobc cannot instrument as it is\n"
    "                          (with a warning) instead of failing\n"
    "  --qb-cobc=PATH          the cobc to run (also QBCOBC_COBC; default: cobc in PATH)\n"
    "  --help, --version       this text; the versions of qbcobc and cobc\n"
    "Run `cobc --help` for cobc's options.\n";

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::vector<std::string> with_cobc(const std::string& cobc, const std::vector<std::string>& args) {
  std::vector<std::string> v = {cobc};
  v.insert(v.end(), args.begin(), args.end());
  return v;
}

// cobc alone on the user's command line, its output passed through.
int run_cobc_unchanged(const Invocation& inv) {
  return run_process(with_cobc(inv.qb.cobc, inv.args), false, false).status;
}

std::string absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return path;
  return p.lexically_normal().string();
}

struct TempDir {
  std::string path;
  TempDir() {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/qbcobc-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
  }
  ~TempDir() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

// Leaves no output of this call behind, so that a failed call is not taken for a built one.
void remove_outputs(const std::vector<OutputGroup>& groups) {
  for (const OutputGroup& g : groups) {
    std::error_code ec;
    fs::remove(g.path, ec);
  }
}

std::string place_of(const Scan& scan, size_t token) {
  if (scan.tokens.empty()) return "";
  const Token& t = scan.tokens[std::min(token, scan.tokens.size() - 1)];
  return scan.files[t.file] + ":" + std::to_string(t.line);
}

// A call that only links: objects that qbcobc instrumented in calls of their own carry
// maps beside them. One such object in the module: its map becomes the module's. More
// than one: their blocks were numbered apart, but the run-time keeps one entry per module,
// so they cannot be recorded together; say so.
int link_objects(const Invocation& inv) {
  int status = run_cobc_unchanged(inv);
  bool one_module = inv.build == BuildKind::EXECUTABLE || inv.build == BuildKind::COMBINED_MODULE ||
                    (inv.build == BuildKind::MODULES && inv.files.size() == 1);
  if (status != 0 || !one_module || inv.files.empty()) return status;
  std::vector<std::string> instrumented;
  for (size_t f : inv.files) {
    const std::string& file = inv.args[f];
    if (fs::path(file).extension() != ".o") continue;
    if (fs::exists(qbmap::map_path_for_module(file))) instrumented.push_back(file);
  }
  if (instrumented.empty()) return status;
  std::string output;
  if (inv.output) {
    output = *inv.output;
  } else {
    output = fs::path(inv.args[inv.files.front()]).stem().string();
    if (inv.build != BuildKind::EXECUTABLE) output += ".so";
  }
  if (instrumented.size() > 1) {
    std::cerr << "qbcobc: warning: " << instrumented.size() << " objects instrumented in "
              << "separate calls are linked into " << output
              << ", whose programs the recorder keeps as one: their counts would mix; "
                 "compile their sources in one qbcobc call (-x or -b) instead\n";
    return status;
  }
  std::string error;
  auto map = qbmap::read_map_file(qbmap::map_path_for_module(instrumented[0]), &error);
  if (!map) {
    std::cerr << "qbcobc: " << error << "\n";
    return 1;
  }
  map->module = fs::path(output).filename().string();
  if (!qbmap::write_map_file(qbmap::map_path_for_module(output), *map, &error)) {
    std::cerr << "qbcobc: " << error << "\n";
    return 1;
  }
  return status;
}

// A debugging declarative on procedures, live under WITH DEBUGGING MODE, watches how each
// procedure is entered and the line of the statement run last: the entry sequence before
// the first procedure would turn its START PROGRAM into FALL THROUGH, and markers would
// be the statements it saw last. Such a source is not instrumented; debugging on data
// items and files sees nothing of ours.
std::optional<StructureError> debugging_on_procedures(const Scan& scan,
                                                      const SourceStructure& structure) {
  const auto& t = scan.tokens;
  auto word = [&](size_t k, const char* w) {
    return k < t.size() && t[k].kind == TokenKind::WORD && t[k].upper == w;
  };
  bool debugging_mode = false;
  for (size_t k = 0; k + 1 < t.size(); ++k)
    debugging_mode = debugging_mode || (word(k, "DEBUGGING") && word(k + 1, "MODE"));
  if (!debugging_mode) return std::nullopt;
  std::set<std::string> procedures;
  for (const Program& p : structure.programs)
    for (const Paragraph& para : p.paragraphs)
      if (!para.name.empty()) procedures.insert(para.name);
  for (size_t k = 0; k < t.size(); ++k) {
    if (!word(k, "USE")) continue;
    size_t j = word(k + 1, "FOR") ? k + 2 : k + 1;
    if (!word(j, "DEBUGGING")) continue;
    for (size_t m = j + 1; m < t.size() && t[m].kind != TokenKind::PERIOD; ++m)
      if (t[m].kind == TokenKind::WORD &&
          (t[m].upper == "PROCEDURES" || procedures.count(t[m].upper)))
        return StructureError{
            "USE FOR DEBUGGING on procedures in a program WITH DEBUGGING MODE "
            "(the declarative would see qbcobc's own statements)",
            k};
  }
  return std::nullopt;
}

}  // namespace

std::string compile_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

int run_driver(const std::vector<std::string>& argv) {
  std::string error;
  auto parsed = parse_invocation(argv, &error);
  if (!parsed) {
    std::cerr << "qbcobc: " << error << "\n";
    return 2;
  }
  Invocation inv = *parsed;
  if (inv.qb.help) {
    std::cout << HELP;
    return 0;
  }
  if (inv.qb.version) {
    std::cout << "qbcobc (quilbrane) " << QBCOBC_VERSION
              << ": cobc with coverage instrumentation; runs:\n";
    std::cout.flush();
    return run_process({inv.qb.cobc, "--version"}, false, false).status;
  }
  if (inv.qb.off || inv.pass_through) return run_cobc_unchanged(inv);
  if (inv.cobol_sources.empty()) return link_objects(inv);
  // A counts cell is a 3-byte COMP-X item that the recorder reads big-endian; under
  // native byte order the run-time would store it the other way round and every count
  // would be misread. Hits markers store single bytes and are not concerned.
  if (inv.qb.mode == qbmap::MarkerMode::COUNTS && native_binary_byte_order(inv)) {
    if (inv.qb.allow_uninstrumented) {
      std::cerr << "qbcobc: warning: counts mode cannot record binary-byteorder native "
                   "programs; compiled without instrumentation\n";
      return run_cobc_unchanged(inv);
    }
    std::cerr << "qbcobc: cannot instrument: counts mode with binary-byteorder native "
                 "(-fbinary-byteorder or -conf): the counters would be stored in an order "
                 "the recorder does not read; use --qb-mode=hits, or "
                 "--qb-allow-uninstrumented to compile without instrumentation\n";
    return 1;
  }

  TempDir temp;
  if (temp.path.empty()) {
    std::cerr << "qbcobc: cannot create a temporary directory\n";
    return 1;
  }
  const std::string timestamp = compile_timestamp();
  const std::vector<OutputGroup> groups = output_groups(inv);

  // Preprocess and read the structure of every COBOL source.
  std::vector<SourceUnit> units(inv.cobol_sources.size());
  std::vector<bool> instrumented(inv.cobol_sources.size(), true);
  std::string preprocess_messages;
  for (size_t s = 0; s < inv.cobol_sources.size(); ++s) {
    RunResult pre =
        run_process(with_cobc(inv.qb.cobc, preprocess_args(inv, inv.cobol_sources[s])), true, true);
    if (pre.status != 0) return run_cobc_unchanged(inv);
    preprocess_messages += pre.err;
    SourceUnit& u = units[s];
    u.text = std::move(pre.out);
    u.scan = scan_text(u.text);
    StructureError serr;
    auto structure = parse_structure(u.scan, &serr);
    if (structure) {
      if (auto debugging = debugging_on_procedures(u.scan, *structure)) {
        serr = *debugging;
        structure.reset();
      }
    }
    if (!structure) {
      std::string where = place_of(u.scan, serr.token);
      if (inv.qb.allow_uninstrumented) {
        std::cerr << "qbcobc: warning: " << where << ": " << serr.message
                  << "; compiled without instrumentation\n";
        instrumented[s] = false;
        continue;
      }
      // When cobc rejects the source its messages are the answer; otherwise say what
      // cannot be instrumented, and leave nothing uninstrumented behind.
      RunResult plain = run_process(with_cobc(inv.qb.cobc, inv.args), false, false);
      if (plain.status != 0) return plain.status;
      remove_outputs(groups);
      std::cerr << "qbcobc: " << where << ": cannot instrument: " << serr.message
                << " (--qb-allow-uninstrumented compiles it without instrumentation)\n";
      return 1;
    }
    u.structure = std::move(*structure);
    for (const std::string& f : u.scan.files)
      u.absolute_files.push_back(absolute(f.empty() ? inv.args[inv.cobol_sources[s]] : f));
  }

  // Blocks and rewritten text per output module. Every source is in one group alone, so
  // its unit moves into that group's list.
  std::vector<std::string> rewritten(inv.cobol_sources.size());
  std::vector<std::pair<std::string, qbmap::BlockMap>> maps;
  for (const OutputGroup& g : groups) {
    std::vector<SourceUnit> group_units;
    std::vector<size_t> which;
    for (size_t s : g.sources)
      if (instrumented[s]) {
        group_units.push_back(std::move(units[s]));
        which.push_back(s);
      }
    if (group_units.empty()) continue;
    std::string module = fs::path(g.path).filename().string();
    // An object is linked later, maybe with others into a module of another name: its
    // programs carry the object's path, which names their entry.
    bool object = inv.build == BuildKind::OBJECTS ||
                  std::find(inv.args.begin(), inv.args.end(), std::string("-c")) != inv.args.end();
    ModuleInstrumentation mi = find_blocks(group_units, inv.qb.mode, module, timestamp,
                                           object ? absolute(g.path) : std::string());
    for (size_t k = 0; k < which.size(); ++k) {
      size_t s = which[k];
      std::string name = fs::path(inv.args[inv.cobol_sources[s]]).filename().string();
      std::string dir = temp.path + "/" + std::to_string(s);
      fs::create_directories(dir);
      rewritten[s] = dir + "/" + name;
      std::string text = apply_insertions(group_units[k].text, mi.insertions[k]);
      if (!write_file(rewritten[s], text)) {
        std::cerr << "qbcobc: cannot write " << rewritten[s] << "\n";
        return 1;
      }
      if (inv.qb.keep) {
        fs::path out_dir = fs::path(g.path).parent_path();
        fs::path stem = fs::path(name).stem();
        fs::path kept = out_dir / (stem.string() + ".qbcobc.cob");
        write_file(kept.string(), text);
      }
    }
    maps.emplace_back(qbmap::map_path_for_module(g.path), std::move(mi.map));
  }

  auto write_maps = [&]() {
    for (const auto& [path, map] : maps) {
      if (!qbmap::write_map_file(path, map, &error)) {
        std::cerr << "qbcobc: " << error << "\n";
        return false;
      }
    }
    return true;
  };
  const auto compile_start = fs::file_time_type::clock::now();
  RunResult compiled =
      run_process(with_cobc(inv.qb.cobc, compile_args(inv, rewritten)), false, !inv.runs_program);
  if (compiled.status != 0) {
    if (inv.runs_program) {
      // With -j the status is the program's own once cobc built it, and the run it made
      // may have been recorded: the maps of what this call built are still due.
      bool built = true;
      for (const OutputGroup& g : groups) {
        std::error_code ec;
        auto written = fs::last_write_time(g.path, ec);
        built = built && !ec && written >= compile_start;
      }
      if (built) write_maps();
      return compiled.status;
    }
    RunResult plain = run_process(with_cobc(inv.qb.cobc, inv.args), false, false);
    if (plain.status != 0) return plain.status;
    // cobc takes the source as it is but not as qbcobc rewrote it: a fault of ours.
    if (!inv.qb.allow_uninstrumented) remove_outputs(groups);
    std::cerr << "qbcobc: the instrumented source did not compile (please report this); "
                 "cobc said:\n"
              << compiled.err;
    if (inv.qb.allow_uninstrumented) {
      std::cerr << "qbcobc: warning: compiled without instrumentation\n";
      return 0;
    }
    return 1;
  }
  std::cerr << preprocess_messages << compiled.err;
  return write_maps() ? 0 : 1;
}

}  // namespace qb::qbcobc
