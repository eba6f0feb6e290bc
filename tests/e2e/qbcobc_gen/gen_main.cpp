// qbcobc_gen: prints the program of a seed, its expected blocks, or checks it end to end
// in a folder, to reproduce what the test suite found:
//   qbcobc_gen [--features LIST] [--blocks] [--check DIR] SEED
#include <cstdio>
#include <iostream>
#include <string>

#include "check.h"
#include "feature_list.h"

// Turns the command line into a seed and a feature set, generates the program from them, then
// takes one of three paths: check, source text or block list. Exit status 1 means unusable
// arguments, 2 a failed check and 0 success. The default here is "all" while the test suite's
// random seeds default to "suite", so reproducing one of those needs the same --features list.
int main(int argc, char** argv) {
  std::string feature_list = "all";
  bool blocks = false;
  std::string check_dir;
  std::string seed_text;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    // An option that lacks its value as the last argument fails this test and ends in the usage
    // text.
    if (a == "--features" && k + 1 < argc) {
      feature_list = argv[++k];
    } else if (a == "--blocks") {
      blocks = true;
    } else if (a == "--check" && k + 1 < argc) {
      check_dir = argv[++k];
    } else if (seed_text.empty() && !a.empty() && a[0] != '-') {
      seed_text = a;
    } else {
      std::cerr << "usage: qbcobc_gen [--features all|suite[,-name|,+name...]] [--blocks] "
                   "[--check DIR] SEED\nfeatures:";
      for (const qb::gen::FeatureInfo& f : qb::gen::all_features()) std::cerr << " " << f.name;
      std::cerr << "\n";
      return 1;
    }
  }
  if (seed_text.empty()) {
    std::cerr << "qbcobc_gen: no seed\n";
    return 1;
  }
  std::string error;
  auto features = qb::gen::parse_features(feature_list, &error);
  if (!features) {
    std::cerr << "qbcobc_gen: " << error << "\n";
    return 1;
  }
  uint64_t seed = std::stoull(seed_text);
  qb::gen::GeneratedProgram p = qb::gen::generate(seed, *features);
  // --check wins over --blocks, which is then ignored.
  if (!check_dir.empty()) {
    qb::gen::Tools tools{QBC_GEN_COBC, QBC_GEN_QBCOBC, QBC_GEN_QBR, QBC_GEN_LIBRARY};
    qb::gen::CheckResult r =
        qb::gen::check_program(p, qb::gen::mode_for_seed(seed), tools, check_dir);
    if (r.ok) {
      std::cout << "seed " << seed << ": identical, counts agree with the trace\n";
      return 0;
    }
    std::cout << "seed " << seed << ": " << r.stage << "\n";
    for (const std::string& n : r.notes) std::cout << "  " << n << "\n";
    return 2;
  }
  if (!blocks) {
    std::cout << p.source;
    return 0;
  }
  for (size_t k = 0; k < p.blocks.size(); ++k) {
    const qb::gen::ExpectedBlock& b = p.blocks[k];
    std::cout << k + 1 << " " << qb::qbmap::block_kind_name(b.kind) << " line " << b.first_line
              << " '" << b.paragraph << "' ";
    // Implicit arms have no DISPLAY of their own, so they print as a subtraction: an IF without
    // ELSE in block @T0001 whose THEN is @T0002 gives "@T0001 - @T0002".
    if (!b.token.empty()) {
      std::cout << b.token;
    } else {
      std::cout << b.parent_token;
      for (const std::string& t : b.arm_tokens) std::cout << " - " << t;
    }
    std::cout << "\n";
  }
  return 0;
}
