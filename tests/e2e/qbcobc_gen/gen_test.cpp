// Generated programs through cobc and qbcobc: a few hundred seeds in shards that ctest runs
// in parallel, and the seeds that ever failed (seeds.txt) as fixed cases. A failing program
// is kept in the build folder (failed/) and named in the message with its seed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "check.h"
#include "feature_list.h"
#include "support/temp_dir.h"

namespace qb::gen {
namespace {

constexpr int SHARDS = 12;
constexpr uint64_t DEFAULT_SEEDS = 240;

Tools tools() { return Tools{QBC_GEN_COBC, QBC_GEN_QBCOBC, QBC_GEN_QBR, QBC_GEN_LIBRARY}; }

uint64_t seed_count() {
  const char* env = std::getenv("QBC_GEN_SEEDS");
  return env && *env ? std::strtoull(env, nullptr, 10) : DEFAULT_SEEDS;
}

// QBC_GEN_FEATURES overrides the random seeds' features ("all" after a fix is merged).
std::string random_feature_list() {
  const char* env = std::getenv("QBC_GEN_FEATURES");
  return env && *env ? env : "suite";
}

// Checks one seed; returns "" or what went wrong, with the program kept for a look.
std::string check_seed(uint64_t seed, const std::string& feature_list) {
  std::string error;
  std::optional<Features> features = parse_features(feature_list, &error);
  if (!features) return error;
  GeneratedProgram program = generate(seed, *features);
  qb::test::TempDir dir;
  CheckResult r = check_program(program, mode_for_seed(seed), tools(), dir.path());
  if (r.ok) return "";
  std::filesystem::create_directories(QBC_GEN_FAILED_DIR);
  std::string kept = std::string(QBC_GEN_FAILED_DIR) + "/" + program.name + ".cob";
  qb::test::write_whole_file(kept, program.source);
  std::string out = "seed " + std::to_string(seed) + " (features " + feature_list + ", mode " +
                    qbmap::marker_mode_name(mode_for_seed(seed)) + "): " + r.stage + " (" + kept +
                    "; qbcobc_gen --features " + feature_list + " " + std::to_string(seed) + ")\n";
  for (size_t k = 0; k < r.notes.size() && k < 25; ++k) out += "  " + r.notes[k] + "\n";
  return out;
}

class GeneratedShard : public testing::TestWithParam<int> {};

TEST_P(GeneratedShard, RunIdenticallyAndRecordTheirTrace) {
  if (std::string(QBC_GEN_COBC).empty()) GTEST_SKIP() << "cobc (GnuCOBOL) not found";
  uint64_t count = seed_count();
  for (uint64_t seed = 1 + static_cast<uint64_t>(GetParam()); seed <= count; seed += SHARDS) {
    std::string problem = check_seed(seed, random_feature_list());
    EXPECT_EQ(problem, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedShard, testing::Range(0, SHARDS));

struct FixedSeed {
  uint64_t seed = 0;
  std::string feature_list;
  std::string found;  // what the seed once showed
};

void PrintTo(const FixedSeed& f, std::ostream* os) { *os << f.seed << " " << f.feature_list; }

// seeds.txt: "SEED FEATURES what it found", '#' starts a comment line.
std::vector<FixedSeed> fixed_seeds() {
  std::vector<FixedSeed> out;
  std::ifstream in(QBC_GEN_SEEDS_FILE);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    FixedSeed f;
    fields >> f.seed >> f.feature_list;
    std::getline(fields, f.found);
    if (!f.feature_list.empty()) out.push_back(f);
  }
  return out;
}

class FixedSeeds : public testing::TestWithParam<FixedSeed> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FixedSeeds);

TEST_P(FixedSeeds, StillAgree) {
  if (std::string(QBC_GEN_COBC).empty()) GTEST_SKIP() << "cobc (GnuCOBOL) not found";
  const FixedSeed& f = GetParam();
  std::string error;
  std::optional<Features> features = parse_features(f.feature_list, &error);
  ASSERT_TRUE(features) << error;
  std::string pending = pending_in(*features);
  if (!pending.empty()) GTEST_SKIP() << "needs features switched off today:\n" << pending;
  EXPECT_EQ(check_seed(f.seed, f.feature_list), "") << "once found:" << f.found;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FixedSeeds, testing::ValuesIn(fixed_seeds()),
                         [](const testing::TestParamInfo<FixedSeed>& info) {
                           std::string name =
                               "seed_" + std::to_string(info.param.seed) + "_" + info.param.feature_list;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace qb::gen
