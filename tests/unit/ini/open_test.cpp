// Opening and closing contexts, the call interface's request handling, and input that
// must not hurt the reader: missing, binary, huge and odd files, and bad handles.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ini_support.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::ini::test {
namespace {

// The tests write small ini files into the fixture's directory, open them through its helper or
// through a hand-built request, and compare status, handle and text with fixed values. The shared
// state is handle_: open() sets it and the reading helpers send it, so a test that sends function
// 1 itself must copy the returned handle there before it reads. A read with line(section, true)
// begins at a section's first line, and line(section, false) goes on from the line read before.
// The parameterized classes run one body over a table of file kinds, system types or handles.
class Open : public IniTest {};

TEST_F(Open, MissingFilesAreSkippedAndTheRestNumberedFromOne) {
  std::string present = write_file("here.ini", "[S]\nx\n");
  ASSERT_EQ(open({(dir_ / "absent.ini").string(), present}), 0);
  EXPECT_NE(handle_, 0u);
  LineResult l = line("S", true);
  EXPECT_EQ(l.text, "x");
  // The file is second in the list but first to open, so its number is 1.
  EXPECT_EQ(l.file_number, 1);
}

TEST_F(Open, NothingToOpenGivesStatusOneAndNoHandle) {
  EXPECT_EQ(open({(dir_ / "absent.ini").string()}), 1);
  EXPECT_EQ(handle_, 0u);
  EXPECT_EQ(open({}), 1) << "INI-FILE-NUMBER 0";
  EXPECT_EQ(handle_, 0u);
  EXPECT_EQ(open({dir_.string()}), 1) << "a directory";
  EXPECT_EQ(handle_, 0u);
}

// Only regular files are ini files: a FIFO, a device or a directory is skipped at once as a
// file that cannot be opened, for reading and as the update file (an alarm ends the test
// process should an open ever wait again).
class NotAFile : public IniTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Gives the path for a kind, creating the FIFO or directory under dir_ first; a device name
  // passes through unchanged. The check is EXPECT because ASSERT needs a function that returns
  // void.
  std::string make(const std::string& kind) {
    if (kind == "fifo") {
      EXPECT_EQ(mkfifo((dir_ / "ini.fifo").c_str(), 0600), 0);
      return (dir_ / "ini.fifo").string();
    }
    if (kind == "directory") {
      std::filesystem::create_directory(dir_ / "ini.d");
      return (dir_ / "ini.d").string();
    }
    return kind;  // a device
  }
};

TEST_P(NotAFile, IsSkippedForReadingAndRefusedForUpdate) {
  const std::string odd = make(GetParam());
  const std::string good = write_file("good.ini", "[S]\nfrom the file\n");
  alarm(20);
  EXPECT_EQ(open({odd}), 1);
  EXPECT_EQ(handle_, 0u);
  ASSERT_EQ(open({odd, good}), 0);
  LineResult l = line("S", true);
  EXPECT_EQ(l.text, "from the file");
  EXPECT_EQ(l.file_number, 1) << "the odd name is not counted";
  EXPECT_EQ(close(), 0);
  // A readable name comes first, yet the whole call fails: the odd name is refused here, where a
  // plain read would skip it.
  EXPECT_EQ(open({good, odd}, 2), 1) << "as the update file";
  EXPECT_EQ(handle_, 0u);
  // Cancels the pending signal, which would otherwise strike a later test in the same process.
  alarm(0);
  // Zero shows that the refused open left good.ini closed too.
  EXPECT_EQ(rt::open_file_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile,
                         ::testing::Values("fifo", "directory", "/dev/null", "/dev/zero"),
                         [](const auto& info) {
                           // Being a std::string, n is compared by text and not by pointer. The
                           // device paths need replacing because a test name may not contain a
                           // slash.
                           std::string n = info.param;
                           return n == "/dev/null" ? "DevNull" : n == "/dev/zero" ? "DevZero" : n;
                         });

TEST_F(Open, NamesAreTakenAtTheGivenLengthAndMayBeQuoted) {
  std::string path = write_file("dir with blank/q.ini", "[S]\nquoted\n");
  // The directory name contains blanks, and the quotes keep the path in one piece.
  std::string names = name_list({"\"" + path + "\""}, 200);
  IniRequest r;
  r.function = 1;
  r.file_number = 1;
  // Must agree with the item width of 200 given to name_list.
  r.text_length = 200;
  IniRequest out = call_qzini(r, nullptr, names.data(), nullptr);
  ASSERT_EQ(out.status, 0);
  handle_ = out.handle;
  EXPECT_EQ(line("S", true).text, "quoted");
}

// The file exists only under cobdir, so opening it by its bare name succeeds only through the
// COBDIR lookup.
TEST_F(Open, BareNameIsLookedForInCobdir) {
  write_file("cobdir/bare.ini", "[S]\nfrom cobdir\n");
  setenv("COBDIR", (dir_ / "cobdir").c_str(), 1);
  ASSERT_EQ(open({"bare.ini"}), 0);
  EXPECT_EQ(line("S", true).text, "from cobdir");
  close();
  EXPECT_EQ(open({"./bare.ini"}), 1) << "a name with a directory is not looked for in COBDIR";
  unsetenv("COBDIR");
}

TEST_F(Open, EnvironmentVariablesInNamesAreExpanded) {
  write_file("sub/e.ini", "[S]\nexpanded\n");
  setenv("QZINI_TEST_DIR", dir_.c_str(), 1);
  ASSERT_EQ(open({"$QZINI_TEST_DIR/sub/e.ini"}), 0);
  EXPECT_EQ(line("S", true).text, "expanded");
  unsetenv("QZINI_TEST_DIR");
}

// One row gives the system type to report and the two files expected, in reading order. Type 2,
// for instance, reads qz.ini and then qzuser.ini, both from COBDIR.
struct DefaultListCase {
  uint8_t system_type;
  const char* first;   // relative to COBDIR
  const char* second;  // relative to HOME on UNIX-like systems, else COBDIR
  bool second_in_home;
};

class DefaultList : public IniTest, public ::testing::WithParamInterface<DefaultListCase> {};

TEST_P(DefaultList, ByteTwoFiftyFiveSelectsTheSystemsDefaultFiles) {
  const DefaultListCase& c = GetParam();
  write_file(std::string("cobdir/") + c.first, "[S]\nfirst\n");
  write_file(std::string(c.second_in_home ? "home/" : "cobdir/") + c.second, "[S]\nsecond\n");
  setenv("COBDIR", (dir_ / "cobdir").c_str(), 1);
  setenv("HOME", (dir_ / "home").c_str(), 1);
  // Replaces the system query with one that sets only byte 2 of the block. The type is captured by
  // value, and the nonzero 7 makes its way into the return code visible while the open itself
  // still succeeds.
  rt::services().os_info = [type = c.system_type](uint8_t* block) {
    block[2] = type;
    return rt::Status{7};
  };
  // A single item of byte 255 and blanks stands where a file name would, so file_number stays 1
  // although two files are opened.
  std::string item = "\xff ";
  item.resize(265, ' ');
  IniRequest r;
  r.function = 1;
  r.file_number = 1;
  r.text_length = 265;
  int32_t rc = -1;
  IniRequest out = call_qzini(r, nullptr, item.data(), nullptr, &rc);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(rc, 7) << "the system query's status is the return code";
  handle_ = out.handle;
  EXPECT_EQ(all_lines("S"),
            (std::vector<std::pair<std::string, int>>{{"first", 1}, {"second", 2}}));
  unsetenv("COBDIR");
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DefaultList,
    ::testing::Values(DefaultListCase{128, "etc/qzcobolrc", ".qzcobolrc", true},
                      DefaultListCase{129, "etc/qzcobolrc", ".qzcobolrc", true},
                      DefaultListCase{2, "qz.ini", "qzuser.ini", false}));

TEST_F(Open, ReturnCodeIsZeroWithGivenNames) {
  IniRequest r;
  r.function = 1;
  r.file_number = 1;
  r.text_length = 265;
  std::string names = name_list({write_file("t.ini", "[S]\n")});
  // Starting at -1 means a zero can only have been written by the call.
  int32_t rc = -1;
  IniRequest out = call_qzini(r, nullptr, names.data(), nullptr, &rc);
  handle_ = out.handle;
  EXPECT_EQ(rc, 0);
}

TEST_F(Open, CloseReleasesTheContextAndItsHandleIsThenRefused) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\nx\n")}), 0);
  // Kept and put back after close(), so that both later calls surely send the closed value,
  // whatever close() leaves in handle_.
  uint32_t old = handle_;
  EXPECT_EQ(close(), 0);
  handle_ = old;
  EXPECT_EQ(line("S", true).status, 1) << "a closed handle";
  EXPECT_EQ(close(), 1);
}

struct BadHandleCase {
  uint16_t function;
  uint32_t handle;
  uint16_t status;
};

class BadHandle : public IniTest, public ::testing::WithParamInterface<BadHandleCase> {};

TEST_P(BadHandle, IsRefusedWithoutTouchingMemory) {
  IniRequest r;
  r.function = GetParam().function;
  r.handle = GetParam().handle;
  r.tag_length = 1;
  r.text_length = 8;
  char tag[8] = "S";
  char item[8] = {};
  IniRequest out = call_qzini(r, tag, item, item);
  EXPECT_EQ(out.status, GetParam().status);
  // A refused request must hand the handle back unchanged.
  EXPECT_EQ(out.handle, GetParam().handle);
}

// Functions 0 and 40 expect status 0 with handles that make the others give 1, so there the
// function code decides the result.
INSTANTIATE_TEST_SUITE_P(
    Handles, BadHandle,
    ::testing::Values(BadHandleCase{10, 0, 1}, BadHandleCase{3, 0, 1}, BadHandleCase{32, 0, 1},
                      BadHandleCase{10, 0xDEADBEE0, 1}, BadHandleCase{3, 0x12345678, 1},
                      BadHandleCase{31, 0xFFFFFFFF, 1}, BadHandleCase{20, 4, 1},
                      BadHandleCase{21, 0xDEADBEE0, 1}, BadHandleCase{0, 0, 0},
                      BadHandleCase{40, 0xDEADBEE0, 0}));

TEST_F(Open, UnlistedCodesDoNothingOnAValidContext) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\na\nb\n")}), 0);
  EXPECT_EQ(line("S", true).text, "a");
  for (uint16_t function : {0, 4, 5, 9, 17, 18, 19, 26, 29, 32, 33, 65535}) {
    IniRequest r = base();
    r.function = function;
    r.list_count = 77;
    r.text_length = 5;
    char item[8] = "zzzzzzz";
    // The same buffer serves as all three parameters, so a write through any of them would alter
    // the z's.
    IniRequest out = call_qzini(r, item, item, item);
    EXPECT_EQ(out.status, 0) << function;
    EXPECT_EQ(out.list_count, 77u) << function;
    EXPECT_EQ(out.text_length, 5) << function;
    EXPECT_EQ(std::string(item), "zzzzzzz") << function;
  }
  EXPECT_EQ(line("S", false).text, "b") << "the reading position is undisturbed";
}

TEST_F(Open, ExactlyTheRequestLengthIsReadAndWrittenBack) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\n")}), 0);
  IniRequest r = base();
  r.function = 30;
  r.tag_length = 4;
  std::vector<uint8_t> area = r.encode();
  // Only the added bytes, 27 to 39, become 0xAB; they are the guard behind the 27-byte record.
  area.resize(40, 0xAB);
  char tag[4];
  void* parameters[4] = {area.data(), tag, nullptr, nullptr};
  ASSERT_EQ(rt::call_program("qzini", std::span<void* const>(parameters, 4)), rt::OK);
  EXPECT_EQ(IniRequest::decode(area.data()).status, 0);
  // The field goes in as the buffer size, 4, and comes back as the length of the name "S", 1.
  EXPECT_EQ(IniRequest::decode(area.data()).tag_length, 1);
  for (size_t i = 27; i < 40; ++i) EXPECT_EQ(area[i], 0xAB) << i;

  // A shorter record: only its bytes come back (short-request tests cover every length).
  std::vector<uint8_t> shorter = r.encode();
  // A length of 8 covers bytes 0 to 7, which end with the handle at offset 4. The 0x5555 at offset
  // 22 lies beyond it and must survive.
  store_native16(Bytes(shorter), 0, 8);
  store_native16(Bytes(shorter), 22, 0x5555);
  parameters[0] = shorter.data();
  ASSERT_EQ(rt::call_program("qzini", std::span<void* const>(parameters, 4)), rt::OK);
  EXPECT_EQ(load_native16(ConstBytes(shorter), 22), 0x5555);
  EXPECT_EQ(IniRequest::decode(shorter.data()).handle, handle_);
}

TEST_F(Open, RequestFieldsAreNativeOrder) {
  ASSERT_EQ(open({write_file("t.ini", "[Sect]\n")}), 0);
  // The record is laid out by hand, without encode(), so the offsets and byte order are checked
  // independently of that helper.
  std::vector<uint8_t> area(27, 0);
  area[0] = 27;  // length 27, low byte first
  area[2] = 30;  // function 30
  store_native32(Bytes(area), 4, handle_);
  area[16] = 10;  // tag size 10
  char tag[10];
  void* parameters[4] = {area.data(), tag, nullptr, nullptr};
  ASSERT_EQ(rt::call_program("qzini", std::span<void* const>(parameters, 4)), rt::OK);
  // "Sect" has 4 characters, so 10 becomes 4 in the low byte and 0 in the high one; the opposite
  // order would swap them.
  EXPECT_EQ(area[16], 4);
  EXPECT_EQ(area[17], 0);
  EXPECT_EQ(area[22], 0);
  EXPECT_EQ(area[23], 0);
  EXPECT_EQ(std::string(tag, 4), "SECT");
}

TEST_F(Open, IdentificationMarkIsInTheProgramFile) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(image.find("\r\n@(#)VrnQZI 1.3.02nrV>\r\n"), std::string::npos);
}

// ---- Input that must not hurt the reader --------------------------------------------

TEST_F(Open, BinaryFileGivesDefinedAnswers) {
  std::string content;
  // The fixed start value gives the same bytes on every run, and unsigned arithmetic wraps without
  // undefined behaviour.
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    char c = static_cast<char>(x >> 16);
    content.push_back(c == 26 ? 'x' : c);  // keep going past where a byte 26 would stop
  }
  // The leading line feed ends the random text, so [Real] is sure to begin a line.
  content += "\n[Real]\nk=v\n";
  ASSERT_EQ(open({write_file("bin.ini", content)}), 0);
  EXPECT_EQ(value("Real", "k").text, "v");
  std::vector<std::string> names = section_names();
  EXPECT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "REAL");
  for (const std::string& n : names) {
    EXPECT_LE(n.size(), 255u);
    // The result is ignored; the point is that reading every section comes to an end.
    all_lines(n);
  }
}

TEST_F(Open, OneMegabyteLineIsCut) {
  std::string huge(1 << 20, 'k');
  ASSERT_EQ(open({write_file("huge.ini", "[S]\n" + huge + "=v\nafter=1\n[" + huge + "]\nx\n")}), 0);
  // Room for 2000 bytes shows that the cut at 256 is the reader's own limit and not the buffer's.
  LineResult first = line("S", true, 2000);
  EXPECT_EQ(first.text, std::string(256, 'k'));
  // The rest of the long line is dropped, not returned as further lines.
  EXPECT_EQ(line("S", false).text, "after=1");
  EXPECT_EQ(value("S", "after").text, "1");
  std::vector<std::string> names = section_names();
  ASSERT_EQ(names.size(), 2u);
  // A section name is cut at 255, one less than a line, and comes back in upper case.
  EXPECT_EQ(names[1], std::string(255, 'K'));
}

TEST_F(Open, HundredThousandSections) {
  std::string content;
  for (int i = 0; i < 100000; ++i)
    content += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  ASSERT_EQ(open({write_file("many.ini", content)}), 0);
  EXPECT_EQ(value("s0", "k").text, "0");
  EXPECT_EQ(value("s99999", "k").text, "99999");
  EXPECT_EQ(value("s100000", "k").status, 1);
  std::vector<std::string> names = section_names();
  ASSERT_EQ(names.size(), 100000u);
  // Names keep file order, so index 54321 holds [s54321].
  EXPECT_EQ(names[54321], "S54321");
}

TEST_F(Open, EmptyFileOpensWithNothingInIt) {
  ASSERT_EQ(open({write_file("empty.ini", "")}), 0);
  EXPECT_EQ(line("S", true).status, 1);
  // Continuing when no section was found gives 2, distinct from the 1 of a failed first read.
  EXPECT_EQ(line("S", false).status, 2);
  EXPECT_EQ(value("S", "k").status, 1);
  EXPECT_TRUE(section_names().empty());
  IniRequest r = base();
  r.function = 30;
  r.tag_length = 4;
  char tag[4];
  EXPECT_EQ(call_qzini(r, tag, nullptr, nullptr).status, 1);
}

// Peak resident memory in kilobytes since the last reset_peak().
long peak_kilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    // The number follows its label as the next word; if the label never appears, the result is -1.
    if (word == "VmHWM:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}
// Writing 5 to clear_refs resets the kernel's peak mark for this process; the result is false if
// the file cannot be opened.
bool reset_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST_F(Open, TextIsNeverHeldInMemory) {
  // 40 MB of text in 2,000 sections: the indexes stay near 100 KB.
  std::string path = (dir_ / "big.ini").string();
  {
    std::ofstream out(path, std::ios::binary);
    std::string body;
    // 100 lines of 200 bytes make 20,000 bytes a section, and 2,000 sections make 40 MB.
    for (int i = 0; i < 100; ++i) body += std::string(199, 'x') + "\n";
    for (int i = 0; i < 2000; ++i) out << "[s" << i << "]\nk=" << i << "\n" << body;
  }
  // Done after the file is written, so that the memory used for writing it does not count.
  if (!reset_peak()) GTEST_SKIP() << "peak memory cannot be reset here";
  long before = peak_kilobytes();
  ASSERT_EQ(open({path}), 0);
  // The key is in the last section, so finding it takes the reader past all the text before the
  // peak is measured.
  EXPECT_EQ(value("s1999", "k").text, "1999");
  long growth = peak_kilobytes() - before;
  // The limit is 4,096 KB, about a tenth of the file, so holding the whole text would exceed it.
  EXPECT_LT(growth, 4 * 1024) << "kilobytes for a 40 MB file";
}

}  // namespace
}  // namespace qb::ini::test
