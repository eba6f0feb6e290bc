// The ini reader's default files on Windows, chosen by the real system information (not a
// replaced one): $COBDIR/qz.ini, then $COBDIR/qzuser.ini.
#include <gtest/gtest.h>

#include <string>

#include "unit/ini/ini_support.h"

namespace qb::ini::test {
namespace {

class WindowsDefaults : public IniTest {};

TEST_F(WindowsDefaults, TheSystemTypeSelectsTheWindowsDefaultFiles) {
  write_file("cobdir/qz.ini", "[S]\r\nfirst\r\n");
  write_file("cobdir/qzuser.ini", "[S]\r\nsecond\r\n");
  write_file("cobdir/etc/qzcobolrc", "[S]\r\nunix\r\n");
  write_file("home/.qzcobolrc", "[S]\r\nunix home\r\n");
  setenv("COBDIR", (dir_ / "cobdir").string().c_str(), 1);
  setenv("HOME", (dir_ / "home").string().c_str(), 1);
  std::string item = "\xff ";
  item.resize(265, ' ');
  IniRequest r;
  r.function = 1;
  r.file_number = 1;
  r.text_length = 265;
  int32_t rc = -1;
  IniRequest out = call_qzini(r, nullptr, item.data(), nullptr, &rc);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(rc, 0);
  handle_ = out.handle;
  EXPECT_EQ(all_lines("S"),
            (std::vector<std::pair<std::string, int>>{{"first", 1}, {"second", 2}}));
  unsetenv("COBDIR");
}

}  // namespace
}  // namespace qb::ini::test
