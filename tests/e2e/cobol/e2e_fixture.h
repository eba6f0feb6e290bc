// The fixture of every end-to-end test: skips without cobc, else gives a fresh sandbox.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "e2e_support.h"

namespace qb::e2e {

class CobolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cobol_available()) GTEST_SKIP() << NO_COBC;
    sandbox_.emplace();
  }
  const Sandbox& box() const { return *sandbox_; }

 private:
  std::optional<Sandbox> sandbox_;
};

}  // namespace qb::e2e
