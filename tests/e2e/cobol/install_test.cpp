// make install's layout, and a COBOL run against the installed library: it finds its
// message catalogue beside itself.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "e2e_model.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using InstallTest = CobolTest;

TEST_F(InstallTest, InstalledLibraryRecordsAndFindsItsCatalogue) {
  std::string prefix = box().path("prefix");
  Launch install;
  install.program = cmake_command();
  install.arguments = {"--install", binary_dir(), "--prefix", prefix};
  install.cwd = box().dir();
  install.preload = false;
  Finished installed = run(install);
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  // A failed install stops the test above, but a file missing from the layout does not: the loop
  // goes on, so one run names every missing file.
  for (const char* file :
       {"lib/libquilbrane.so", "lib/qbrn.cat", "share/quilbrane/copybook/QBBLOCK.cpy",
        "share/quilbrane/copybook/QBBUFFER.cpy", "share/quilbrane/copybook/QBENTRY.cpy",
        "share/quilbrane/copybook/QBCOUNT.cpy", "share/quilbrane/copybook/QBBIT.cpy",
        "share/quilbrane/copybook/QBTRACE.cpy", "share/doc/quilbrane/README.md",
        "share/doc/quilbrane/examples/quilbrane.ini",
        "share/doc/quilbrane/examples/ledger/LEDGER.cob"}) {
    EXPECT_TRUE(exists(prefix + "/" + file)) << file;
  }

  // A message that comes from the catalogue: its text, not the fallback "MISSING".
  Launch missing_ini = driver(box(), "a1", box().path("absent.ini"));
  // Both driver runs load the copy under prefix, so the message text has to come from the
  // catalogue installed beside it in lib.
  missing_ini.library = prefix + "/lib/libquilbrane.so";
  Finished f = run(missing_ini);
  // The recorded run below is expected to end with 3 as well, so the status alone does not tell
  // the two apart; the first output line does.
  EXPECT_EQ(f.exit_status, 3);
  ASSERT_FALSE(f.out_lines().empty());
  EXPECT_EQ(f.out_lines()[0], catalogue_text(1, 18));

  std::string results = box().path("installed.qbr");
  Launch recorded = driver(box(), "a1b1", box().write_ini("qb.ini", {"RESULT " + results}));
  recorded.library = prefix + "/lib/libquilbrane.so";
  ASSERT_EQ(run(recorded).exit_status, 3);
  std::vector<uint8_t> file = read_bytes(results);
  ASSERT_EQ(check_header_clock(file), "");
  // The model simulates the same operations, a1b1, that the driver was given, so the two strings
  // must change together. The ini file has no ACCUMULATE, hence accumulate is false.
  ResultsModel model(/*accumulate=*/false);
  model.end_run(simulate_driver(box().bin(), "a1b1").programs);
  EXPECT_EQ(compare_results(file, model.bytes("", "")), "");
}

}  // namespace
}  // namespace qb::e2e
