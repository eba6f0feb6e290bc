// The configuration reader when the ini reader cannot be called: this program never
// defines "qzini", so every call of it fails.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/config_record.h"
#include "config/gntcfg.h"
#include "config_support.h"
#include "runtime/services.h"

namespace qb::config {
namespace {

using testing::catalogue_text;
using testing::ConfigTest;
using testing::records_equal;

TEST_F(ConfigTest, IniReaderNotCallableShowsMessage52AloneAndKeepsRecording) {
  rt::define_program(program_definition());
  std::string ini = write_file("quilbrane.ini", "[QUILBRANE]\nDEBUG ON\n");
  setenv("QUILBRANE", ini.c_str(), 1);
  ConfigRecord record = initial_config_record();
  store_text(record, CFG_RESULT, "./run-??");
  const ConfigRecord before = record;

  void* parameters[] = {record.data()};
  ASSERT_EQ(rt::call_program("gntcfg", parameters), rt::OK);
  rt::cancel_program("gntcfg");

  EXPECT_TRUE(records_equal(before, record));
  // The console shows each message without its trailing blanks.
  auto shown = [](std::string text) { return text.erase(text.find_last_not_of(' ') + 1); };
  EXPECT_EQ(console,
            (std::vector<std::string>{shown(catalogue_text(18)), shown(catalogue_text(52))}));
}

}  // namespace
}  // namespace qb::config
