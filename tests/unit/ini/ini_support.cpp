// Test support for the ini reader (see ini_support.h).
#include "ini_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <sstream>

#include "ini/qzini.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::ini::test {

// The fields lie without padding: 16-bit at 0 and 2, 32-bit at 4, 8 and 12, 16-bit from 16 to 22,
// single bytes at 24 to 26. decode() must use the same offsets.
std::vector<uint8_t> IniRequest::encode() const {
  std::vector<uint8_t> b(27, 0);
  store_native16(b, 0, request_length);
  store_native16(b, 2, function);
  store_native32(b, 4, handle);
  store_native32(b, 8, list_pointer);
  store_native32(b, 12, list_count);
  store_native16(b, 16, tag_length);
  store_native16(b, 18, key_length);
  store_native16(b, 20, text_length);
  store_native16(b, 22, status);
  b[24] = file_number;
  b[25] = search_order;
  b[26] = case_option;
  return b;
}

// Reads 27 bytes whatever request_length says, so the caller must supply that many.
IniRequest IniRequest::decode(const uint8_t* bytes) {
  ConstBytes b(bytes, 27);
  IniRequest r;
  r.request_length = load_native16(b, 0);
  r.function = load_native16(b, 2);
  r.handle = load_native32(b, 4);
  r.list_pointer = load_native32(b, 8);
  r.list_count = load_native32(b, 12);
  r.tag_length = load_native16(b, 16);
  r.key_length = load_native16(b, 18);
  r.text_length = load_native16(b, 20);
  r.status = load_native16(b, 22);
  r.file_number = b[24];
  r.search_order = b[25];
  r.case_option = b[26];
  return r;
}

// The request goes out as an encoded copy, so in stays unchanged and the reply is decoded from
// that copy. The three areas are passed as they are, and the reader writes straight into the
// caller's buffers. A failed call is only recorded with EXPECT, because ASSERT cannot be used in a
// function that returns a value.
IniRequest call_qzini(const IniRequest& in, char* tag, char* item, char* value,
                      int32_t* return_code) {
  std::vector<uint8_t> bytes = in.encode();
  void* parameters[4] = {bytes.data(), tag, item, value};
  int32_t returned = 0;
  rt::Status status = rt::call_program("qzini", std::span<void* const>(parameters, 4), &returned);
  EXPECT_EQ(status, rt::OK) << "qzini is not defined";
  if (return_code != nullptr) *return_code = returned;
  return IniRequest::decode(bytes.data());
}

std::string name_list(const std::vector<std::string>& names, size_t width) {
  std::string all;
  for (const std::string& n : names) {
    // A name longer than width is cut and a shorter one padded: "ab" and "c" with width 3 give "ab
    // c  ".
    std::string field = n.substr(0, width);
    field.resize(width, ' ');
    all += field;
  }
  return all;
}

void IniTest::SetUp() {
  rt::define_program(program_definition());
  rt::cancel_program("qzini");  // every test starts with the reader's initial storage
  const char* home = getenv("HOME");
  // An unset HOME is remembered apart from an empty one, so that TearDown can unset it again
  // instead of leaving it empty.
  had_home_ = home != nullptr;
  if (had_home_) saved_home_ = home;
  char pattern[] = "/tmp/qzini-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
}

void IniTest::TearDown() {
  // Only the context in handle_ is closed here. A test that opens several must close the others
  // itself and leave the last one in handle_.
  if (handle_ != 0) close();
  rt::restore_services();
  if (had_home_) {
    setenv("HOME", saved_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  unsetenv("COBDIR");
  std::error_code ignored;
  // A test may have taken away rights on the directory; without them its entries could not be
  // removed. The error_code overloads keep a failed clean-up from throwing.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

std::string IniTest::write_file(const std::string& name, const std::string& content) {
  std::filesystem::path p = dir_ / name;
  std::filesystem::create_directories(p.parent_path());
  // Binary mode keeps carriage returns and a missing final line feed exactly as the test wrote
  // them.
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p.string();
}

std::string IniTest::read_file(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

IniRequest IniTest::base() const {
  IniRequest r;
  r.handle = handle_;
  r.search_order = search_order_;
  r.case_option = case_option_;
  return r;
}

uint16_t IniTest::open(const std::vector<std::string>& paths, uint16_t function) {
  IniRequest r = base();
  r.function = function;
  // base() copies the current handle, so it is cleared for the new context. The reply then
  // replaces handle_; a test that still needs the earlier context must save its handle first.
  r.handle = 0;
  r.file_number = static_cast<uint8_t>(paths.size());
  // Must equal the default width of name_list(), since the names lie one after the other at that
  // spacing.
  r.text_length = 265;
  std::string names = name_list(paths);
  IniRequest out = call_qzini(r, nullptr, names.data(), nullptr);
  handle_ = out.handle;
  return out.status;
}

uint16_t IniTest::close() {
  IniRequest r = base();
  r.function = 3;
  IniRequest out = call_qzini(r, nullptr, nullptr, nullptr);
  if (out.status == 0 || out.status == 3) {
    EXPECT_EQ(out.handle, 0u);
  }
  // Forgotten whatever the status, so that TearDown does not close the same context again.
  handle_ = 0;
  return out.status;
}

LineResult IniTest::line(const std::string& tag, bool first, uint16_t size) {
  IniRequest r = base();
  r.function = first ? 10 : 11;
  std::string t = tag;
  r.tag_length = static_cast<uint16_t>(t.size());
  // The filler shows what the reader touched: with size 10 and a returned length of 3, characters
  // 3 to 9 must still be 0x7F.
  std::string item(size, '\x7f');
  r.text_length = size;
  IniRequest out = call_qzini(r, t.data(), item.data(), nullptr);
  if (out.status != 0) return {out.status, "", out.file_number};
  EXPECT_LE(out.text_length, size);
  // Characters past the returned text keep what the caller left there.
  EXPECT_EQ(item.find_first_not_of('\x7f', out.text_length), std::string::npos);
  return {out.status, item.substr(0, out.text_length), out.file_number};
}

std::vector<std::pair<std::string, int>> IniTest::all_lines(const std::string& tag) {
  std::vector<std::pair<std::string, int>> lines;
  for (LineResult l = line(tag, true); l.status == 0; l = line(tag, false)) {
    lines.emplace_back(l.text, l.file_number);
    // Stops after 1001 lines, so a reader that never reports the end fails the comparison instead
    // of hanging the test.
    if (lines.size() > 1000) break;
  }
  return lines;
}

LineResult IniTest::value(const std::string& tag, const std::string& key, uint16_t size) {
  IniRequest r = base();
  r.function = 20;
  // Copies, because the call takes writable character pointers and the parameters are const.
  std::string t = tag;
  std::string k = key;
  r.tag_length = static_cast<uint16_t>(t.size());
  r.key_length = static_cast<uint16_t>(k.size());
  r.text_length = size;
  std::string v(size, '\x7f');
  IniRequest out = call_qzini(r, t.data(), k.data(), v.data());
  if (out.status != 0) return {out.status, "", out.file_number};
  EXPECT_EQ(v.find_first_not_of('\x7f', out.text_length), std::string::npos);
  return {out.status, v.substr(0, out.text_length), out.file_number};
}

std::vector<std::string> IniTest::section_names(uint16_t size) {
  std::vector<std::string> names;
  for (uint16_t fn = 30;; fn = 31) {
    // A new request each round sets tag_length back to the full size; reusing the reply would
    // offer only the length of the previous name.
    IniRequest r = base();
    r.function = fn;
    r.tag_length = size;
    std::string tag(size, ' ');
    IniRequest out = call_qzini(r, tag.data(), nullptr, nullptr);
    if (out.status != 0 || names.size() > 200000) break;
    names.push_back(tag.substr(0, out.tag_length));
  }
  return names;
}

}  // namespace qb::ini::test
