// Option pass-through: qbcobc's own options, the user's cobc arguments and the outputs.
#include "options.h"

#include <cstdlib>
#include <fstream>
#include <set>

#include "exclusions.h"
#include "generated.h"

namespace qb::qbcobc {

namespace {

// Turns a command line into an Invocation and derives the argument lists for later cobc runs from
// it. parse_invocation keeps qbcobc's own options apart and copies the rest to args in order;
// files, sources and separate values are recorded as indices into args, so that list must not be
// reordered afterwards. It settles the build kind after the loop and fills groups last through
// output_groups. preprocess_args picks from the finished Invocation what bears on one source,
// while compile_args keeps everything and swaps in the rewritten files.
std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last extension goes, and a leading dot is part of the name: "src/prog.v2.cob" gives
// "prog.v2", ".prog" stays ".prog".
std::string stem(const std::string& path) {
  std::string b = base_name(path);
  size_t dot = b.rfind('.');
  return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

// The option an argument gives, without a value joined by '=' ("-std" for "-std=ibm").
std::string option_of(const std::string& a) { return a.substr(0, a.find('=')); }

bool is_dialect_option(const std::string& a) {
  std::string o = option_of(a);
  return o == "-std" || o == "--std" || o == "-conf" || o == "--conf";
}

// Finds the cobc before the real parse, which needs that cobc's option table to know which
// arguments take a value. A --qb-cobc= beats a non-empty QBCOBC_COBC, which beats plain "cobc";
// the last --qb-cobc= wins.
std::string cobc_of(const std::vector<std::string>& argv) {
  std::string cobc = "cobc";
  if (const char* env = std::getenv("QBCOBC_COBC"); env && *env) cobc = env;
  for (const std::string& a : argv)
    if (a.starts_with("--qb-cobc=")) cobc = a.substr(10);
  return cobc;
}

bool is_format_option(const std::string& a) {
  return a == "-free" || a == "-F" || a == "-fixed" || a == "--free" || a == "--fixed" ||
         a.starts_with("-fformat=");
}

}  // namespace

// Anything not known to be something else counts as COBOL, so an unusual extension still gets
// instrumented. Case is ignored: "UTIL.O" is an object, "prog.cbl" and "prog" are sources.
bool is_cobol_source(const std::string& path) {
  std::string b = base_name(path);
  size_t dot = b.rfind('.');
  if (dot == std::string::npos) return true;  // cobc takes such a file as COBOL
  std::string ext = b.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::set<std::string> other = {"c",   "o",     "a",   "so",  "s",  "i",  "h",
                                              "dll", "dylib", "lib", "obj", "cc", "cpp"};
  return !other.count(ext);
}

std::optional<Invocation> parse_invocation(const std::vector<std::string>& argv,
                                           std::string* error) {
  return parse_invocation(argv, load_cobc_options(cobc_of(argv)), error);
}

// Fails only on qbcobc's own options; a cobc option it does not know stays in args for cobc to
// judge.
std::optional<Invocation> parse_invocation(const std::vector<std::string>& argv,
                                           const CobcOptions& options, std::string* error) {
  Invocation inv;
  if (const char* env = std::getenv("QBCOBC_COBC"); env && *env)
    inv.qb.cobc = env;
  else
    inv.qb.cobc = "cobc";
  BuildKind linked = BuildKind::MODULES;
  bool stops_at_object = false, stops_at_assembly = false, stops_at_c = false;
  for (size_t k = 0; k < argv.size(); ++k) {
    const std::string& a = argv[k];
    // --qb-version is let through to its own test below; in this chain it would end as an unknown
    // option.
    if (a.starts_with("--qb-") && a != "--qb-version") {
      if (a.starts_with("--qb-mode=")) {
        auto mode = qbmap::marker_mode_from_name(a.substr(10));
        // A name that is a valid marker mode elsewhere can still be refused here: BITS is not
        // offered on the command line.
        if (!mode || *mode == qbmap::MarkerMode::BITS) {
          *error = "unknown marker mode '" + a.substr(10) + "' (use counts or hits)";
          return std::nullopt;
        }
        inv.qb.mode = *mode;
      } else if (a == "--qb-keep") {
        inv.qb.keep = true;
      } else if (a == "--qb-off") {
        inv.qb.off = true;
      } else if (a == "--qb-allow-uninstrumented") {
        inv.qb.allow_uninstrumented = true;
      } else if (a.starts_with("--qb-cobc=")) {
        inv.qb.cobc = a.substr(10);
      } else if (a.starts_with("--qb-exclude-paragraph=")) {
        std::string pattern = a.substr(23);
        // An empty answer means the pattern is good; otherwise the answer is the reason put in the
        // error.
        if (std::string why = check_paragraph_pattern(pattern); !why.empty()) {
          *error = "--qb-exclude-paragraph: " + why;
          return std::nullopt;
        }
        inv.qb.exclude_paragraphs.push_back(pattern);
      } else {
        *error = "unknown option '" + a + "'";
        return std::nullopt;
      }
      continue;
    }
    if (a == "--help") {
      inv.qb.help = true;
      continue;
    }
    if (a == "--qb-version") {
      inv.qb.qb_version = true;
      continue;
    }
    // Taken before the push, so it is the argument's own position in args; positions in argv
    // differ once a --qb- option has been left out.
    size_t index = inv.args.size();
    inv.args.push_back(a);
    if (options.takes_next(a)) {
      if (k + 1 >= argv.size()) {
        // cobc says what is wrong; pass the call on as it is.
        inv.pass_through = true;
        continue;
      }
      // The size now is the index the value is about to get: for "-o app" at the start, "-o" is 0
      // and "app" is 1. The ++k below consumes the value, so "app" is never taken for a source
      // file.
      inv.separate_values.insert(inv.args.size());
      inv.args.push_back(argv[++k]);
      if (a == "-o") inv.output = argv[k];
      continue;
    }
    // The joined form, "-oapp"; the size test leaves a bare "-o" out.
    if (a.size() > 2 && a.starts_with("-o") && !a.starts_with("-ob")) {
      inv.output = a.substr(2);
      continue;
    }
    // Each of -x, -m and -b overwrites the one before, so the last given wins. The stops are
    // separate flags, so "-x -c" and "-c -x" both come out as OBJECTS.
    if (a == "-x")
      linked = BuildKind::EXECUTABLE;
    else if (a == "-m")
      linked = BuildKind::MODULES;
    else if (a == "-b")
      linked = BuildKind::COMBINED_MODULE;
    else if (a == "-c")
      stops_at_object = true;
    else if (a == "-C")
      stops_at_c = true;
    else if (a == "-S")
      stops_at_assembly = true;
    else if (a == "-j" || a == "-job" || a.starts_with("-job=") || a.starts_with("-j="))
      inv.runs_program = true;
    else if (a == "-E" || a == "-fsyntax-only" || a == "-h" || a == "-help" || a == "-V" ||
             a == "-version" || a == "--version" || a == "-i" || a == "-info" ||
             a.starts_with("-list-") || a == "-###" || a == "-Xref")
      inv.pass_through = true;
    else if (a.empty() || a[0] != '-') {
      // files takes every file and cobol_sources only the COBOL ones: "-x main.cob util.o" gives
      // files {1, 2} and cobol_sources {1}.
      inv.files.push_back(index);
      if (is_cobol_source(a)) inv.cobol_sources.push_back(index);
    }
  }
  // -x, -m and -b say what a link would make (and -x gives an object its main entry);
  // -C, -S and -c stop the build before it, the earliest stop deciding the output.
  if (stops_at_c)
    inv.build = BuildKind::C_SOURCE;
  else if (stops_at_assembly)
    inv.build = BuildKind::ASSEMBLY;
  else if (stops_at_object)
    inv.build = BuildKind::OBJECTS;
  else
    inv.build = linked;
  // Must come last: output_groups reads build, files, cobol_sources and output.
  inv.groups = output_groups(inv);
  return inv;
}

// Works as a list of what to let through, so an option not named here is dropped. The user's -o
// must not pass, since this run writes to `output`.
std::vector<std::string> preprocess_args(const Invocation& inv, size_t source_arg,
                                         const std::string& output) {
  std::vector<std::string> out = {"-E", "-o", output};
  for (size_t k = 0; k < inv.args.size(); ++k) {
    const std::string& a = inv.args[k];
    // A value given apart goes with its option (-I copy, -fbinary-byteorder native).
    if (inv.separate_values.count(k)) continue;
    if (a.empty() || a[0] != '-') continue;  // files: only the one asked for
    const std::string o = option_of(a);
    if (a.starts_with("-I") || a.starts_with("-D") || is_dialect_option(a) || o == "-ext" ||
        o == "--ext" || is_format_option(a) || (a.starts_with("-f") && a != "-fsyntax-only") ||
        a.starts_with("-W") || a == "-w" || a == "-d" || a == "-debug") {
      out.push_back(a);
      // The value follows only an option that was kept: "-I copy -o app" leaves "-I copy", and
      // "app" goes with its "-o".
      if (inv.separate_values.count(k + 1)) out.push_back(inv.args[k + 1]);
    }
  }
  out.push_back(inv.args[source_arg]);
  return out;
}

// `rewritten` runs parallel to cobol_sources and needs an entry for each of them.
std::vector<std::string> compile_args(const Invocation& inv,
                                      const std::vector<std::string>& rewritten) {
  std::vector<std::string> out = inv.args;
  // Replacing in place keeps the file order, and with it the positions that cobol_sources refers
  // to.
  for (size_t s = 0; s < inv.cobol_sources.size(); ++s)
    if (!rewritten[s].empty()) out[inv.cobol_sources[s]] = rewritten[s];
  // A dialect of the user's choice may leave out words the generated text uses.
  bool dialect = false;
  // Values given apart are passed over, so one that merely looks like a dialect option does not
  // count.
  for (size_t k = 0; k < inv.args.size(); ++k)
    if (!inv.separate_values.count(k) && is_dialect_option(inv.args[k])) dialect = true;
  // Added at the end, after the user's dialect option and without moving any index.
  if (dialect)
    for (const std::string& w : generated_words()) out.push_back("-freserved=" + w);
  return out;
}

// An -fformat= with a value other than free or fixed leaves the answer as it was.
bool starts_fixed(const Invocation& inv) {
  bool fixed = true;
  for (const std::string& a : inv.args) {
    if (a == "-free" || a == "-F" || a == "--free" || a == "-fformat=free") fixed = false;
    if (a == "-fixed" || a == "--fixed" || a == "-fformat=fixed") fixed = true;
  }
  return fixed;
}

// Sources are listed by their position in cobol_sources, not in args. With no COBOL source there
// is no group, whatever is linked.
std::vector<OutputGroup> output_groups(const Invocation& inv) {
  std::vector<OutputGroup> groups;
  auto source_path = [&](size_t s) { return inv.args[inv.cobol_sources[s]]; };
  switch (inv.build) {
    case BuildKind::EXECUTABLE:
    case BuildKind::COMBINED_MODULE: {
      if (inv.cobol_sources.empty()) break;
      OutputGroup g;
      // cobc names the result after the first file it is given.
      std::string first = inv.args[inv.files.front()];
      if (inv.output)
        g.path = *inv.output;
      else
        g.path = stem(first) + (inv.build == BuildKind::EXECUTABLE ? "" : ".so");
      // One output holds all the sources, so they share a single group.
      for (size_t s = 0; s < inv.cobol_sources.size(); ++s) g.sources.push_back(s);
      groups.push_back(g);
      break;
    }
    default: {
      const char* ext = ".so";
      if (inv.build == BuildKind::OBJECTS) ext = ".o";
      if (inv.build == BuildKind::C_SOURCE) ext = ".c";
      if (inv.build == BuildKind::ASSEMBLY) ext = ".s";
      // One output for each source: "-c a.cob b.cob" gives a.o and b.o. The name from -o is used
      // only when there is a single source, as it could not name several.
      for (size_t s = 0; s < inv.cobol_sources.size(); ++s) {
        OutputGroup g;
        g.path =
            inv.output && inv.cobol_sources.size() == 1 ? *inv.output : stem(source_path(s)) + ext;
        g.sources.push_back(s);
        groups.push_back(g);
      }
    }
  }
  return groups;
}

}  // namespace qb::qbcobc
