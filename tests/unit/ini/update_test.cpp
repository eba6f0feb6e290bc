// Updates and write-back through QZINI: opening for update, the update functions 15, 16,
// 21 and 25, the file written back at close, files held by another process, and failing
// steps of the replacement.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "ini_support.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::ini::test {
namespace {

// Wraps the update functions 15, 16, 21 and 25 as methods that build a request, make the call and
// return its status. They are public because the change functions of the cases work on an Update
// from outside the class.
class Update : public IniTest {
 protected:
  // Sets only the length of the tag. The caller passes the text itself to call_qzini as a separate
  // area, so both must come from the same string.
  IniRequest request(uint16_t function, const std::string& tag) {
    IniRequest r = base();
    r.function = function;
    r.tag_length = static_cast<uint16_t>(tag.size());
    return r;
  }

 public:
  // The strings are taken by value, which gives the call writable areas of its own. The value goes
  // out with its trailing blanks counted ("new  " has length 5), yet the cases expect them gone
  // from the file, and an all-blank value removes the key.
  uint16_t set_key(std::string tag, std::string key, std::string value) {
    IniRequest r = request(21, tag);
    r.key_length = static_cast<uint16_t>(key.size());
    r.text_length = static_cast<uint16_t>(value.size());
    return call_qzini(r, tag.data(), key.data(), value.data()).status;
  }

  // Functions 15 and 16: the lines, each blank-padded to width.
  uint16_t body(uint16_t function, std::string tag, const std::vector<std::string>& lines,
                uint16_t width = 12) {
    IniRequest r = request(function, tag);
    r.list_count = static_cast<uint32_t>(lines.size());
    // One width serves all the lines and no line carries a length of its own, so trailing blanks
    // cannot be told from padding: "n1  " is expected in the file as "n1".
    r.text_length = width;
    std::string array = name_list(lines, width);
    return call_qzini(r, tag.data(), array.data(), nullptr).status;
  }

  // Function 25: keys and values, each entry a length prefix and its padded text.
  uint16_t set_keys(std::string tag, const std::vector<std::string>& keys,
                    const std::vector<std::string>& values) {
    IniRequest r = request(25, tag);
    // The single count covers both arrays, so values needs as many entries as keys.
    r.list_count = static_cast<uint32_t>(keys.size());
    // Counts the text alone. With the 2-byte prefix an entry takes 10 bytes, in the key array and
    // in the value array alike.
    r.key_length = 8;
    r.text_length = 8;
    std::string key_array = entries(keys, 8);
    std::string value_array = entries(values, 8);
    return call_qzini(r, tag.data(), key_array.data(), value_array.data()).status;
  }

  // The prefix keeps the real length of a padded text: "20 " at width 8 becomes length 3 and eight
  // characters, which is why its blank reaches the file while function 21 drops trailing blanks.
  static std::string entries(const std::vector<std::string>& texts, uint16_t width) {
    std::string a;
    for (const std::string& t : texts) {
      uint8_t length[2];
      store_native16(Bytes(length, 2), 0, static_cast<uint16_t>(t.size()));
      // The count of 2 is needed because a length below 256 has a zero byte, at which an append of
      // a C string would stop.
      a.append(reinterpret_cast<char*>(length), 2);
      std::string field = t;
      // Pads a short text but also cuts a long one, while the prefix still tells the full length.
      // Texts must therefore be no longer than width.
      field.resize(width, ' ');
      a += field;
    }
    return a;
  }

  // Gives only the path and creates nothing, so a test can open a file that does not exist yet.
  std::string target() const { return (dir_ / "target.ini").string(); }
};

struct UpdateCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: the file does not exist
  // Runs between the open for update and the close, on the fixture's context.
  std::function<void(Update&)> changes;
  // Compared byte for byte, so it matters whether a line ends in LF or CR LF.
  std::string after;
};

class WriteBack : public Update, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(WriteBack, FileHoldsExactlyTheMergedText) {
  const UpdateCase& c = GetParam();
  // Without earlier content nothing is written here, and the open with function 2 has to create
  // the file.
  if (c.before) write_file("target.ini", *c.before);
  ASSERT_EQ(open({target()}, 2), 0);
  c.changes(*this);
  // The changes reach the file at the close, so the content can be checked only after it.
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(target()), c.after);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "target.$$$")) << "the temporary file is gone";
}

// A blank line is expected after a section whose last line was changed or added: x=10 ends A and
// gets one, while B, unchanged, is copied without. In changed_key_keeps_its_written_name the line
// last=2 still follows the change, so none is added. In the copy piece cases "pad=" and 4092
// letters make 4096 bytes, so the CR LF of that line falls just behind them.
INSTANTIATE_TEST_SUITE_P(
    Updates, WriteBack,
    ::testing::Values(
        UpdateCase{"new_file_with_one_key", std::nullopt,
                   [](Update& u) { EXPECT_EQ(u.set_key("S", "A", "1"), 0); }, "[S]\r\nA=1\r\n\r\n"},
        UpdateCase{"changed_key_keeps_its_written_name",
                   "[S]\r\nfirst=1\r\n  MyKey=old ; note\r\nlast=2\r\n",
                   [](Update& u) { u.set_key("s", "mykey", "new  "); },
                   "[S]\r\nfirst=1\r\nMyKey=new\r\nlast=2\r\n"},
        UpdateCase{"blank_value_removes_the_key", "[S]\r\na=1\r\nb=2\r\nc=3\r\n",
                   [](Update& u) { u.set_key("S", "b", "   "); }, "[S]\r\na=1\r\nc=3\r\n"},
        UpdateCase{"new_key_goes_before_the_blank_line_ending_its_section",
                   "[S]\r\na=1\r\n\r\n[T]\r\nt=1\r\n",
                   [](Update& u) { u.set_key("S", "new", "v"); },
                   "[S]\r\na=1\r\nnew=v\r\n\r\n[T]\r\nt=1\r\n"},
        UpdateCase{"same_key_set_twice_gives_one_line", "[S]\r\n",
                   [](Update& u) {
                     u.set_key("N", "k", "1");
                     // Keys are compared without regard to case, so this replaces the value set
                     // before, and the name stays as first given: the result is k=2.
                     u.set_key("N", "K", "2");
                     // S is changed after N but comes first in the result, since it already stands
                     // in the file and new sections go to the end.
                     u.set_key("S", "x", "1");
                     u.set_key("S", "x", "2");
                   },
                   "[S]\r\nx=2\r\n\r\n[N]\r\nk=2\r\n\r\n"},
        UpdateCase{"replaced_body", "; top\r\n[S]\r\nold1\r\n; old comment\r\nold2\r\n[T]\r\nt\r\n",
                   [](Update& u) {
                     // The empty entry becomes a blank line inside the body. The old lines go
                     // together with the comment between them, while the text before the section
                     // line stays.
                     EXPECT_EQ(u.body(15, "S", {"n1  ", "", "n2"}), 0);
                   },
                   "; top\r\n[S]\r\nn1\r\n\r\nn2\r\n\r\n[T]\r\nt\r\n"},
        UpdateCase{"replaced_body_of_a_new_section", "[S]\r\na\r\n",
                   [](Update& u) { u.body(15, "New", {"x"}); },
                   "[S]\r\na\r\n\r\n[New]\r\nx\r\n\r\n"},
        UpdateCase{"appended_twice_in_call_order", "[S]\r\na\r\n; c\r\n[T]\r\n",
                   [](Update& u) {
                     EXPECT_EQ(u.body(16, "S", {"x"}), 0);
                     u.body(16, "S", {"y"});
                   },
                   "[S]\r\na\r\n; c\r\nx\r\ny\r\n\r\n[T]\r\n"},
        UpdateCase{"appended_twice_with_another_change_between", "[S]\r\na\r\n[T]\r\n",
                   [](Update& u) {
                     u.body(16, "S", {"x"});
                     u.set_key("T", "k", "v");
                     // Must land behind x in S, although the latest change was made to T.
                     u.body(16, "S", {"y"});
                   },
                   "[S]\r\na\r\nx\r\ny\r\n\r\n[T]\r\nk=v\r\n\r\n"},
        UpdateCase{"key_array_into_a_new_section_keeps_repeated_keys", "[S]\r\na=1\r\n",
                   [](Update& u) {
                     // In a new section both entries are written as given, k=1 and k=2. In a
                     // section that already exists a repeated key ends up as one line.
                     EXPECT_EQ(u.set_keys("New", {"k", "k"}, {"1", "2"}), 0);
                   },
                   "[S]\r\na=1\r\n\r\n[New]\r\nk=1\r\nk=2\r\n\r\n"},
        UpdateCase{"key_array_changes_adds_and_removes", "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n",
                   [](Update& u) {
                     // One call does three things: b takes a new value with its trailing blank, d
                     // is added before the blank line that ends the section, and the empty value
                     // removes c.
                     u.set_keys("S", {"b", "d", "c"}, {"20 ", "40", ""});
                   },
                   "[S]\r\na=1\r\nb=20 \r\nd=40\r\n\r\n"},
        UpdateCase{"empty_key_array_leaves_the_next_sections_keys_alone", "[S]\r\n",
                   [](Update& u) {
                     u.set_keys("S", {}, {});
                     // Creates E with no lines under it. The key set next must go to F and must
                     // not be taken for one of E's.
                     u.set_keys("E", {}, {});
                     u.set_key("F", "k", "v");
                   },
                   "[S]\r\n\r\n[E]\r\n\r\n[F]\r\nk=v\r\n\r\n"},
        UpdateCase{"key_array_into_a_section_without_keys", "[S]\r\nplain\r\n",
                   [](Update& u) {
                     // x comes twice: its second value replaces the first in place, which gives
                     // x=3 before y=2.
                     u.set_keys("S", {"x", "y", "x"}, {"1", "2", "3"});
                   },
                   "[S]\r\nplain\r\nx=3\r\ny=2\r\n\r\n"},
        UpdateCase{"no_change_keeps_the_content_up_to_byte_26",
                   "; comment\n[S]\nodd  line \\;\n\nk=v\n\x1atrailing junk", [](Update&) {},
                   "; comment\n[S]\nodd  line \\;\n\nk=v\n"},
        UpdateCase{"no_final_line_break_before_a_new_section", "[S]\r\na=1",
                   [](Update& u) { u.set_key("T", "k", "v"); }, "[S]\r\na=1\r\n[T]\r\nk=v\r\n\r\n"},
        UpdateCase{"no_final_line_break_before_a_new_key", "[S]\r\na=1",
                   [](Update& u) { u.set_key("S", "b", "2"); }, "[S]\r\na=1\r\nb=2\r\n\r\n"},
        UpdateCase{"no_final_line_break_before_appended_lines", "[S]\r\na=1",
                   [](Update& u) {
                     // The file ends without a line break, so one has to be added before x, and no
                     // second one when y follows.
                     u.body(16, "S", {"x"});
                     u.body(16, "S", {"y"});
                   },
                   "[S]\r\na=1\r\nx\r\ny\r\n\r\n"},
        // The body text copied before the change ends in a piece of exactly CR LF that
        // closes a long line, not a blank line: nothing of that line may be overwritten.
        UpdateCase{"line_break_at_a_copy_piece_boundary_is_not_a_blank_line",
                   "[S]\r\npad=" + std::string(4092, 'p') + "\r\n",
                   [](Update& u) { u.set_key("S", "new", "v"); },
                   "[S]\r\npad=" + std::string(4092, 'p') + "\r\nnew=v\r\n\r\n"},
        UpdateCase{"changed_key_after_a_copy_piece_boundary",
                   "[S]\r\npad=" + std::string(4092, 'p') + "\r\nk=old\r\n",
                   [](Update& u) { u.set_key("S", "k", "new"); },
                   "[S]\r\npad=" + std::string(4092, 'p') + "\r\nk=new\r\n\r\n"},
        UpdateCase{"line_feed_only_blank_line_also_ends_a_section", "[S]\na=1\n\n[T]\nt=1\n",
                   [](Update& u) { u.set_key("S", "new", "v"); },
                   "[S]\na=1\nnew=v\r\n\r\n[T]\nt=1\n"},
        UpdateCase{"sections_after_a_change_are_copied",
                   "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n",
                   [](Update& u) {
                     u.set_key("A", "x", "10");
                     u.set_key("C", "z", "30");
                   },
                   "[A]\r\nx=10\r\n\r\n[B]\r\ny=2\r\n[C]\r\nz=30\r\n\r\n"},
        UpdateCase{"new_section_uses_the_files_tag_characters",
                   "TAG-INDICATOR: < >\r\n<A>\r\nx=1\r\n",
                   [](Update& u) { u.set_key("B", "k", "v"); },
                   "TAG-INDICATOR: < >\r\n<A>\r\nx=1\r\n\r\n<B>\r\nk=v\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Update, LookupsSeeTheFileAsOpened) {
  write_file("target.ini", "[S]\r\nk=old\r\n");
  ASSERT_EQ(open({target()}, 2), 0);
  set_key("S", "k", "new");
  set_key("S", "added", "1");
  set_key("Created", "c", "1");
  // Changes wait for the close. Until then look-ups return the old value and find neither the
  // added key nor the created section.
  EXPECT_EQ(value("S", "k").text, "old");
  EXPECT_EQ(value("S", "added").status, 1);
  EXPECT_EQ(line("Created", true).status, 1);
  EXPECT_EQ(section_names(), (std::vector<std::string>{"S"}));
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(target()), "[S]\r\nk=new\r\nadded=1\r\n\r\n[Created]\r\nc=1\r\n\r\n");
}

// Sections created by updates are found again by later updates (one section each, keys
// gathered under it) but never by look-ups, however many are created.
TEST_F(Update, ManyCreatedSectionsAreFoundByUpdatesOnly) {
  write_file("target.ini", "[S]\r\nk=old\r\n");
  ASSERT_EQ(open({target()}, 2), 0);
  constexpr int kCreated = 600;
  // Creates the sections in ascending order, which is also the order expected in the file.
  for (int i = 0; i < kCreated; ++i) set_key("N" + std::to_string(i), "a", std::to_string(i));
  // Goes backwards and writes the names with a small n, so each section has to be found by its
  // name regardless of case, not by being the latest one.
  for (int i = kCreated - 1; i >= 0; --i) set_key("n" + std::to_string(i), "b", "x");
  EXPECT_EQ(value("N7", "a").status, 1);
  EXPECT_EQ(value("S", "k").text, "old");
  EXPECT_EQ(close(), 0);
  // S is unchanged but is followed by a blank line, which sets it off from the first new section.
  std::string expected = "[S]\r\nk=old\r\n\r\n";
  for (int i = 0; i < kCreated; ++i)
    expected += "[N" + std::to_string(i) + "]\r\na=" + std::to_string(i) + "\r\nb=x\r\n\r\n";
  EXPECT_EQ(read_file(target()), expected);
}

TEST_F(Update, UpdateFileIsTheLastOfSeveral) {
  std::string other = write_file("other.ini", "[S]\r\nfrom=other\r\n");
  write_file("target.ini", "[S]\r\nfrom=target\r\n");
  // The order counts: look-ups take the first file that has the key, while updates go to the last
  // file of the list.
  ASSERT_EQ(open({other, target()}, 2), 0);
  EXPECT_EQ(value("S", "from").text, "other");
  set_key("S", "from", "changed");
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(other), "[S]\r\nfrom=other\r\n");
  // The changed line ended the section's body: a blank line closes it.
  EXPECT_EQ(read_file(target()), "[S]\r\nfrom=changed\r\n\r\n");
}

TEST_F(Update, DefaultListUpdatesTheSecondFileAndCreatesIt) {
  write_file("cobdir/etc/qzcobolrc", "[S]\r\nk=system\r\n");
  // Only the directory is made. The file .qzcobolrc in it is left for the open to create.
  std::filesystem::create_directories(dir_ / "home");
  setenv("COBDIR", (dir_ / "cobdir").c_str(), 1);
  setenv("HOME", (dir_ / "home").c_str(), 1);
  rt::services().os_info = [](uint8_t* block) {
    block[2] = 128;
    return rt::Status{0};
  };
  // This entry stands in place of a file name and selects the default list. It is padded to 265
  // bytes to match text_length below.
  std::string item = "\xff ";
  item.resize(265, ' ');
  IniRequest r;
  r.function = 2;
  r.file_number = 1;
  r.text_length = 265;
  IniRequest out = call_qzini(r, nullptr, item.data(), nullptr);
  ASSERT_EQ(out.status, 0);
  // The context was not opened through open(), so its handle is stored by hand for the helpers
  // that follow.
  handle_ = out.handle;
  EXPECT_EQ(value("S", "k").text, "system");
  set_key("User", "k", "mine");
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file((dir_ / "home" / ".qzcobolrc").string()), "[User]\r\nk=mine\r\n\r\n");
  EXPECT_EQ(read_file((dir_ / "cobdir" / "etc" / "qzcobolrc").string()), "[S]\r\nk=system\r\n");
  // The environment belongs to the whole process, so a value left here would reach tests that run
  // later.
  unsetenv("COBDIR");
}

TEST_F(Update, UpdateFunctionsOnAReadingContextChangeNothing) {
  std::string path = write_file("target.ini", "[S]\r\nk=1\r\n");
  // Opened with function 1, for reading. Each update function must then return 1, and the close
  // must still succeed without writing.
  ASSERT_EQ(open({path}, 1), 0);
  EXPECT_EQ(set_key("S", "k", "2"), 1);
  EXPECT_EQ(body(15, "S", {"x"}), 1);
  EXPECT_EQ(body(16, "S", {"x"}), 1);
  EXPECT_EQ(set_keys("S", {"k"}, {"3"}), 1);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(path), "[S]\r\nk=1\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "target.$$$"));
}

TEST_F(Update, ArrayLinesLongerThanTheReaderTakesAreCut) {
  ASSERT_EQ(open({target()}, 2), 0);
  body(15, "S", {std::string(300, 'x')}, 300);
  EXPECT_EQ(close(), 0);
  // 254 characters and CR LF make 256 bytes.
  EXPECT_EQ(read_file(target()), "[S]\r\n" + std::string(254, 'x') + "\r\n\r\n");
}

TEST_F(Update, NewFileCannotBeCreatedInAMissingDirectory) {
  // Function 2 creates a missing file but not a missing directory.
  EXPECT_EQ(open({(dir_ / "missing" / "x.ini").string()}, 2), 1);
  EXPECT_EQ(handle_, 0u);
}

// ---- Another process holds the file -------------------------------------------------

// Runs a child process that opens path for update, reports on a pipe and holds the file
// until told to close.
class Holder {
 public:
  // One pipe carries the child's status up, the other the signal to close down. If a pipe or the
  // fork fails, opened() gets no byte and returns '!', so the test stops at its first check.
  explicit Holder(const std::string& path) {
    int up[2];
    int down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      IniRequest r;
      r.function = 2;
      r.file_number = 1;
      r.text_length = 265;
      std::string names = name_list({path});
      IniRequest out = call_qzini(r, nullptr, names.data(), nullptr);
      char status = static_cast<char>('0' + out.status);
      // The child leaves only through _exit, so it never goes on into the test code or runs the
      // exit handlers copied from the parent. Codes 2, 3 and 4 tell a failed report, a missing
      // signal and a failed close apart.
      if (write(up[1], &status, 1) != 1) _exit(2);
      char go;
      // Blocks while the file is held. If the parent ends without a signal, its end of the pipe
      // closes, the read returns 0 and the child exits too.
      if (read(down[0], &go, 1) != 1) _exit(3);
      // The record returned by the open is used again because it carries the handle to close.
      out.function = 3;
      out = call_qzini(out, nullptr, nullptr, nullptr);
      _exit(out.status == 0 ? 0 : 4);
    }
    ::close(up[1]);
    ::close(down[0]);
    from_child_ = up[0];
    to_child_ = down[1];
  }
  // The child's status for its function 2, as a digit.
  char opened() {
    // Waits for the child's report, so once this returns '0' the file is really held. The child
    // sends a single byte, so call this once.
    char status = '?';
    if (read(from_child_, &status, 1) != 1) return '!';
    return status;
  }
  // Lets the child close its context; returns its exit status.
  int release() {
    char go = 'g';
    if (write(to_child_, &go, 1) != 1) return -1;
    int status = 0;
    // Waiting for the child's end makes sure its close is over before the test opens the file
    // again.
    waitpid(pid_, &status, 0);
    ::close(from_child_);
    ::close(to_child_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
  int to_child_ = -1;
};

TEST_F(Update, FileHeldByAnotherProcessIsInUse) {
  const std::string content = "[S]\r\nk=held\r\n";
  write_file("target.ini", content);
  std::string other = write_file("other.ini", "[S]\r\nk=other\r\n");
  Holder holder(target());
  ASSERT_EQ(holder.opened(), '0');

  // Status 4 is expected where another file of the list could be opened, and 1 below where the
  // held file is the only one.
  EXPECT_EQ(open({other, target()}, 2), 4);
  EXPECT_EQ(handle_, 0u) << "the files already opened are closed";
  EXPECT_EQ(open({target()}, 2), 1) << "no file at all could be opened";
  EXPECT_EQ(handle_, 0u);
  // Reading is refused too while the holder denies everyone.
  EXPECT_EQ(open({target()}, 1), 1);

  EXPECT_EQ(holder.release(), 0);
  EXPECT_EQ(read_file(target()), content);
  ASSERT_EQ(open({other, target()}, 2), 0) << "free again once the holder closed";
  set_key("S", "k", "mine");
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(read_file(target()), "[S]\r\nk=mine\r\n\r\n");
}

// ---- Failing steps of the replacement ------------------------------------------------

struct FaultCase {
  const char* name;
  rt::FileOperation operation;
  uint16_t open_status;   // of function 2
  uint16_t close_status;  // of function 3, when the open succeeded
  bool temporary_left;    // the "$$$" file stays after the failure
};

class ReplaceFault : public Update, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReplaceFault, OriginalContentStaysUnderItsName) {
  const FaultCase& c = GetParam();
  const std::string content = "[S]\r\nk=original\r\n";
  write_file("target.ini", content);
  // Called with each file operation and the name it works on; a status other than 0 makes that
  // step fail. Looking for "$$$" limits the failure to the temporary file, so the target itself
  // can still be opened.
  rt::services().file_fault = [&c](rt::FileOperation operation, std::string_view name) {
    bool temporary = name.find("$$$") != std::string_view::npos;
    return operation == c.operation && temporary ? rt::Status{9999} : rt::Status{0};
  };
  uint16_t opened = open({target()}, 2);
  EXPECT_EQ(opened, c.open_status);
  // When the temporary file cannot be created, the open already fails and there is nothing to
  // close.
  if (opened == 0) {
    set_key("S", "k", "changed");
    EXPECT_EQ(close(), c.close_status);
    EXPECT_EQ(handle_, 0u);
  }
  // Has to come before the last open, which creates the temporary file again and would fail in the
  // create_temporary case.
  rt::services().file_fault = nullptr;
  EXPECT_EQ(read_file(target()), content);
  EXPECT_EQ(std::filesystem::exists(dir_ / "target.$$$"), c.temporary_left);
  if (c.temporary_left) {
    EXPECT_EQ(read_file((dir_ / "target.$$$").string()), "[S]\r\nk=changed\r\n\r\n");
  }
  // The context was released: the file can be opened for update again.
  EXPECT_EQ(open({target()}, 2), 0);
}

// A failed write leaves an incomplete temporary file, which is removed. When the flush or the
// rename fails, it already holds the whole new text and is kept.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReplaceFault,
    ::testing::Values(FaultCase{"rename", rt::FileOperation::rename, 0, 3, true},
                      FaultCase{"flush", rt::FileOperation::flush, 0, 3, true},
                      FaultCase{"write", rt::FileOperation::write, 0, 3, false},
                      FaultCase{"create_temporary", rt::FileOperation::create, 1, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an ini file before, the write-back writes the new file itself: when that fails
// (a full disk), no empty or cut file is left behind.
TEST_F(Update, NewFileThatCannotBeWrittenIsRemoved) {
  for (rt::FileOperation failing : {rt::FileOperation::write, rt::FileOperation::flush}) {
    rt::services().file_fault = [failing](rt::FileOperation operation, std::string_view name) {
      // Matches the target's own name, because a file that did not exist before is written
      // directly and not through a "$$$" file.
      return operation == failing && name.find("target.ini") != std::string_view::npos
                 ? rt::DISK_FULL
                 : rt::Status{0};
    };
    ASSERT_EQ(open({target()}, 2), 0);
    // The open has already made the file, so the failing close has to remove it again.
    EXPECT_TRUE(std::filesystem::exists(target())) << "created at the open";
    set_key("S", "k", "new");
    EXPECT_NE(close(), 0);
    EXPECT_EQ(handle_, 0u);
    EXPECT_FALSE(std::filesystem::exists(target()));
    rt::services().file_fault = nullptr;
  }
}

TEST_F(Update, ReadOnlyDirectoryFailsTheOpenAndKeepsTheFile) {
  if (geteuid() == 0) {
    // Permissions do not bind root; the replaceable table stands in for the directory.
    rt::services().file_fault = [](rt::FileOperation operation, std::string_view name) {
      return operation == rt::FileOperation::create && name.find("$$$") != std::string_view::npos
                 ? rt::Status{13}
                 : rt::Status{0};
    };
  }
  const std::string content = "[S]\r\nk=1\r\n";
  write_file("ro/target.ini", content);
  // Comes after the file is written, since no new file can be made in the directory from here on.
  // The execute right stays so that the file in it can still be reached.
  std::filesystem::permissions(
      dir_ / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(open({(dir_ / "ro" / "target.ini").string()}, 2), 1);
  EXPECT_EQ(handle_, 0u);
  // Gives the rights back whatever the open returned, so that the directory can be emptied later.
  std::filesystem::permissions(dir_ / "ro", std::filesystem::perms::owner_all);
  EXPECT_EQ(read_file((dir_ / "ro" / "target.ini").string()), content);
}

}  // namespace
}  // namespace qb::ini::test
