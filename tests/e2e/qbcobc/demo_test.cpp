// The demo as `make demo` runs it: the ledger's unmarked sources compiled with qbcobc,
// three recorded runs, one entry per module matching the module's map.
#include <gtest/gtest.h>

#include <filesystem>

#include "qbcobc_e2e_support.h"
#include "support/temp_dir.h"

namespace qb::qbcobc::e2e {
namespace {

namespace fs = std::filesystem;

TEST(DemoTest, RecordsTheUnmarkedLedgerCompiledWithQbcobc) {
  if (!cobol_available()) GTEST_SKIP() << NO_COBC;
  qb::test::TempDir temp;
  std::string source = QBC_SOURCE;
  auto demo = run_in(
      temp.path(),
      {"sh", source + "/examples/demo.sh", library(), qbcobc(), QBC_QBR, temp.path() + "/demo"},
      recording(temp.path()));
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  EXPECT_NE(demo.out.find("Run:   3"), std::string::npos) << demo.out;
  EXPECT_NE(demo.out.find("never executed"), std::string::npos) << "qbr show ran";
  // The sources hold no markers: every block comes from qbcobc.
  for (const char* source_file : {"LEDGER.cob", "LGCHECK.cob", "LGPOST.cob"}) {
    std::string text = qb::test::read_whole_file(source + "/examples/ledger/" + source_file);
    EXPECT_EQ(text.find("COPY QB"), std::string::npos) << source_file;
  }
  auto entries = read_entries(temp.path() + "/demo/results/ledger.qbr");
  EXPECT_EQ(entries.size(), 5u);
  for (const char* module : {"ledger", "LGCHECK.so", "LGPOST.so", "LGAUDIT.so", "LGREPORT.so"}) {
    std::string stem = fs::path(module).stem().string();
    auto map = read_map(temp.path() + "/demo/bin/" + stem + ".qbmap");
    auto entry = find_entry(entries, module);
    ASSERT_TRUE(entry) << module;
    EXPECT_EQ(entry->item_count, map.item_count) << module;
    EXPECT_EQ(entry->timestamp, map.timestamp) << module;
    EXPECT_GT(map.item_count, 5u) << module;
  }
}

}  // namespace
}  // namespace qb::qbcobc::e2e
