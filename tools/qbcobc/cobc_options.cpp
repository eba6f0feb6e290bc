// cobc's options with a value, read from `cobc --help` and cached per compiler.
#include "cobc_options.h"

#include <sstream>

#include "cache.h"
#include "process.h"

namespace qb::qbcobc {

namespace {

// The name of an argument without its dashes: `-std` and `--std` name one option (getopt's
// long options take either), a one-letter option only the single dash.
std::string option_name(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return "";
  std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
  if (arg[1] == '-' && name.size() < 2) return "";
  return name;
}

}  // namespace

std::optional<CobcOptions> CobcOptions::from_help(const std::string& help) {
  CobcOptions o;
  std::set<std::string> bare;  // listed without a value
  std::stringstream in(help);
  std::string line;
  while (std::getline(in, line)) {
    // An option's line is indented by two spaces; its description follows after a tab or
    // at least two spaces, and the lines that go on with it are indented further.
    if (line.rfind("  -", 0) != 0) continue;
    std::string spelled = line.substr(2);
    size_t end = spelled.find_first_of('\t');
    size_t gap = spelled.find("  ");
    if (gap != std::string::npos && (end == std::string::npos || gap < end)) end = gap;
    if (end != std::string::npos) spelled.erase(end);
    // "-h, -help", "-j [<args>], -job[=<args>]": each form on its own.
    size_t from = 0;
    while (from < spelled.size()) {
      size_t comma = spelled.find(", -", from);
      std::string form =
          spelled.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      from = comma == std::string::npos ? spelled.size() : comma + 2;
      size_t stop = form.find_first_of(" =[");
      std::string name = option_name(form.substr(0, stop));
      if (name.empty()) continue;
      if (stop == std::string::npos) {
        bare.insert(name);
        continue;
      }
      std::string rest = form.substr(stop);
      // "-std=<dialect>", "-fsign=[ASCII|EBCDIC]" and "-o <file>" need their value;
      // "-P[=<dir>]" and "-j [<args>]" may go without.
      if (rest.rfind("[=", 0) == 0 || rest.rfind(" [", 0) == 0)
        o.optional_.insert(name);
      else
        o.required_.insert(name);
    }
  }
  // "-Werror" on a line of its own and "-Werror=<warning>" on another: one option whose
  // value is optional, so `-Werror X.cob` compiles X.cob.
  for (const std::string& name : bare)
    if (o.required_.erase(name)) o.optional_.insert(name);
  if (o.required_.empty()) return std::nullopt;
  // cobc 3.1 takes a value after -k (`cobc -k foo` says "no input files") but its help
  // does not list it; unless a help says otherwise, it is taken as it behaves.
  if (!bare.count("k") && !o.optional_.count("k")) o.required_.insert("k");
  return o;
}

// Used only when `cobc --help` cannot be run or prints no option with a value; the list is
// ours, so a compiler's newer options are missed here (GnuCOBOL 3.1's -k, undocumented in
// its help, is in it).
CobcOptions CobcOptions::fallback() {
  CobcOptions o;
  o.required_ = {"o", "I", "L", "l", "A", "Q", "D", "K", "k", "T", "t", "ext"};
  return o;
}

OptionValue CobcOptions::value_of(const std::string& arg) const {
  if (arg.find('=') != std::string::npos) return OptionValue::NONE;
  std::string name = option_name(arg);
  if (required_.count(name)) return OptionValue::REQUIRED;
  if (optional_.count(name)) return OptionValue::OPTIONAL;
  return OptionValue::NONE;
}

CobcOptions load_cobc_options(const std::string& cobc) {
  // The help depends on the compiler alone: its dialect files change the values an option
  // accepts, never whether it takes one.
  const std::string key = "qbcobc options 1\n" + compiler_key(cobc) + "--\n";
  const std::string path = cache_entry_path("options", key);
  if (auto cached = read_cache_entry(path, key))
    if (auto o = CobcOptions::from_help(*cached)) return *o;
  RunResult helped = run_process({cobc, "--help"}, true, true);
  if (helped.status == 0)
    if (auto o = CobcOptions::from_help(helped.out)) {
      write_cache_entry(path, key, helped.out);
      return *o;
    }
  return CobcOptions::fallback();
}

}  // namespace qb::qbcobc
