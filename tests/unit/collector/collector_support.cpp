// Shared support for the collector's unit tests (see collector_support.h).
#include "collector_support.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "collector/entries.h"
#include "collector/log.h"
#include "collector/state.h"
#include "collector/trace.h"
#include "config/gntcfg.h"
#include "ini/qzini.h"
#include "stophook/stop_hook.h"

namespace qb::collector::testing {
namespace fs = std::filesystem;

// Surrounds the collector with a controlled runtime, so that a test decides who calls, what time
// it is and which programs exist. A test builds a control block with make_block and passes it to
// main_entry through the enter methods; the replaced services answer from the fixture's members,
// and the block's address fields lead to the buffer and record. SetUp installs the services, which
// refer to the fixture, and TearDown must take them out again before the fixture goes. Code that
// ends the process runs through run_in_child, which brings back its console lines and exit status.
uint32_t Block::buffer_address() const {
  return load_native32(ConstBytes(bytes), PCB_BUFFER_ADDRESS);
}

uint32_t Block::record_address() const {
  return load_native32(ConstBytes(bytes), PCB_RECORD_ADDRESS);
}

// The block holds only a 32-bit address, so copies of a Block share one buffer.
uint8_t* Block::buffer() const {
  return static_cast<uint8_t*>(rt::from_address32(buffer_address()));
}

// A view of the record where it lies, PROGRAM_RECORD_SIZE bytes long and not a snapshot: later
// changes show through it.
ConstBytes Block::record() const {
  return {static_cast<const uint8_t*>(rt::from_address32(record_address())), PROGRAM_RECORD_SIZE};
}

// Drops everything but letters and digits and capitalises the first letter of each word: "field's
// mode 2" gives "FieldsMode2". Texts that differ only in punctuation give the same name.
std::string case_name(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (char c : what) {
    if (c == '\'') continue;  // "field's" -> "Fields"
    // The cast matters because isalnum is undefined for negative char values.
    bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (alnum)
      name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = !alnum;
  }
  return name;
}

Block make_block(uint8_t mode, uint32_t item_count, std::string_view timestamp, uint16_t version) {
  Block block;
  Bytes b(block.bytes);
  b[PCB_MODE] = mode;
  // Count and version are stored big-endian whatever the host, 3 items as 00 00 00 03, whereas the
  // address fields are read in native order.
  store_be32(b, PCB_ITEM_COUNT, item_count);
  store_be16(b, PCB_VERSION, version);
  store_text(b, PCB_TIMESTAMP, timestamp);
  return block;
}

namespace {

struct CatalogueText {
  uint16_t set;
  uint16_t number;
  std::string_view text;
};

// Serves both the generated catalogue and test_message, so the expected texts cannot drift from
// the installed ones. Entries of one set must stand together in ascending order, because a $set
// line is written whenever the set changes; set 0 would get none.
constexpr CatalogueText TEST_CATALOGUE[] = {
    {1, 10,
     "Test message 10: the results file can be neither opened nor created, so the coverage "
     "of this run is lost"},
    {1, 11, "Test message 11: memory"},
    {1, 14, "Test message 14: not a results file"},
    {1, 15, "Test message 15: results file not written"},
    {1, 16, "Test message 16: results file not closed"},
    {1, 17, "Test message 17: trace or log file not written"},
    {1, 19, "Test message 19: run ended after an error"},
    {1, 20, "Test message 20: trace from an unregistered program"},
    {1, 22, "Test message 22: wrong interface version"},
    {3, 43, "Test message 43: trace file not created"},
};

}  // namespace

// An unknown message gives "MISSING" instead of a failure here, so the caller's comparison shows
// the gap.
std::string_view test_message(uint16_t set, uint16_t number) {
  for (const CatalogueText& entry : TEST_CATALOGUE) {
    if (entry.set == set && entry.number == number) return entry.text;
  }
  return "MISSING";
}

// Builds the message catalogue with gencat once per process and points NLSPATH at it. When gencat
// fails, the assertion returns before ready is set, so the next call tries again.
void use_test_catalogue() {
  static bool ready = false;
  if (ready) return;
  // The process id keeps test programs running at the same time out of each other's directory.
  fs::path directory =
      fs::temp_directory_path() / ("qb-test-catalogue-" + std::to_string(getpid()));
  fs::create_directories(directory);
  std::ofstream source(directory / "qbrn.msg");
  uint16_t set = 0;
  for (const CatalogueText& entry : TEST_CATALOGUE) {
    // Starts a new set when the number changes: the table gives "$set 1" before message 10 and
    // "$set 3" before message 43.
    if (entry.set != set) source << "$set " << (set = entry.set) << "\n";
    source << entry.number << " " << entry.text << "\n";
  }
  // Closing flushes the text, which gencat reads as a separate process.
  source.close();
  std::string command =
      "gencat " + (directory / "qbrn.cat").string() + " " + (directory / "qbrn.msg").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // catopen puts the catalogue's name in place of %N, so qbrn leads to qbrn.cat.
  setenv("NLSPATH", (directory / "%N.cat").c_str(), 1);
  ready = true;
  // Removed when the test process ends (not when one of its forked children does).
  static pid_t owner = getpid();
  // Static because an exit handler cannot capture locals. Being constructed before the handler is
  // registered, it is destroyed only after the handler has run.
  static fs::path created = directory;
  std::atexit([] {
    if (getpid() != owner) return;
    std::error_code ignored;
    fs::remove_all(created, ignored);
  });
}

// Forks, runs the body in the child and collects each displayed line through a pipe. Changes to
// memory and test failures recorded in the body stay in the child, so the caller has to judge by
// the returned outcome.
ChildOutcome run_in_child(const std::function<void()>& body) {
  ChildOutcome outcome;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "pipe failed";
    return outcome;
  }
  // Output still buffered at the fork would be written twice, once by each process.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return outcome;
  }
  if (child == 0) {
    close(pipe_ends[0]);
    int out = pipe_ends[1];
    // Writes directly to the pipe, without stdio buffering, so lines shown before a signal kills
    // the child still arrive.
    rt::services().display = [out](std::string_view line) {
      std::string text(line);
      text.push_back('\n');
      ssize_t ignored = write(out, text.data(), text.size());
      (void)ignored;
    };
    body();
    // Reached only when the body returns; exit, unlike _exit, runs the registered exit handlers.
    std::exit(0);
  }
  // While the parent held its own write end open, the read loop would never see the end of the
  // pipe.
  close(pipe_ends[1]);
  std::string collected;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], chunk, sizeof chunk)) > 0) collected.append(chunk, n);
  close(pipe_ends[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
  // otherwise block in write and never end.
  waitpid(child, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.exit_status = outcome.exited ? WEXITSTATUS(status) : -1;
  std::istringstream lines(collected);
  for (std::string line; std::getline(lines, line);) outcome.console.push_back(line);
  return outcome;
}

void CollectorTest::SetUp() {
  previous_dir_ = fs::current_path().string();
  // mkdtemp replaces the X characters in place, so the string itself becomes the directory's name.
  std::string pattern = (fs::temp_directory_path() / "qb-collector-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  fs::current_path(dir_);

  use_test_catalogue();
  reset_state();
  rt::define_program(config::program_definition());
  rt::define_program(ini::program_definition());
  rt::define_program(stophook::program_definition());
  rt::cancel_program("gntcfg");
  rt::cancel_program("qzini");
  rt::set_os_capabilities(0);

  rt::ReplaceableServices& services = rt::services();
  // Time and process id come from members the test can set, and a sleep is noted in pauses without
  // waiting.
  services.clock = [this] { return clock; };
  services.sleep = [this](uint32_t ms) { pauses.push_back(ms); };
  services.process_id = [this] { return process_id; };
  services.display = [this](std::string_view line) { console.emplace_back(line); };
  // Saved before the replacement below, which falls back on it; enter_from also puts it back for
  // one call.
  runtime_program_info_ = services.program_info;
  // Function 1 looks up the program named in the field; any other function describes the caller
  // set by set_caller.
  services.program_info = [this](uint32_t function, uint8_t* info, char* name,
                                 uint32_t* name_length) -> rt::Status {
    Bytes block(info, 20);
    if (function == 1) {
      // The name arrives as a space-padded field, so "PROGA   " must be cut to "PROGA" to match a
      // key.
      std::string base(name, *name_length);
      while (!base.empty() && base.back() == ' ') base.pop_back();
      auto found = programs_.find(base);
      if (found == programs_.end()) {
        return runtime_program_info_ ? runtime_program_info_(function, info, name, name_length)
                                     : rt::PROGRAM_NOT_FOUND;
      }
      // An absent program is denied even if the runtime itself could find it.
      if (found->second.presence == Presence::absent) return rt::PROGRAM_NOT_FOUND;
      store_native32(block, rt::PI_HANDLE, handle_for(found->second.identifier));
      store_native32(block, rt::PI_STATE,
                     found->second.presence == Presence::cancelled ? rt::PI_STATE_CANCELLED : 0);
      return rt::OK;
    }
    // Fills the field with spaces first, then copies at most its length: a 5-character name in a
    // field of 8 ends in 3 spaces, and a longer name is cut.
    std::memset(name, ' ', *name_length);
    std::memcpy(name, caller_name_.data(), std::min<size_t>(caller_name_.size(), *name_length));
    store_native32(block, rt::PI_HANDLE, caller_handle_);
    return rt::OK;
  };
  set_caller("/app/bin/PROGA.so");
  // A configuration in the developer's environment would otherwise steer the tests.
  unsetenv("QUILBRANE");
}

void CollectorTest::TearDown() {
  // Nothing of this test may reach the next one or the end of the test program: the
  // collector's exit procedure, an open trace or log file, the configuration.
  rt::exit_proc(rt::EXIT_PROC_DEINSTALL, &exit_procedure);
  rt::exit_proc(rt::EXIT_PROC_DEINSTALL, &stophook::stop_hook_procedure);
  close_trace();
  clean_up();
  reset_state();
  rt::set_os_capabilities(0);
  // The installed services capture this fixture, so they must be gone before it is destroyed.
  rt::restore_services();
  unsetenv("QUILBRANE");
  // Freed only after the state is reset, since handles given to the collector are addresses of
  // these areas.
  for (auto& [identifier, area] : identifier_areas_) rt::free_mem(area);
  identifier_areas_.clear();
  for (void* module : loaded_modules_) dlclose(module);
  loaded_modules_.clear();
  // Leaves the directory before it is removed; a deleted working directory would make the next
  // SetUp's current_path call fail. It also precedes the early return, so kept directories are
  // left too.
  fs::current_path(previous_dir_);
  if (std::getenv("QB_KEEP_TEMP") != nullptr) return;  // kept on request (see TempDir)
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string CollectorTest::path(std::string_view name) const {
  return (fs::path(dir_) / name).string();
}

void CollectorTest::write_file(std::string_view name, std::string_view content) const {
  fs::path target = fs::path(dir_) / name;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened reads as "", so only file_exists tells it from an empty one.
std::string CollectorTest::read_file(std::string_view name) const {
  std::ifstream in(fs::path(dir_) / name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<uint8_t> CollectorTest::read_bytes(std::string_view name) const {
  std::string content = read_file(name);
  return {content.begin(), content.end()};
}

bool CollectorTest::file_exists(std::string_view name) const {
  return fs::exists(fs::path(dir_) / name);
}

std::vector<std::string> CollectorTest::read_lines(std::string_view name) const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(name));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Writes the whole file anew, so a second call drops the lines of the first.
void CollectorTest::configure(const std::vector<std::string>& lines) {
  std::string content = "[QUILBRANE]\n";
  for (const std::string& line : lines) content += line + "\n";
  write_file("quilbrane.ini", content);
  setenv("QUILBRANE", path("quilbrane.ini").c_str(), 1);
}

void CollectorTest::unconfigure() { unsetenv("QUILBRANE"); }

void CollectorTest::set_caller(std::string_view file_name, uint16_t identifier) {
  caller_name_ = std::string(file_name);
  caller_handle_ = handle_for(identifier);
}

void CollectorTest::set_program(std::string_view base_name, Presence presence,
                                uint16_t identifier) {
  programs_[std::string(base_name)] = {presence, identifier};
}

// Gives each identifier one 16-byte area with the identifier big-endian in its first two bytes,
// 0x0102 as 01 02, and returns the area's address as the handle. The same identifier gives the
// same handle until TearDown frees the areas.
uint32_t CollectorTest::handle_for(uint16_t identifier) {
  auto found = identifier_areas_.find(identifier);
  if (found == identifier_areas_.end()) {
    void* area = nullptr;
    EXPECT_EQ(rt::alloc_mem(&area, 16, 0), rt::OK);
    store_be16(Bytes(static_cast<uint8_t*>(area), 16), 0, identifier);
    found = identifier_areas_.emplace(identifier, area).first;
  }
  return rt::address32(found->second);
}

// Loads a copy of the test module under the given name and returns an address inside it, for use
// with enter_from. Copies are needed because dlopen would treat the same file as already loaded.
// On failure the result is null and the test is marked failed.
const void* CollectorTest::load_program_module(std::string_view base_name,
                                               std::string_view subdirectory) {
  std::string file = std::string(base_name) + ".so";
  if (!subdirectory.empty()) {
    fs::create_directories(path(subdirectory));
    file = std::string(subdirectory) + "/" + file;
  }
  std::string copy = path(file);
  fs::copy_file(QB_TEST_PROGRAM_MODULE, copy, fs::copy_options::overwrite_existing);
  void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  if (module == nullptr) return nullptr;
  // Recorded before the symbol lookup, so TearDown closes the module even if the anchor is not
  // found.
  loaded_modules_.push_back(module);
  void* anchor = dlsym(module, "qb_test_program_anchor");
  EXPECT_NE(anchor, nullptr);
  return anchor;
}

// Enters with the runtime's own program_info, so the caller is worked out from module_address and
// not from set_caller. The inner braces end the caller scope before the test's service returns.
int32_t CollectorTest::enter_from(const void* module_address, Block& block) {
  rt::ReplaceableServices& services = rt::services();
  auto chosen = services.program_info;
  services.program_info = runtime_program_info_;
  int32_t returned;
  {
    rt::CallerScope scope(module_address);
    returned = main_entry(block.data());
  }
  services.program_info = chosen;
  return returned;
}

int32_t CollectorTest::enter(Block& block) { return main_entry(block.data()); }

// Enters the same block the given number of times, then copies the recorded bytes into its buffer
// as if the program had run. entries must be at least 1, since the buffer address is used after
// entering, and recorded must fit the buffer.
Block CollectorTest::run_program(std::string_view file_name, uint8_t mode, uint32_t items,
                                 const std::vector<uint8_t>& recorded, int entries) {
  Block block = make_block(mode, items);
  for (int i = 0; i < entries; ++i) enter_as(file_name, block);
  std::copy(recorded.begin(), recorded.end(), block.buffer());
  return block;
}

// Sets the caller with the default identifier, replacing one chosen earlier through set_caller.
int32_t CollectorTest::enter_as(std::string_view file_name, Block& block) {
  set_caller(file_name);
  return enter(block);
}

}  // namespace qb::collector::testing
