// Option pass-through of qbcobc: splits a cobc command line into qbcobc's own options
// (prefix --qb-), the user's cobc options and the files, and derives what the call builds
// (executable, modules, objects) and the outputs cobc will name, without changing any of
// the user's arguments.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "block_map.h"
#include "cobc_options.h"

namespace qb::qbcobc {

enum class BuildKind { EXECUTABLE, MODULES, COMBINED_MODULE, OBJECTS, C_SOURCE, ASSEMBLY };

struct QbOptions {
  // The default: a hits marker costs a few per cent of a CPU-bound loop, a counts marker
  // about a quarter (measured on a paragraph-and-IF loop, GnuCOBOL 3.1.2 -O2).
  qbmap::MarkerMode mode = qbmap::MarkerMode::HITS;
  bool keep = false;                  // keep the rewritten source beside the output
  bool off = false;                   // run cobc unchanged
  bool allow_uninstrumented = false;  // compile a source that cannot be instrumented as it is
  std::string cobc;                   // the cobc to run
  std::vector<std::string> exclude_paragraphs;  // --qb-exclude-paragraph=REGEX, each checked
  bool help = false;
  bool qb_version = false;  // --qb-version: qbcobc's own version (--version is cobc's)
};

// The module (or object) file a group of sources ends in, as cobc names it.
struct OutputGroup {
  std::string path;
  std::vector<size_t> sources;  // indices into Invocation::cobol_sources
};

struct Invocation {
  QbOptions qb;
  std::vector<std::string> args;         // the cobc arguments, in the user's order
  std::vector<size_t> files;             // indices into args of every file
  std::set<size_t> separate_values;      // indices into args of values given apart (-o app)
  std::vector<size_t> cobol_sources;     // indices into args of COBOL source files
  BuildKind build = BuildKind::MODULES;  // what cobc builds by default
  std::optional<std::string> output;     // -o
  bool runs_program = false;             // -j / -job
  bool pass_through = false;             // nothing to instrument: -E, -fsyntax-only, -V ...
  std::vector<OutputGroup> groups;       // what the call builds, as cobc names it
};

// Parses argv (without argv[0]), taking the options with a value from `options`. On error
// returns nothing and says why.
std::optional<Invocation> parse_invocation(const std::vector<std::string>& argv,
                                           const CobcOptions& options, std::string* error);

// The same with the options of the cobc that the call runs (QBCOBC_COBC, --qb-cobc=).
std::optional<Invocation> parse_invocation(const std::vector<std::string>& argv,
                                           std::string* error);

// Whether a file name is a COBOL source (rather than C, an object or a library).
bool is_cobol_source(const std::string& path);

// The arguments for `cobc -E` of one source, written to `output`: the user's options that
// bear on preprocessing (copy paths, format, dialect, defines, -f and -W flags), without
// their outputs, build kind, listings or link options. The text goes to a file so that
// what >>DISPLAY prints is not taken for it.
std::vector<std::string> preprocess_args(const Invocation& inv, size_t source_arg,
                                         const std::string& output);

// Whether the call starts its sources in fixed format (cobc's default; -free, -F and
// -fformat=free say otherwise, the last one given winning).
bool starts_fixed(const Invocation& inv);

// The arguments of the instrumented compile: the user's own, with each COBOL source that
// was rewritten replaced by its rewritten file (empty: kept as it is). Each rewritten file
// sets its own source format, so the others are compiled exactly as cobc would.
std::vector<std::string> compile_args(const Invocation& inv,
                                      const std::vector<std::string>& rewritten);

// Recomputes Invocation::groups (which parse_invocation fills).
std::vector<OutputGroup> output_groups(const Invocation& inv);

}  // namespace qb::qbcobc
