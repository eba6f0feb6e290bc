// What the Windows side of the run-time layer does differently from the POSIX one, against
// the real system (under Wine here): share modes between handles, mandatory record locks,
// names that are not ASCII, renames over open files, CRLF line files, the built-in
// catalogue, low memory, the system type and program information from a loaded DLL.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/bytes.h"
#include "runtime/services.h"
#include "support/temp_dir.h"

namespace qb::rt {
namespace {

using test::padded;
using test::TempDir;

// Passing -1 makes the system count the terminating null as well, so "ab" gives a length of 3. The
// string is sized for that, filled by the second call, and loses the null again with pop_back;
// left in, it would cut short any name appended to it.
std::wstring wide(const std::string& utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), length);
  out.pop_back();
  return out;
}

// Reads through the Windows interface itself, so that the run-time's writes are not checked by its
// own reads. The result "<absent>" means that the open failed for whatever reason, a deny mode
// that refuses reading included. One read fetches at most 65536 bytes, ample for these tests.
std::string content_of(const std::string& utf8_path) {
  HANDLE h = CreateFileW(wide(utf8_path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<absent>";
  std::string text(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(h);
  text.resize(got);
  return text;
}

Status write_text(FileHandle handle, const std::string& text, uint64_t at = 0) {
  return write_file(handle, at, static_cast<uint32_t>(text.size()), 0, text.data());
}

TEST(WindowsShareModes, DenyModesDecideWhichSecondOpenIsRefused) {
  TempDir dir;
  std::string field = padded(dir.file("shared.bin"));
  FileHandle first = 0;
  // The file is created, filled and closed first, so that each case below starts from an existing
  // file that nobody holds.
  ASSERT_EQ(create_file(field, ACCESS_READ_WRITE, DENY_NONE, 0, &first), OK);
  ASSERT_EQ(write_text(first, "kept"), OK);
  ASSERT_EQ(close_file(first), OK);
  struct Case {
    uint8_t held_deny;
    uint8_t second_access;
    Status expected;
  } cases[] = {
      {DENY_ALL, ACCESS_READ, FILE_IN_USE},    {DENY_WRITE, ACCESS_READ, OK},
      {DENY_WRITE, ACCESS_WRITE, FILE_IN_USE}, {DENY_READ, ACCESS_WRITE, OK},
      {DENY_READ, ACCESS_READ, FILE_IN_USE},   {DENY_NONE, ACCESS_READ_WRITE, OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "held deny " << int{c.held_deny} << ", access " << int{c.second_access});
    FileHandle held = 0;
    ASSERT_EQ(open_file(field, ACCESS_READ_WRITE, c.held_deny, 0, &held), OK);
    FileHandle second = 0;
    // The second open denies nothing, so it cannot clash with the read and write access of the
    // held handle. What decides is the held deny mode against the access asked for: DENY_WRITE
    // lets a reader in and refuses a writer.
    EXPECT_EQ(open_file(field, c.second_access, DENY_NONE, 0, &second), c.expected);
    if (second != 0 && c.expected == OK) {
      EXPECT_EQ(close_file(second), OK);
    }
    // The held handle must go before the next case, or its deny mode would decide that one too.
    EXPECT_EQ(close_file(held), OK);
  }
}

TEST(WindowsShareModes, CreateOverAHeldFileFailsAndLeavesItIntact) {
  TempDir dir;
  std::string field = padded(dir.file("results.qbr"));
  FileHandle held = 0;
  ASSERT_EQ(create_file(field, ACCESS_READ_WRITE, DENY_ALL, 0, &held), OK);
  ASSERT_EQ(write_text(held, "accumulated runs"), OK);
  FileHandle rival = 0;
  // The refusal has to come before any truncation: a create that emptied the file and then failed
  // would lose the text written above.
  EXPECT_EQ(create_file(field, ACCESS_READ_WRITE, DENY_ALL, 0, &rival), FILE_IN_USE);
  // Closed before the check, because DENY_ALL would also refuse the open in content_of and give
  // "<absent>".
  ASSERT_EQ(close_file(held), OK);
  EXPECT_EQ(content_of(dir.file("results.qbr")), "accumulated runs");
  // Once released, a create truncates.
  ASSERT_EQ(create_file(field, ACCESS_READ_WRITE, DENY_ALL, 0, &rival), OK);
  // With READ_FLAG_SIZE the size comes back through the offset argument and no data buffer is
  // needed. Starting from 99 shows that the 0 was stored by the call.
  uint64_t size = 99;
  EXPECT_EQ(read_file(rival, &size, 0, READ_FLAG_SIZE, nullptr), OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(close_file(rival), OK);
}

TEST(WindowsRecordLocks, AHeldRangeRefusesOthersAndRelockingIsAllowed) {
  TempDir dir;
  std::string field = padded(dir.file("locked.bin"));
  // Both handles belong to this one process, so a refusal below shows that locks are held per
  // handle and not per process.
  FileHandle a = 0, b = 0;
  ASSERT_EQ(create_file(field, ACCESS_READ_WRITE, DENY_NONE, 0, &a), OK);
  ASSERT_EQ(write_text(a, "0123456789"), OK);
  ASSERT_EQ(open_file(field, ACCESS_READ_WRITE, DENY_NONE, 0, &b), OK);
  ASSERT_EQ(get_record_lock(a, 0, 1, 4), OK);
  EXPECT_EQ(get_record_lock(a, 0, 1, 4), OK) << "locking a held range again";
  EXPECT_EQ(get_record_lock(b, 0, 1, 4), RECORD_LOCKED);
  EXPECT_EQ(get_record_lock(b, 1, 4, 4), OK) << "the next bytes are free";
  // Windows also refuses other handles' reads and writes of a locked range; Wine does not,
  // so that is not checked here.
  EXPECT_EQ(free_record_lock(b, 7, 1, 4), OK) << "freeing a range not held";
  EXPECT_EQ(free_record_lock(a, 0, 1, 4), OK);
  // The request refused above now succeeds, so it was the lock held through the first handle that
  // stood in its way.
  EXPECT_EQ(get_record_lock(b, 0, 1, 4), OK);
  EXPECT_EQ(close_file(a), OK);
  EXPECT_EQ(close_file(b), OK);
}

TEST(WindowsNames, NamesThatAreNotAsciiAreUtf8BytesAndUtf16OnDisk) {
  TempDir dir;
  const std::string folder = dir.path() + "/r\xc3\xa9sultats \xe2\x82\xac";  // résultats €
  // The literal is split after \xa9 because a hexadecimal escape takes in every hexadecimal digit
  // that follows, and the "e" of "es" is one.
  const std::string file = folder +
                           "\\donn\xc3\xa9"
                           "es.qbr";
  ASSERT_EQ(create_dir('"' + folder + '"'), OK);
  // A trailing backslash inside the quotes still names the same folder, so the create finds it
  // there.
  EXPECT_EQ(create_dir('"' + folder + "\\\""), FILE_EXISTS);
  FileHandle h = 0;
  ASSERT_EQ(create_file(padded('"' + file + '"'), ACCESS_READ_WRITE, DENY_ALL, 0, &h), OK);
  ASSERT_EQ(close_file(h), OK);
  // The wide search returns the name as the disk holds it. Checking only through the run-time
  // would miss a wrong conversion made alike in both directions.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((wide(folder) + L"\\*.qbr").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"donn\u00e9es.qbr");
  EXPECT_EQ(check_file_exist(padded('"' + file + '"'), nullptr), OK);
  EXPECT_EQ(delete_file(padded('"' + file + '"')), OK);
  EXPECT_EQ(check_file_exist(padded('"' + file + '"'), nullptr), FILE_NOT_FOUND);
}

TEST(WindowsNames, DriveLettersAndBackslashesSplitWithEitherFlag) {
  for (uint8_t flag : {0, 1}) {
    std::string name = padded("C:\\cob\\prog.int", 40);
    uint8_t block[SJ_BLOCK_SIZE] = {};
    Bytes b(block, SJ_BLOCK_SIZE);
    store_be16(b, SJ_LENGTH, SJ_BLOCK_SIZE);
    b[SJ_FLAG1] = flag;
    store_be16(b, SJ_SPLIT_BUFFER_LENGTH, 40);
    ASSERT_EQ(split_filename(block, name.data()), OK);
    // "C:\cob\" is 7 characters, the drive and the last backslash included. Offsets count from 1,
    // so "prog" starts at 8 and is 4 long.
    EXPECT_EQ(load_be16(b, SJ_PATH_LENGTH), 7) << "C:\\cob\\ with flag " << int{flag};
    EXPECT_EQ(load_be16(b, SJ_BASE_OFFSET), 8);
    EXPECT_EQ(load_be16(b, SJ_BASE_LENGTH), 4);
  }
}

TEST(WindowsFiles, RenameReplacesATargetThatThisProcessHoldsOpen) {
  TempDir dir;
  std::string target = padded(dir.file("app.ini"));
  std::string temporary = padded(dir.file("app.$$$"));
  FileHandle old_file = 0, new_file = 0;
  ASSERT_EQ(create_file(target, ACCESS_READ_WRITE, DENY_WRITE, 0, &old_file), OK);
  ASSERT_EQ(write_text(old_file, "old"), OK);
  ASSERT_EQ(create_file(temporary, ACCESS_READ_WRITE, DENY_ALL, 0, &new_file), OK);
  ASSERT_EQ(write_text(new_file, "new text"), OK);
  // Both files are still open here, and the closes that follow must succeed on handles whose files
  // were renamed or replaced under them.
  EXPECT_EQ(rename_file(temporary, target), OK);
  EXPECT_EQ(close_file(new_file), OK);
  EXPECT_EQ(close_file(old_file), OK);
  EXPECT_EQ(content_of(dir.file("app.ini")), "new text");
  EXPECT_EQ(check_file_exist(temporary, nullptr), FILE_NOT_FOUND);
  EXPECT_EQ(open_file_count(), 0u);
}

TEST(WindowsFiles, LineFilesEndEachRecordWithCarriageReturnAndLineFeed) {
  TempDir dir;
  std::string name = dir.file("run.log");
  LineFileDescriptor fcd;
  // The descriptor is given the address of the string's own characters, so the string must stay
  // alive and unchanged until the close.
  fcd.name_area = name.data();
  fcd.name_area_length = name.size();
  ASSERT_EQ(extfh(OP_OPEN_EXTEND, fcd), OK);
  // Trailing spaces are dropped, so the first record of 13 characters is stored as 10, and an
  // empty record still gives a line end of its own.
  for (const char* record : {"first line   ", "", "second"}) {
    fcd.record_area = record;
    fcd.record_length = std::char_traits<char>::length(record);
    ASSERT_EQ(extfh(OP_WRITE, fcd), OK);
  }
  ASSERT_EQ(extfh(OP_CLOSE, fcd), OK);
  EXPECT_EQ(content_of(name), "first line\r\n\r\nsecond\r\n");
}

TEST(WindowsCatalogue, EveryMessageOfTheSourceIsBuiltIn) {
  std::ifstream source(QB_CATALOG_SOURCE);
  ASSERT_TRUE(source) << QB_CATALOG_SOURCE;
  std::string line;
  int set = 1, checked = 0;
  while (std::getline(source, line)) {
    // Sets the number for the messages that follow; the line itself is then skipped below, as it
    // does not start with a digit.
    if (line.rfind("$set ", 0) == 0) set = std::stoi(line.substr(5));
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    size_t space = line.find(' ');
    int number = std::stoi(line.substr(0, space));
    // For 10 "Hello" the space is at 2 and the size is 10, so 5 characters are taken from position
    // 4. This relies on one space before the quote and nothing after the closing one.
    std::string text = line.substr(space + 2, line.size() - space - 3);  // inside the quotes
    char buffer[200];
    uint16_t length = 0;
    ASSERT_EQ(nls_get_msg("qbrn", static_cast<uint16_t>(set), static_cast<uint16_t>(number), buffer,
                          sizeof buffer, &length),
              OK)
        << set << "/" << number;
    EXPECT_EQ(std::string(buffer, length), text);
    ++checked;
  }
  // Without this, a source in which no line was recognised would pass with nothing compared.
  EXPECT_GT(checked, 10);
  char buffer[10];
  uint16_t length = 0;
  // The upper-case name reaches the catalogue: the answer is a missing message, not a missing
  // catalogue as for "other".
  EXPECT_EQ(nls_get_msg("QBRN", 1, 9999, buffer, sizeof buffer, &length), MESSAGE_MISSING);
  EXPECT_EQ(nls_get_msg("other", 1, 10, buffer, sizeof buffer, &length), CATALOGUE_MISSING);
}

// The areas are all kept until the end, about 181 MiB in 120 pieces, so that later requests cannot
// simply reuse freed low memory.
TEST(WindowsMemory, EveryAreaLiesBelow4GiB) {
  std::vector<void*> areas;
  for (uint32_t size : {0u, 1u, 300u, 70000u, 1u << 20, 8u << 20}) {
    for (int i = 0; i < 20; ++i) {
      void* area = nullptr;
      ASSERT_EQ(alloc_mem(&area, size, 0), OK) << size;
      EXPECT_NE(address32(area), 0u) << size;
      // An address above 4 GiB would lose its upper half on the way through 32 bits and come back
      // different.
      EXPECT_EQ(from_address32(address32(area)), area);
      areas.push_back(area);
    }
  }
  for (void* area : areas) EXPECT_EQ(free_mem(area), OK);
}

TEST(WindowsSystem, TypeBelow128AndTheProcessIdentifierIsTheSystems) {
  // The first two bytes give the block's length, 28, high byte first.
  uint8_t block[28] = {0, 28};
  ASSERT_EQ(get_os_info(block), OK);
  EXPECT_LT(block[2], 128);
  EXPECT_EQ(current_process_id(), GetCurrentProcessId());
}

TEST(WindowsSystem, EnvironmentValuesKeepTheirCharacters) {
  // Set through the wide system call, which leaves the C library's own copy of the environment as
  // it was. The single UTF-16 unit for é must come back as the two bytes c3 a9.
  ASSERT_TRUE(SetEnvironmentVariableW(L"QB_WIN_TEST", L"C:\\r\u00e9sultats\\run"));
  std::string value;
  ASSERT_EQ(get_env("QB_WIN_TEST   ", &value), OK);
  EXPECT_EQ(value, "C:\\r\xc3\xa9sultats\\run");
  // A null value removes the variable, which must then be reported as not set and not as empty.
  SetEnvironmentVariableW(L"QB_WIN_TEST", nullptr);
  EXPECT_EQ(get_env("QB_WIN_TEST", &value), NOT_SET);
}

TEST(WindowsProgramInfo, TheCallerIsTheDllThatHoldsTheReturnAddressAfterAChangeOfDirectory) {
  TempDir dir;
  std::wstring module_path = wide(dir.file("PAYCALC.dll"));
  ASSERT_TRUE(CopyFileW(wide(QB_PROGRAM_MODULE).c_str(), module_path.c_str(), FALSE));
  HMODULE module = LoadLibraryW(module_path.c_str());
  ASSERT_NE(module, nullptr);
  // The entry is never called; its address merely lies inside the DLL and serves as the return
  // address given to CallerScope.
  const void* inside = reinterpret_cast<const void*>(GetProcAddress(module, "qbprog_enter"));
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(wide(dir.path()).c_str()));
  uint32_t handle = 0;
  {
    CallerScope scope(inside);
    uint8_t info[20] = {};
    store_native32(Bytes(info, 20), PI_SIZE, 20);
    char name[100];
    uint32_t capacity = sizeof name;
    ASSERT_EQ(get_program_info(0, info, name, &capacity), OK);
    std::string given(name, capacity);
    given.erase(given.find_last_not_of(' ') + 1);
    EXPECT_EQ(given.substr(1, 2), ":\\") << given;  // a drive letter
    EXPECT_NE(given.find("\\PAYCALC.dll"), std::string::npos) << given;
    handle = load_native32(ConstBytes(info, 20), PI_HANDLE);
    EXPECT_NE(handle, 0u);
  }
  uint8_t info[20] = {};
  store_native32(Bytes(info, 20), PI_SIZE, 20);
  // Outside the scope the module is looked up by base name alone, without ".dll" and in the other
  // case, and must give the handle obtained from the address.
  char by_name[] = "paycalc";
  uint32_t length = 7;
  EXPECT_EQ(get_program_info(1, info, by_name, &length), OK) << "base names ignore case";
  EXPECT_EQ(load_native32(ConstBytes(info, 20), PI_HANDLE), handle);
  // The directory is restored before the temporary one is removed, since Windows does not delete a
  // directory that is a process's current one.
  SetCurrentDirectoryW(previous);
  // If the run-time kept a reference of its own to the DLL, it would stay loaded here and the last
  // look-up would still find it.
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_EQ(get_program_info(1, info, by_name, &length), PROGRAM_NOT_FOUND) << "unloaded";
}

}  // namespace
}  // namespace qb::rt
