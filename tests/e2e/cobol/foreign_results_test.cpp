// A RESULT name that names a file which is not a results file (a mistyped name, a data
// file of the application): a real COBOL run leaves it untouched, says so, records nothing
// and ends with the error code as its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "e2e_fixture.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using ForeignResultsTest = CobolTest;

TEST_F(ForeignResultsTest, DataFileNamedAsResultsIsLeftAloneAndTheRunFails) {
  std::string data = box().path("ledger.dat");
  {
    std::ofstream out(data, std::ios::binary);
    out << "20260101120000 ACCOUNT 10001 250.00\n20260101120500 ACCOUNT 10002 13.75\n";
  }
  std::vector<uint8_t> before = read_bytes(data);
  std::string ini = box().write_ini("qb.ini", {"RESULT " + data + " ACCUMULATE"});
  Finished f = run(driver(box(), "a1b2", ini));
  EXPECT_EQ(f.signal, 0);
  EXPECT_EQ(f.exit_status, 7) << f.out << f.err;
  std::vector<std::string> lines = f.out_lines();
  std::string text14 = catalogue_text(1, 14);
  ASSERT_FALSE(text14.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), text14), lines.end()) << f.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), data), lines.end()) << f.out;
  EXPECT_EQ(read_bytes(data), before);
  EXPECT_FALSE(exists(data + "-journal"));
}

}  // namespace
}  // namespace qb::e2e
