// Reading the captured compiler listings of the unit tests.
#include "vocabulary_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qb::qbcobc {

// Loads the captured compiler output from the QBCOBC_FIXTURES folder and parses each listing once,
// on first use, into a function-local static that tests share by const reference. Output that does
// not parse adds a test failure and yields an empty or fallback value, so the calling test still
// runs on.
std::string read_fixture(const std::string& name) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(std::string(QBCOBC_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

namespace {

Vocabulary parsed(const std::string& name) {
  std::string error;
  auto v = Vocabulary::from_listing(read_fixture(name), &error);
  if (!v) ADD_FAILURE() << name << ": " << error;
  return v ? *v : Vocabulary{};
}

}  // namespace

const Vocabulary& default_vocabulary() {
  static const Vocabulary v = parsed("list-reserved-default.txt");
  return v;
}

const Vocabulary& cobol85_vocabulary() {
  static const Vocabulary v = parsed("list-reserved-cobol85.txt");
  return v;
}

const CobcOptions& help_options() {
  static const CobcOptions o = [] {
    auto parsed = CobcOptions::from_help(read_fixture("help.txt"));
    if (!parsed) ADD_FAILURE() << "help.txt lists no option with a value";
    return parsed.value_or(CobcOptions::fallback());
  }();
  return o;
}

}  // namespace qb::qbcobc
