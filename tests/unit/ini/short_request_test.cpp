// Request records shorter than 27 bytes, of every length from 0 to 26, for every function:
// the reader reads and writes only the bytes the record's length names (the record lives
// in a heap area of exactly that size, so the sanitizer build sees any access past it).
// A record that holds every field its function takes gives what the full record gives;
// a shorter one is refused and changes nothing: no area written, no file changed, no
// memory or context left behind, the context still usable.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ini/request.h"
#include "ini_support.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::ini::test {
namespace {

constexpr const char* READ_ONLY = "[S]\nk=v\nsecond=2\nplain line\n[T]\nt=1\n";
constexpr const char* UPDATED = "[S]\nk=old\nother=3\n[U]\nu=1\n";
constexpr uint16_t BUFFER = 16;

// The caller's areas of one call, each exactly as large as the case makes it.
struct Areas {
  std::vector<char> tag, item, value;
  bool operator==(const Areas&) const = default;
};

// A key-array or list entry: 2-byte native length, then the text padded to width.
std::vector<char> entry(std::string_view text, size_t width) {
  std::vector<char> e(2 + width, ' ');
  store_native16(Bytes(reinterpret_cast<uint8_t*>(e.data()), 2), 0,
                 static_cast<uint16_t>(text.size()));
  std::memcpy(e.data() + 2, text.data(), text.size());
  return e;
}

std::vector<char> chars(std::string_view text) { return {text.begin(), text.end()}; }

struct Case {
  const char* what;
  uint16_t function;
  size_t needs;  // the record length from which the function is performed
  // Calls made first with full records (a first function before its continuation).
  std::vector<uint16_t> before;
  // Fills the request and the areas for the call under test.
  std::function<void(IniRequest&, Areas&, uint32_t list)> make;
};

void no_areas(IniRequest&, Areas&, uint32_t) {}

void line_of_s(IniRequest& r, Areas& a, uint32_t) {
  a.tag = chars("S");
  a.item.assign(BUFFER, '~');
  r.tag_length = 1;
  r.text_length = BUFFER;
}

void list_of_s(IniRequest& r, Areas& a, uint32_t list) {
  a.tag = chars("S");
  r.tag_length = 1;
  r.text_length = BUFFER;
  r.list_pointer = list;
  r.list_count = list != 0 ? 1 : 0;
}

void key_of_s(IniRequest& r, Areas& a, uint32_t) {
  a.tag = chars("S");
  a.item = chars("k");
  a.value.assign(BUFFER, '~');
  r.tag_length = 1;
  r.key_length = 1;
  r.text_length = BUFFER;
}

void keys_of_s(IniRequest& r, Areas& a, uint32_t) {
  a.tag = chars("S");
  a.item.assign(BUFFER, '~');
  a.value.assign(BUFFER, '~');
  r.tag_length = 1;
  r.key_length = BUFFER;
  r.text_length = BUFFER;
}

void section_names(IniRequest& r, Areas& a, uint32_t) {
  a.tag.assign(BUFFER, '~');
  r.tag_length = BUFFER;
}

std::vector<Case> cases(const std::filesystem::path& dir) {
  auto open_names = [dir](uint16_t function, const char* file) {
    return [dir, function, file](IniRequest& r, Areas& a, uint32_t) {
      std::string names = name_list({(dir / file).string()}, 100);
      a.item.assign(names.begin(), names.end());
      r.function = function;
      r.handle = 0;
      r.file_number = 1;
      r.text_length = 100;
    };
  };
  return {
      {"NoFunction", 0, 4, {}, no_areas},
      {"OpenForReading", 1, 25, {}, open_names(1, "ro.ini")},
      {"OpenForUpdate", 2, 25, {}, open_names(2, "new.ini")},
      {"Close", 3, 8, {}, no_areas},
      {"FirstLine", 10, 22, {}, line_of_s},
      {"NextLine", 11, 22, {10}, line_of_s},
      {"ReadListAllocated", 12, 22, {}, list_of_s},
      {"ContinueList", 13, 22, {12}, list_of_s},
      {"NextFileList", 14, 22, {12}, list_of_s},
      {"ReplaceBody",
       15,
       22,
       {},
       [](IniRequest& r, Areas& a, uint32_t) {
         a.tag = chars("S");
         a.item = chars("replaced");
         r.tag_length = 1;
         r.list_count = 1;
         r.text_length = 8;
       }},
      {"AppendBody",
       16,
       22,
       {},
       [](IniRequest& r, Areas& a, uint32_t) {
         a.tag = chars("U");
         a.item = chars("added");
         r.tag_length = 1;
         r.list_count = 1;
         r.text_length = 5;
       }},
      {"KeyValue", 20, 22, {}, key_of_s},
      {"SetKey",
       21,
       22,
       {},
       [](IniRequest& r, Areas& a, uint32_t) {
         a.tag = chars("S");
         a.item = chars("k");
         a.value = chars("new");
         r.tag_length = 1;
         r.key_length = 1;
         r.text_length = 3;
       }},
      {"FirstKey", 22, 22, {}, keys_of_s},
      {"NextKey", 23, 22, {22}, keys_of_s},
      {"KeyValuesAllocated",
       24,
       22,
       {},
       [](IniRequest& r, Areas& a, uint32_t) {
         a.tag = chars("S");
         a.item = entry("k", 6);
         std::vector<char> second = entry("second", 6);
         a.item.insert(a.item.end(), second.begin(), second.end());
         r.tag_length = 1;
         r.key_length = 6;
         r.list_count = 2;
         r.text_length = BUFFER;
       }},
      {"SetKeys",
       25,
       22,
       {},
       [](IniRequest& r, Areas& a, uint32_t) {
         a.tag = chars("S");
         a.item = entry("k", 1);
         a.value = entry("v25", 3);
         r.tag_length = 1;
         r.key_length = 1;
         r.list_count = 1;
         r.text_length = 3;
       }},
      {"FirstSection", 30, 18, {}, section_names},
      {"NextSection", 31, 18, {30}, section_names},
      {"Nothing", 32, 4, {}, no_areas},
      {"UnlistedCode", 65535, 4, {}, no_areas},
  };
}

// What one call left behind, compared between a short record and the full one.
struct Outcome {
  std::vector<uint8_t> sent;    // the caller's record before the call
  std::vector<uint8_t> record;  // the caller's record after the call
  Areas areas;
  std::vector<uint8_t> list;  // list memory the call allocated, if any
  int handle = -1;            // after the call: 0, 1 the test's context, 2 another; -1 not held
  int list_pointer = -1;      // after the call: 0, 1 the caller's list, 2 another; -1 not held
  uint16_t close_status = 0;  // of closing the test's context afterwards
  std::vector<std::string> files;  // ro.ini, up.ini, new.ini (or "absent") at the end
};

class ShortRequest : public IniTest {
 protected:
  // Runs the case with a record of the given length (27: the full record) on fresh files
  // and a fresh context opened for update on ro.ini and up.ini; function replaces the
  // case's own code when given.
  Outcome run(const Case& c, size_t length, std::optional<uint16_t> function = {}) {
    write_file("ro.ini", READ_ONLY);
    write_file("up.ini", UPDATED);
    std::filesystem::remove(dir_ / "new.ini");
    const size_t areas_at_start = rt::areas_in_use();
    const size_t files_at_start = rt::open_file_count();
    EXPECT_EQ(open({(dir_ / "ro.ini").string(), (dir_ / "up.ini").string()}, 2), 0);

    void* caller_list = nullptr;
    const bool continues_list = c.function == 13 || c.function == 14;
    if (continues_list) {
      EXPECT_EQ(rt::alloc_mem(&caller_list, 2 + BUFFER, 0), rt::OK);
    }
    const uint32_t list = rt::address32(caller_list);
    for (uint16_t first : c.before) {
      IniRequest r = base();
      Areas a;
      const Case* prior = nullptr;
      for (const Case& other : all_) prior = other.function == first ? &other : prior;
      prior->make(r, a, list);
      r.function = first;
      IniRequest out = call_qzini(r, a.tag.data(), a.item.data(), a.value.data());
      EXPECT_EQ(out.status, 0) << "function " << first << " before the call";
    }

    IniRequest in = base();
    in.function = c.function;
    Areas areas;
    c.make(in, areas, list);
    if (function) in.function = *function;
    std::vector<uint8_t> full = in.encode();
    store_native16(Bytes(full), 0, static_cast<uint16_t>(length));
    // The record area is exactly as long as the record (the length field itself at least).
    const size_t area_size = std::max<size_t>(length, 2);
    std::unique_ptr<uint8_t[]> record(new uint8_t[area_size]);
    std::memcpy(record.get(), full.data(), area_size);
    auto data = [](std::vector<char>& v) { return v.empty() ? nullptr : v.data(); };
    void* parameters[4] = {record.get(), data(areas.tag), data(areas.item), data(areas.value)};
    EXPECT_EQ(rt::call_program("qzini", std::span<void* const>(parameters, 4)), rt::OK);

    Outcome o;
    o.sent.assign(full.begin(), full.begin() + area_size);
    o.record.assign(record.get(), record.get() + area_size);
    o.areas = areas;
    std::memcpy(full.data(), record.get(), area_size);
    const IniRequest out = IniRequest::decode(full.data());
    // A context the call opened, or a list it allocated, belongs to the caller now.
    if ((c.function == 1 || c.function == 2) && length >= 8 && out.handle != 0) {
      IniRequest close_it;
      close_it.function = 3;
      close_it.handle = out.handle;
      EXPECT_EQ(call_qzini(close_it, nullptr, nullptr, nullptr).status, 0);
    }
    // Handles differ from run to run: compared as what they name.
    if (length >= 8) o.handle = out.handle == 0 ? 0 : out.handle == handle_ ? 1 : 2;
    if (length >= 12) o.list_pointer = out.list_pointer == 0 ? 0 : out.list_pointer == list ? 1 : 2;
    if ((c.function == 12 || c.function == 24) && length >= 12 && out.list_pointer != 0) {
      auto* bytes = static_cast<uint8_t*>(rt::from_address32(out.list_pointer));
      o.list.assign(bytes, bytes + out.list_count * (2 + BUFFER));
      EXPECT_EQ(rt::free_mem(bytes), rt::OK);
    }
    if (caller_list != nullptr) {
      auto* bytes = static_cast<uint8_t*>(caller_list);
      o.list.assign(bytes, bytes + 2 + BUFFER);
      EXPECT_EQ(rt::free_mem(caller_list), rt::OK);
    }
    o.close_status = close();
    EXPECT_EQ(rt::areas_in_use(), areas_at_start) << "memory left behind";
    EXPECT_EQ(rt::open_file_count(), files_at_start) << "a file left open";
    for (const char* name : {"ro.ini", "up.ini", "new.ini"}) {
      std::filesystem::path p = dir_ / name;
      o.files.push_back(std::filesystem::exists(p) ? read_file(p.string()) : "absent");
    }
    return o;
  }

  std::vector<Case> all_ = cases(dir_);
};

TEST_F(ShortRequest, EveryLengthOfEveryFunctionStaysWithinTheRecord) {
  all_ = cases(dir_);
  for (const Case& c : all_) {
    SCOPED_TRACE(c.what);
    const Outcome reference = run(c, 27);
    // What the same preparation gives when the call does nothing at all.
    const Outcome untouched = run(c, 27, FN_NOTHING);
    for (size_t length = 0; length < 27; ++length) {
      SCOPED_TRACE("length " + std::to_string(length));
      const Outcome got = run(c, length);
      if (length >= c.needs) {
        // Performed: what the full record gives, within the record's own bytes.
        // Bytes 0-1 hold the length, 4-7 the handle, 8-11 an allocated list's address.
        EXPECT_TRUE(std::equal(got.record.begin() + 2,
                               got.record.begin() + std::min<size_t>(length, 4),
                               reference.record.begin() + 2));
        if (length > 12) {
          EXPECT_TRUE(
              std::equal(got.record.begin() + 12, got.record.end(), reference.record.begin() + 12));
        }
        EXPECT_EQ(got.handle, length >= 8 ? reference.handle : -1);
        EXPECT_EQ(got.list_pointer, length >= 12 ? reference.list_pointer : -1);
        EXPECT_TRUE(got.areas == reference.areas);
        EXPECT_EQ(got.list, reference.list);
        EXPECT_EQ(got.close_status, reference.close_status);
        EXPECT_EQ(got.files, reference.files);
        continue;
      }
      // Refused: the record comes back as it was sent (with status 1 where it holds the
      // status); areas, list, context and files are as a call that does nothing leaves
      // them.
      std::vector<uint8_t> expected = got.sent;
      expected.resize(27, 0);
      store_native16(Bytes(expected), 22, ST_NOT_FOUND);
      expected.resize(got.sent.size());
      EXPECT_EQ(got.record, expected);
      EXPECT_TRUE(got.areas == untouched.areas);
      EXPECT_EQ(got.list, untouched.list);
      EXPECT_EQ(got.close_status, 0);
      EXPECT_EQ(got.files, untouched.files);
    }
  }
}

}  // namespace
}  // namespace qb::ini::test
