// Program information: the calling module named from the return address its call left,
// per-module handles with stable identifiers, look-up by base name while loaded, the
// host's cancel with its cancel procedures, and names shortened to fit the buffer.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/bytes.h"
#include "runtime/services.h"
#include "support/temp_dir.h"

// The entry the probe module calls, as an instrumented program calls an entry of the
// library: it records its return address first.
extern "C" __attribute__((visibility("default"))) int qbtest_program_info(unsigned function,
                                                                          unsigned char* block,
                                                                          char* name,
                                                                          unsigned* length) {
  qb::rt::CallerScope scope(__builtin_return_address(0));
  return static_cast<int>(qb::rt::get_program_info(function, block, name, length));
}

namespace qb::rt {
namespace {

namespace fs = std::filesystem;
using ProbeEntry = int (*)(unsigned, unsigned char*, char*, unsigned*);

struct Answer {
  Status status;
  std::string name;  // the name buffer's content without trailing spaces
  uint32_t handle;
  uint32_t state;
  uint16_t identifier;  // the 2 bytes the handle addresses
};

std::string trimmed(const char* buffer, size_t length) {
  std::string text(buffer, length);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Answer ask(ProbeEntry entry, uint32_t function, const std::string& by_name = "",
           uint32_t capacity = 100) {
  uint8_t block[20] = {};
  store_native32(Bytes(block, 20), PI_SIZE, 20);
  store_native32(Bytes(block, 20), PI_FLAGS, 1);
  std::string buffer =
      function == 1 ? by_name + std::string(255 - by_name.size(), ' ') : std::string(capacity, '#');
  uint32_t length = function == 1 ? static_cast<uint32_t>(by_name.size()) : capacity;
  Answer answer;
  answer.status = entry != nullptr
                      ? static_cast<Status>(entry(function, block, buffer.data(), &length))
                      : get_program_info(function, block, buffer.data(), &length);
  answer.name = function == 1 ? std::string() : trimmed(buffer.data(), capacity);
  answer.handle = load_native32(ConstBytes(block, 20), PI_HANDLE);
  answer.state = load_native32(ConstBytes(block, 20), PI_STATE);
  answer.identifier =
      answer.handle == 0
          ? 0
          : load_be16(ConstBytes(static_cast<uint8_t*>(from_address32(answer.handle)), 2), 0);
  return answer;
}

class Module {
 public:
  explicit Module(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr)
      entry_ = reinterpret_cast<ProbeEntry>(dlsym(handle_, "qbprobe_program_info"));
  }
  ~Module() { close(); }
  void close() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
  }
  ProbeEntry entry() const { return entry_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  ProbeEntry entry_ = nullptr;
};

class ProgramInfo : public ::testing::Test {
 protected:
  // A copy of the probe module under a name of its own, so that each test sees a module
  // that no other test has loaded.
  std::string copy_probe(const std::string& relative) {
    std::string path = dir.file(relative);
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(QB_PROBE_MODULE, path);
    return path;
  }
  void TearDown() override { restore_services(); }
  test::TempDir dir;
};

TEST_F(ProgramInfo, CallingModuleIsNamedByItsAbsolutePathWithAStableIdentifier) {
  std::string path = copy_probe("first.so");
  Module module(path);
  ASSERT_NE(module.entry(), nullptr) << dlerror();
  Answer first = ask(module.entry(), 0);
  EXPECT_EQ(first.status, OK);
  EXPECT_EQ(first.name, path);
  ASSERT_NE(first.handle, 0u);
  EXPECT_GE(first.identifier, 1);
  EXPECT_EQ(first.state, 0u);
  for (uint32_t function : {2u, 7u, 3u}) {
    Answer again = ask(module.entry(), function);
    EXPECT_EQ(again.name, path) << function;
    EXPECT_EQ(again.handle, first.handle) << function;
  }

  std::string other_path = copy_probe("second.so");
  Module other(other_path);
  Answer second = ask(other.entry(), 0);
  EXPECT_EQ(second.name, other_path);
  EXPECT_GT(second.identifier, first.identifier);  // numbered in the order first seen

  module.close();
  Module reloaded(path);
  Answer back = ask(reloaded.entry(), 0);
  EXPECT_EQ(back.identifier, first.identifier);  // the same module file keeps its number
  EXPECT_EQ(back.handle, first.handle);
}

TEST_F(ProgramInfo, ByBaseNameWhileLoadedAndNotFoundAfterDlclose) {
  std::string path = copy_probe("byname.so");
  Module module(path);
  ASSERT_NE(module.entry(), nullptr) << dlerror();
  Answer seen = ask(module.entry(), 0);
  Answer found = ask(nullptr, 1, "byname");
  EXPECT_EQ(found.status, OK);
  EXPECT_EQ(found.handle, seen.handle);
  EXPECT_EQ(found.state, 0u);
  EXPECT_EQ(ask(nullptr, 1, "byname.so").status, PROGRAM_NOT_FOUND);  // base name only
  EXPECT_EQ(ask(nullptr, 1, "never-seen").status, PROGRAM_NOT_FOUND);
  module.close();
  EXPECT_EQ(ask(nullptr, 1, "byname").status, PROGRAM_NOT_FOUND);
}

// Namesakes in two directories, each loaded by the same relative name from its own
// directory, the second after the first was unloaded (the loader then usually puts it at
// the same address): each is named by its own absolute path, and by base name only the
// one still loaded is found.
TEST_F(ProgramInfo, NamesakeLoadedWhereAnUnloadedOneLayIsTheOtherModule) {
  std::string first_path = copy_probe("one/samespot.so");
  std::string second_path = copy_probe("two/samespot.so");
  std::string saved = fs::current_path();

  fs::current_path(dir.file("one"));
  auto first = std::make_unique<Module>("./samespot.so");
  ASSERT_NE(first->entry(), nullptr) << dlerror();
  Dl_info first_place{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(first->entry()), &first_place), 0);
  Answer one = ask(first->entry(), 0);
  first->close();

  fs::current_path(dir.file("two"));
  Module second("./samespot.so");
  ASSERT_NE(second.entry(), nullptr) << dlerror();
  Dl_info second_place{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(second.entry()), &second_place), 0);
  fs::current_path("/");  // the names the loader holds are relative: no help from here on
  Answer two = ask(second.entry(), 0);
  Answer by_name = ask(nullptr, 1, "samespot");
  fs::current_path(saved);

  EXPECT_EQ(one.name, first_path);
  EXPECT_EQ(two.name, second_path);
  EXPECT_NE(two.identifier, one.identifier);
  EXPECT_EQ(by_name.status, OK);
  EXPECT_EQ(by_name.handle, two.handle);
  if (first_place.dli_fbase != second_place.dli_fbase) {
    std::printf("note: the second module was loaded at another address\n");
  }
  second.close();
  EXPECT_EQ(ask(nullptr, 1, "samespot").status, PROGRAM_NOT_FOUND);
}

// Whatever shape of name the loader was given, the module is named by its absolute path,
// also once the process has changed directory: an absolute name as it is, one with "."
// or ".." components or doubled separators, or a relative one, through what the system
// says of the mapping.
TEST_F(ProgramInfo, EveryShapeOfLoaderNameGivesTheAbsolutePathAfterAChangeOfDirectory) {
  struct Shape {
    const char* file;    // below the test's directory
    const char* opened;  // the name given to the loader; "@" stands for the directory
    bool relative;       // opened from the test's directory
  };
  const Shape shapes[] = {
      {"plain.so", "@/plain.so", false},
      {"sub/dotted.so", "@/sub/./dotted.so", false},
      {"up.so", "@/sub/../up.so", false},
      {"sub/doubled.so", "@/sub//doubled.so", false},
      {"sub/relative.so", "./sub/relative.so", true},
  };
  fs::create_directories(dir.file("sub"));
  std::string saved = fs::current_path();
  for (const Shape& shape : shapes) {
    std::string path = copy_probe(shape.file);
    std::string opened = shape.opened;
    if (opened[0] == '@') opened = dir.path() + opened.substr(1);
    if (shape.relative) fs::current_path(dir.path());
    Module module(opened);
    fs::current_path("/");
    ASSERT_NE(module.entry(), nullptr) << opened << ": " << dlerror();
    EXPECT_EQ(ask(module.entry(), 0).name, path) << opened;
    std::string base = fs::path(path).stem();
    EXPECT_EQ(ask(nullptr, 1, base).status, OK) << opened;
  }
  fs::current_path(saved);
}

// A module unloaded and loaded again by another program of the process: found again by
// base name once it is back, under its first identifier, before it calls anything.
TEST_F(ProgramInfo, ModuleLoadedAgainIsFoundBeforeItCalls) {
  std::string path = copy_probe("again.so");
  auto module = std::make_unique<Module>(path);
  ASSERT_NE(module->entry(), nullptr) << dlerror();
  Answer seen = ask(module->entry(), 0);
  module->close();
  EXPECT_EQ(ask(nullptr, 1, "again").status, PROGRAM_NOT_FOUND);
  Module back(path);
  Answer found = ask(nullptr, 1, "again");
  EXPECT_EQ(found.status, OK);
  EXPECT_EQ(found.handle, seen.handle);
}

std::vector<uint32_t> cancel_calls;
int32_t record_cancel(uint32_t, uint32_t, uint32_t, uint32_t) {
  cancel_calls.push_back(1);
  return 0;
}

TEST_F(ProgramInfo, HostCancelCallsTheCancelProceduresOnceAndMarksTheModule) {
  std::string path = copy_probe("cancelled.so");
  Module module(path);
  ASSERT_NE(module.entry(), nullptr) << dlerror();
  Answer seen = ask(module.entry(), 0);
  cancel_calls.clear();
  ASSERT_EQ(cancel_proc(0, seen.handle, record_cancel), OK);
  host_cancel_program("cancelled");
  EXPECT_EQ(cancel_calls.size(), 1u);
  Answer state = ask(nullptr, 1, "cancelled");
  EXPECT_EQ(state.status, OK);
  EXPECT_EQ(state.state & PI_STATE_CANCELLED, PI_STATE_CANCELLED);
  host_cancel_program("cancelled");
  EXPECT_EQ(cancel_calls.size(), 1u);   // called once
  host_cancel_program("not-a-module");  // harmless

  ask(module.entry(), 0);  // the program is entered again: live once more
  EXPECT_EQ(ask(nullptr, 1, "cancelled").state & PI_STATE_CANCELLED, 0u);
}

TEST_F(ProgramInfo, LongPathIsShortenedToFitTheBuffer) {
  std::string deep = "d/" + std::string(40, 'x') + "/" + std::string(40, 'y') + "/long.so";
  std::string path = copy_probe(deep);
  ASSERT_GT(path.size(), 100u);
  Module module(path);
  ASSERT_NE(module.entry(), nullptr) << dlerror();
  std::string saved = fs::current_path();

  fs::current_path(dir.path());
  Answer relative = ask(module.entry(), 0);
  fs::current_path("/");
  Answer tail = ask(module.entry(), 0);
  Answer narrow = ask(module.entry(), 0, "", 12);
  fs::current_path(saved);

  EXPECT_EQ(relative.name, deep);
  EXPECT_EQ(tail.name, "/" + deep);  // the longest trailing part that fits
  EXPECT_EQ(narrow.name, "/long.so");
  EXPECT_EQ(relative.handle, tail.handle);
}

TEST_F(ProgramInfo, PathWithABlankComesBackQuoted) {
  std::string path = copy_probe("with blank/probe.so");
  Module module(path);
  ASSERT_NE(module.entry(), nullptr) << dlerror();
  EXPECT_EQ(ask(module.entry(), 0).name, '"' + path + '"');
}

TEST_F(ProgramInfo, OutsideAnyEntryTheMainProgramIsDescribed) {
  Answer answer = ask(nullptr, 0);
  EXPECT_EQ(answer.status, OK);
  EXPECT_EQ(answer.name, fs::read_symlink("/proc/self/exe").string());
  EXPECT_NE(answer.handle, 0u);
}

TEST_F(ProgramInfo, BadRequestsAreRefused) {
  EXPECT_EQ(ask(nullptr, 5).status, BAD_PARAMETER);
  uint8_t block[20] = {};
  store_native32(Bytes(block, 20), PI_SIZE, 16);
  char name[100];
  uint32_t length = 100;
  EXPECT_EQ(get_program_info(0, block, name, &length), BAD_PARAMETER);
}

TEST_F(ProgramInfo, CanBeReplacedThroughTheTable) {
  void* area = nullptr;
  ASSERT_EQ(alloc_mem(&area, 16, 0), OK);
  store_be16(Bytes(static_cast<uint8_t*>(area), 2), 0, 77);
  services().program_info = [area](uint32_t, uint8_t* block, char* name, uint32_t* length) {
    store_native32(Bytes(block, 20), PI_HANDLE, address32(area));
    std::memset(name, ' ', *length);
    std::memcpy(name, "/app/prog.so", 12);
    return OK;
  };
  Answer answer = ask(nullptr, 0);
  EXPECT_EQ(answer.name, "/app/prog.so");
  EXPECT_EQ(answer.identifier, 77);
  EXPECT_EQ(free_mem(area), OK);
}

}  // namespace
}  // namespace qb::rt
