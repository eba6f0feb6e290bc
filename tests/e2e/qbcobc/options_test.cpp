// qbcobc as a drop-in cobc: options and files pass through, errors are cobc's own.
#include <gtest/gtest.h>

#include "qbcobc_e2e_support.h"
#include "support/temp_dir.h"

namespace qbc::e2e {
namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cobol_available()) GTEST_SKIP() << NO_COBC;
  }
};

}  // namespace
}  // namespace qbc::e2e
