// Which cobc options take a value that may be the next argument, as the compiler's own
// `cobc --help` says: an option written `-o <file>` or `-std=<dialect>` there is declared
// with a required value, and getopt then takes `-std ibm` as well as `-std=ibm`; one
// written `-P[=<dir>]` or `-j [<args>]` has an optional value, given only after '='.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace qb::qbcobc {

enum class OptionValue { NONE, OPTIONAL, REQUIRED };

class CobcOptions {
 public:
  // Parses what `cobc --help` prints. Returns nothing when the text lists no option that
  // takes a value (not cobc's help, then).
  static std::optional<CobcOptions> from_help(const std::string& help);

  // The hand-written list of GnuCOBOL 3.1's short options with a value, for a cobc whose
  // help cannot be had.
  static CobcOptions fallback();

  // What an argument as the user wrote it takes: `-std` and `--std` are one option, and
  // `-std=ibm` carries its value already (NONE).
  OptionValue value_of(const std::string& arg) const;
  bool takes_next(const std::string& arg) const { return value_of(arg) == OptionValue::REQUIRED; }

 private:
  std::set<std::string> required_;  // names without their leading dashes
  std::set<std::string> optional_;
};

// The options of `cobc`: from the cache when an earlier call with the same compiler stored
// its help, else from `cobc --help` (then stored), else the fallback list.
CobcOptions load_cobc_options(const std::string& cobc);

}  // namespace qb::qbcobc
