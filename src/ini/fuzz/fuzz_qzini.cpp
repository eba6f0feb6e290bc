// Fuzz target: the ini reader through QZINI. The input gives one to three ini files and a
// sequence of calls on a context opened for reading or for update: every function code,
// fuzzed sizes, tags, keys, lists and request lengths, each area exactly as large as the
// request says. Afterwards the files opened for reading are byte for byte as written, no
// stray file is left in the folder, and every handle, virtual file and memory area the
// reader took is released.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ini/qzini.h"
#include "ini/request.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace {

using namespace qb;
using namespace qb::ini;
namespace fs = std::filesystem;

constexpr size_t NAME_WIDTH = 265;
constexpr uint16_t MAX_SIZE = 300;  // largest area size the calls use
constexpr uint32_t MAX_COUNT = 8;   // largest list or array

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "qzini fuzz check failed: %s\n", what);
  std::abort();
}

const fs::path& work_dir() {
  // Never destroyed, so that the exit handler that removes the folder can still name it.
  static const fs::path* dir = [] {
    std::string pattern = (fs::temp_directory_path() / "qzini-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
    auto* made = new fs::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(work_dir(), ignored);
    });
    return made;
  }();
  return *dir;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::vector<char> exact(size_t size, char fill) { return std::vector<char>(size, fill); }
char* data_or_null(std::vector<char>& v) { return v.empty() ? nullptr : v.data(); }

// The fields of one request, and a call of QZINI with a record of the chosen length in an
// area of exactly that size.
struct Fields {
  uint16_t function = 0;
  uint32_t handle = 0;
  uint32_t list_pointer = 0;
  uint32_t list_count = 0;
  uint16_t tag_length = 0;
  uint16_t key_length = 0;
  uint16_t text_length = 0;
  uint8_t file_number = 0;
  uint8_t search_order = 0;
  uint8_t case_option = 0;
};

struct Reply {
  size_t length;  // of the record the call was given
  uint16_t status;
  uint32_t handle;
  uint32_t list_pointer;
  uint32_t list_count;
};

Reply call(const Fields& f, size_t length, std::vector<char>& tag, std::vector<char>& item,
           std::vector<char>& value) {
  std::array<uint8_t, INI_REQUEST_SIZE> full{};
  store_native16(full, INI_REQUEST_LENGTH.offset, static_cast<uint16_t>(length));
  store_native16(full, INI_FUNCTION.offset, f.function);
  store_native32(full, INI_HANDLE.offset, f.handle);
  store_native32(full, INI_LIST_POINTER.offset, f.list_pointer);
  store_native32(full, INI_LIST_COUNT.offset, f.list_count);
  store_native16(full, INI_TAG_LENGTH.offset, f.tag_length);
  store_native16(full, INI_KEY_LENGTH.offset, f.key_length);
  store_native16(full, INI_TEXT_LENGTH.offset, f.text_length);
  store_native16(full, INI_STATUS.offset, 0xEEEE);
  full[INI_FILE_NUMBER.offset] = f.file_number;
  full[INI_SEARCH_ORDER.offset] = f.search_order;
  full[INI_CASE_OPTION.offset] = f.case_option;

  const size_t area_size = std::max<size_t>(length, 2);
  std::unique_ptr<uint8_t[]> record(new uint8_t[area_size]);
  std::memcpy(record.get(), full.data(), area_size);
  void* parameters[4] = {record.get(), data_or_null(tag), data_or_null(item), data_or_null(value)};
  if (rt::call_program("qzini", std::span<void* const>(parameters, 4)) != rt::OK) {
    fail("qzini is not callable");
  }
  std::array<uint8_t, INI_REQUEST_SIZE> back = full;
  std::memcpy(back.data(), record.get(), area_size);
  if (length < INI_REQUEST_SIZE &&
      !std::equal(back.begin() + area_size, back.end(), full.begin() + area_size)) {
    fail("bytes past the record changed");  // cannot happen: they were never given
  }
  if (load_native16(back, INI_REQUEST_LENGTH.offset) != length) fail("the length changed");
  Reply reply{length, load_native16(back, INI_STATUS.offset),
              load_native32(back, INI_HANDLE.offset), load_native32(back, INI_LIST_POINTER.offset),
              load_native32(back, INI_LIST_COUNT.offset)};
  if (length >= INI_STATUS.end() && reply.status > ST_IN_USE) fail("a status outside 0-4");
  return reply;
}

// Mostly the full record; now and then one of any shorter length.
size_t record_length(FuzzedDataProvider& in) {
  return in.ConsumeIntegralInRange<uint8_t>(0, 15) == 0 ? in.ConsumeIntegralInRange<size_t>(0, 26)
                                                        : INI_REQUEST_SIZE;
}

uint16_t size_of(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(0, 24)
                          : in.ConsumeIntegralInRange<uint16_t>(0, MAX_SIZE);
}

// A name to look for: one of a few that the seeds use, or fuzzed text.
std::string name_text(FuzzedDataProvider& in) {
  static const char* const known[] = {"S", "QUILBRANE", "T", "k", "key", "", "s", "U"};
  if (in.ConsumeBool()) return known[in.ConsumeIntegralInRange<size_t>(0, std::size(known) - 1)];
  return in.ConsumeRandomLengthString(40);
}

std::vector<char> text_area(const std::string& text) { return {text.begin(), text.end()}; }

// Entries of a key array or value list: 2-byte native length, then width characters.
std::vector<char> entries(FuzzedDataProvider& in, uint32_t count, uint16_t width) {
  std::vector<char> area;
  for (uint32_t n = 0; n < count; ++n) {
    std::string text = name_text(in);
    uint16_t length = std::min<uint16_t>(static_cast<uint16_t>(text.size()), width);
    if (in.ConsumeBool()) length = in.ConsumeIntegralInRange<uint16_t>(0, width);
    size_t at = area.size();
    area.resize(at + 2 + width, ' ');
    store_native16(Bytes(reinterpret_cast<uint8_t*>(area.data() + at), 2), 0, length);
    std::memcpy(area.data() + at + 2, text.data(), std::min<size_t>(text.size(), width));
  }
  return area;
}

void one_call(FuzzedDataProvider& in, uint32_t& handle) {
  static const uint16_t functions[] = {3,  10, 11, 12, 13, 14, 15, 16, 20, 21,   22,
                                       23, 24, 25, 30, 31, 32, 0,  4,  33, 65535};
  Fields f;
  f.function = in.PickValueInArray(functions);
  f.handle = handle;
  if (in.ConsumeIntegralInRange<uint8_t>(0, 31) == 0) f.handle = in.ConsumeIntegral<uint32_t>();
  f.search_order = in.ConsumeIntegral<uint8_t>();
  f.case_option = in.ConsumeIntegral<uint8_t>();
  f.text_length = size_of(in);
  f.key_length = size_of(in);
  f.list_count = in.ConsumeIntegralInRange<uint32_t>(0, MAX_COUNT);
  const size_t length = record_length(in);

  std::vector<char> tag, item, value;
  const uint16_t fn = f.function;
  if (fn == 30 || fn == 31) {
    f.tag_length = size_of(in);
    tag = exact(f.tag_length, '~');
  } else {
    tag = text_area(name_text(in));
    f.tag_length = static_cast<uint16_t>(tag.size());
  }
  if (fn == 10 || fn == 11) item = exact(f.text_length, '~');
  if (fn == 20 || fn == 21) {
    item = text_area(name_text(in));
    f.key_length = static_cast<uint16_t>(item.size());
    value = fn == 20 ? exact(f.text_length, '~') : text_area(in.ConsumeRandomLengthString(60));
    if (fn == 21) f.text_length = static_cast<uint16_t>(value.size());
  }
  if (fn == 22 || fn == 23) {
    item = exact(f.key_length, '~');
    value = exact(f.text_length, '~');
  }
  if (fn == 24 || fn == 25) item = entries(in, f.list_count, f.key_length);
  if (fn == 25) value = entries(in, f.list_count, f.text_length);
  if (fn == 15 || fn == 16) {
    for (uint32_t n = 0; n < f.list_count; ++n) {
      std::string line = in.ConsumeRandomLengthString(f.text_length);
      line.resize(f.text_length, ' ');
      item.insert(item.end(), line.begin(), line.end());
    }
  }

  // Lists: the reader's own (pointer 0) or one of the caller's of exactly the capacity.
  const bool uses_list = fn == 12 || fn == 13 || fn == 14 || fn == 24;
  void* caller_list = nullptr;
  const size_t entry_size = size_t{f.text_length} + 2;
  if (uses_list && in.ConsumeBool()) {
    if (rt::alloc_mem(&caller_list, static_cast<uint32_t>(f.list_count * entry_size), 0) !=
        rt::OK) {
      fail("no memory for a list");
    }
    f.list_pointer = rt::address32(caller_list);
  }

  Reply reply = call(f, length, tag, item, value);

  if (uses_list && length >= INI_LIST_COUNT.end() && reply.list_pointer != 0) {
    const uint32_t capacity = caller_list != nullptr ? f.list_count : reply.list_count;
    if (reply.list_count > capacity) fail("more list entries than the list holds");
    // Every entry given back is readable (the sanitizer sees a list overrun here).
    auto* list = static_cast<uint8_t*>(rt::from_address32(reply.list_pointer));
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < reply.list_count * entry_size; ++i) sink = sink ^ list[i];
    if (reply.list_pointer != f.list_pointer && rt::free_mem(list) != rt::OK) {
      fail("a list the reader gave back is not an area of its own");
    }
  }
  if (caller_list != nullptr) rt::free_mem(caller_list);
  if (fn == 3 && length >= INI_HANDLE.end() && f.handle == handle) {
    if (reply.handle != 0) fail("a close left the handle");
    handle = 0;
  }
}

void run(FuzzedDataProvider& in) {
  const fs::path& dir = work_dir();
  const size_t file_count = in.ConsumeIntegralInRange<size_t>(1, 3);
  const bool for_update = in.ConsumeBool();
  // The update file is sometimes absent, so that the reader creates it.
  const bool update_file_absent = for_update && in.ConsumeIntegralInRange<uint8_t>(0, 3) == 0;
  std::vector<fs::path> paths;
  std::vector<std::string> contents;
  std::string names;
  for (size_t i = 0; i < file_count; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".ini"));
    contents.push_back(in.ConsumeRandomLengthString(4096));
    if (!(update_file_absent && i + 1 == file_count)) write_all(paths[i], contents[i]);
    std::string field = paths[i].string();
    field.resize(NAME_WIDTH, ' ');
    names += field;
  }

  Fields open;
  open.function = for_update ? FN_OPEN_UPDATE : FN_OPEN_READ;
  open.file_number = static_cast<uint8_t>(file_count);
  open.text_length = NAME_WIDTH;
  open.search_order = in.ConsumeIntegral<uint8_t>();
  open.case_option = in.ConsumeIntegral<uint8_t>();
  std::vector<char> none, name_area(names.begin(), names.end());
  Reply opened = call(open, record_length(in), none, name_area, none);
  uint32_t handle = opened.length >= INI_HANDLE.end() ? opened.handle : 0;
  if (handle != 0 && opened.length >= INI_STATUS.end() && opened.status != ST_DONE) {
    fail("a handle with a failed open");
  }

  const int calls = in.ConsumeIntegralInRange<int>(0, 24);
  for (int i = 0; i < calls && in.remaining_bytes() > 0; ++i) one_call(in, handle);

  if (handle != 0) {
    Fields close;
    close.function = FN_CLOSE;
    close.handle = handle;
    Reply closed = call(close, INI_REQUEST_SIZE, none, none, none);
    if (closed.handle != 0) fail("the final close left the handle");
    // The handle is gone for good.
    Fields again;
    again.function = FN_FIRST_SECTION;
    again.handle = handle;
    std::vector<char> tag = exact(8, '~');
    again.tag_length = 8;
    if (call(again, INI_REQUEST_SIZE, tag, none, none).status != ST_NOT_FOUND) {
      fail("a closed context still answers");
    }
  }

  const size_t read_only = for_update ? file_count - 1 : file_count;
  for (size_t i = 0; i < read_only; ++i) {
    if (read_all(paths[i]) != contents[i]) fail("a file opened for reading changed");
  }
  std::set<fs::path> allowed(paths.begin(), paths.end());
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (allowed.count(e.path()) == 0) fail("a stray file was left in the folder");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool defined = [] {
    rt::define_program(program_definition());
    return true;
  }();
  (void)defined;
  rt::cancel_program("qzini");  // every input starts from the reader's initial storage
  const size_t areas = rt::areas_in_use();
  const size_t files = rt::open_file_count();
  const size_t vfiles = rt::open_vfile_count();

  FuzzedDataProvider in(data, size);
  run(in);

  if (rt::open_file_count() != files) fail("a file handle was left open");
  if (rt::open_vfile_count() != vfiles) fail("a virtual file was left open");
  if (rt::areas_in_use() != areas) fail("memory was left allocated");
  for (const fs::directory_entry& e : fs::directory_iterator(work_dir())) fs::remove(e.path());
  return 0;
}
