// The generator's own promises, without a compiler: the same seed gives the same program,
// a feature switched off never shows, every block starts with its trace token, and the
// counts of implicit arms follow from the trace.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "check.h"
#include "feature_list.h"

namespace qb::gen {
namespace {

// Splits at newlines, so element i holds source line i + 1. A newline at the very end adds no
// empty last element.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

TEST(Generator, IsDeterministicPerSeed) {
  Features all = Features::all();
  EXPECT_EQ(generate(42, all).source, generate(42, all).source);
  // Guards against a generator that ignores its seed, which would pass the equality check above.
  EXPECT_NE(generate(42, all).source, generate(43, all).source);
}

TEST(Generator, EveryBlockStartsWithItsOwnTraceToken) {
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    std::string error;
    // Without the identification area, so that every line must end by column 72.
    GeneratedProgram p = generate(seed, *parse_features("all,-sequence-area", &error));
    std::vector<std::string> lines = lines_of(p.source);
    std::set<std::string> tokens;
    for (const ExpectedBlock& b : p.blocks) {
      // Source lines count from 1, and 0 is the default of first_line, so a 0 here means the
      // generator never set it.
      ASSERT_GT(b.first_line, 0u) << "seed " << seed;
      // An implicit arm has no statement that could print a token. Its count is worked out from
      // its parent and sibling arms, so those must already be in the set: the block order puts
      // them before it.
      if (b.token.empty()) {
        EXPECT_TRUE(b.statement_lines.empty()) << "seed " << seed;
        EXPECT_TRUE(tokens.count(b.parent_token)) << "seed " << seed << ": parent is earlier";
        for (const std::string& t : b.arm_tokens) EXPECT_TRUE(tokens.count(t)) << "seed " << seed;
        continue;
      }
      // Tokens must be unique within a program, since a count is the number of times a token is
      // printed; a shared one would add two blocks' counts together.
      EXPECT_TRUE(tokens.insert(b.token).second) << "seed " << seed << ": " << b.token << " twice";
      ASSERT_FALSE(b.statement_lines.empty());
      // Statement lines count from 1 and the vector from 0. The assertion above keeps the [0]
      // valid, and at() throws if the line lies past the end of the source.
      const std::string& first = lines.at(b.statement_lines[0] - 1);
      // The quotes are part of the search, so a longer token that merely begins with this one does
      // not match.
      EXPECT_NE(first.find("\"" + b.token + "\""), std::string::npos)
          << "seed " << seed << " line " << b.statement_lines[0] << ": " << first;
    }
    for (const std::string& l : lines)
      EXPECT_LE(l.size(), 72u) << "seed " << seed << ": past the program text area: " << l;
  }
}

TEST(Generator, NeverUsesAFeatureSwitchedOff) {
  // The absent text is searched for in the whole source, names and comments included. A list
  // therefore also switches off other features that could produce the same text: EXIT PERFORM
  // needs three of them off.
  struct Case {
    const char* feature_list;
    const char* absent;
  } cases[] = {
      {"all,-evaluate", "EVALUATE "},
      {"all,-next-sentence", "NEXT SENTENCE"},
      {"all,-go-to,-backward-go-to", "GO TO"},
      {"all,-exit-paragraph", "EXIT PARAGRAPH"},
      {"all,-exit-perform,-perform-forever,-perform-until-exit", "EXIT PERFORM"},
      {"all,-size-error", "SIZE ERROR"},
      {"all,-exit-section", "EXIT SECTION"},
      {"all,-sections", "EXIT SECTION"},
      {"all,-perform-forever", "FOREVER"},
      {"all,-perform-until-exit", "UNTIL EXIT"},
      {"all,-perform-thru,-evaluate,-keyword-names", " THR"},
      {"all,-inline-perform,-end-names", "END-PERFORM"},
      {"all,-end-names", " END-O"},
      {"all,-comments,-awkward-periods", "      * a comment"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<Features> f = parse_features(c.feature_list, &error);
    // Stops the test on a misspelt feature name before f is dereferenced below.
    ASSERT_TRUE(f) << error;
    for (uint64_t seed = 1; seed <= 150; ++seed)
      EXPECT_EQ(generate(seed, *f).source.find(c.absent), std::string::npos)
          << c.feature_list << " seed " << seed;
  }
}

TEST(Generator, SuiteLeavesOutExactlyThePendingFeatures) {
  Features suite = Features::suite_default();
  for (const FeatureInfo& info : all_features())
    EXPECT_EQ(suite.has(info.feature), info.pending == nullptr) << info.name;
  EXPECT_EQ(pending_in(suite), "");
}

TEST(FeatureList, RejectsWhatItDoesNotKnow) {
  std::string error;
  EXPECT_FALSE(parse_features("all,-no-such-thing", &error));
  EXPECT_NE(error.find("no-such-thing"), std::string::npos);
  EXPECT_FALSE(parse_features("everything", &error));
  // Starts from the suite's set, then + adds a feature and - removes one.
  std::optional<Features> f = parse_features("suite,+end-names,-go-to", &error);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->has(Feature::END_NAMES));
  EXPECT_FALSE(f->has(Feature::GO_TO));
}

TEST(ExpectedCounts, ImplicitArmsAreTheirStatementLessTheOtherArms) {
  GeneratedProgram p;
  auto block = [](qbmap::BlockKind kind, std::string token) {
    ExpectedBlock b;
    b.kind = kind;
    b.token = std::move(token);
    return b;
  };
  p.blocks.push_back(block(qbmap::BlockKind::PARAGRAPH, "@T0001"));
  p.blocks.push_back(block(qbmap::BlockKind::WHEN, "@T0002"));
  p.blocks.push_back(block(qbmap::BlockKind::WHEN, "@T0003"));
  // The empty token marks the arm as implicit, so its count must come from the parent and arm
  // tokens set below.
  ExpectedBlock other = block(qbmap::BlockKind::IMPLICIT_OTHER, "");
  other.parent_token = "@T0001";
  other.arm_tokens = {"@T0002", "@T0003"};
  p.blocks.push_back(other);
  p.blocks.push_back(block(qbmap::BlockKind::CONTINUATION, "@T0004"));
  // @T0001 appears four times, @T0002 and @T0003 once each, and @T0004 not at all. The implicit
  // arm therefore ran 4 - 1 - 1 = 2 times.
  std::string trace = "@T0001\n@T0002\n@T0001\n@T0001\n@T0003\n@T0001\n";
  EXPECT_EQ(expected_counts(p, trace, qbmap::MarkerMode::COUNTS),
            (std::vector<uint32_t>{4, 1, 1, 2, 0}));
  // HITS reduces each count to 0 or 1, but only after the subtraction: the implicit arm's 2
  // becomes 1, whereas subtracting the hits themselves would give 1 - 1 - 1.
  EXPECT_EQ(expected_counts(p, trace, qbmap::MarkerMode::HITS),
            (std::vector<uint32_t>{1, 1, 1, 1, 0}));
}

}  // namespace
}  // namespace qb::gen
