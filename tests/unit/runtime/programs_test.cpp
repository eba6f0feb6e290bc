// Calls between programs by name: parameters, return values, case-insensitive names, and
// the reset of a program's storage before its first call and after each cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/services.h"

namespace qb::rt {
namespace {

// A program with storage: counts its calls since its storage was last reset.
int calls_since_reset = -1;
int resets = 0;
std::vector<void*> last_parameters;

int32_t counting_entry(std::span<void* const> parameters) {
  last_parameters.assign(parameters.begin(), parameters.end());
  return ++calls_since_reset;
}
void reset_counting() {
  calls_since_reset = 0;
  ++resets;
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    calls_since_reset = -1;
    resets = 0;
    define_program({"QBTCOUNT", counting_entry, reset_counting, nullptr});
  }
};

TEST_F(Programs, StorageIsResetBeforeTheFirstCallOnly) {
  int32_t returned = 0;
  ASSERT_EQ(call_program("qbtcount", {}, &returned), OK);
  EXPECT_EQ(returned, 1);
  ASSERT_EQ(call_program("QBTCOUNT", {}, &returned), OK);
  EXPECT_EQ(returned, 2);  // storage kept between calls
  EXPECT_EQ(resets, 1);
}

TEST_F(Programs, CancelledProgramStartsFromItsInitialValuesAtTheNextCall) {
  int32_t returned = 0;
  ASSERT_EQ(call_program("QbtCount", {}, &returned), OK);
  ASSERT_EQ(call_program("QbtCount", {}, &returned), OK);
  ASSERT_EQ(cancel_program("qbtCOUNT"), OK);
  EXPECT_EQ(resets, 1);  // the reset waits for the next call
  ASSERT_EQ(call_program("qbtcount", {}, &returned), OK);
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(resets, 2);
  ASSERT_EQ(cancel_program("qbtcount"), OK);
  ASSERT_EQ(cancel_program("qbtcount"), OK);  // cancelling twice resets once
  ASSERT_EQ(call_program("qbtcount", {}, &returned), OK);
  EXPECT_EQ(resets, 3);
}

TEST_F(Programs, ParametersArePassedByReference) {
  int32_t record = 0;
  char text[4] = "abc";
  void* const parameters[] = {&record, text};
  ASSERT_EQ(call_program("qbtcount   ", parameters, nullptr), OK);  // a padded name field
  EXPECT_EQ(last_parameters, (std::vector<void*>{&record, text}));
}

TEST_F(Programs, UnknownProgramIsReported) {
  int32_t returned = 77;
  EXPECT_EQ(call_program("qbtnosuch", {}, &returned), PROGRAM_UNKNOWN);
  EXPECT_EQ(returned, 77);
  EXPECT_EQ(cancel_program("qbtnosuch"), PROGRAM_UNKNOWN);
}

int32_t other_entry(std::span<void* const>) { return 42; }

TEST_F(Programs, DefiningAgainReplacesTheProgram) {
  define_program({"qbtcount", other_entry, nullptr, nullptr});
  int32_t returned = 0;
  ASSERT_EQ(call_program("QBTCOUNT", {}, &returned), OK);
  EXPECT_EQ(returned, 42);
  EXPECT_EQ(resets, 0);
}

}  // namespace
}  // namespace qb::rt
