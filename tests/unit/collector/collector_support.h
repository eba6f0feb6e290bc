// Shared support for the collector's unit tests: a fixture that gives every test a fresh
// collector state, its own temporary directory (the current directory while the test
// runs), a configuration written as a real ini file, captured console lines, chosen
// program identities, a fixed clock and pauses of 0 ms; and a way to run a piece of a
// test in a child process (fatal errors end the run unit).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "collector/program_record.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::collector::testing {

inline constexpr std::string_view DEFAULT_TIMESTAMP = "20261222101500";

// An instrumented program's control block as the program holds it.
struct Block {
  std::array<uint8_t, PCB_SIZE> bytes{};

  uint8_t* data() { return bytes.data(); }
  uint32_t buffer_address() const;
  uint32_t record_address() const;
  // The coverage buffer the block was handed (null while unregistered).
  uint8_t* buffer() const;
  // The 315-byte record the block names (after registration).
  ConstBytes record() const;
};

// A block before registration: mode byte at offset 4, item count, version, time stamp.
Block make_block(uint8_t mode, uint32_t item_count, std::string_view timestamp = DEFAULT_TIMESTAMP,
                 uint16_t version = PCB_INTERFACE_VERSION);

// The texts of the message catalogue the tests run with (generated once per test
// process and found through NLSPATH), so that each message can be told apart. Message 10
// is longer than a log line.
std::string_view test_message(uint16_t set, uint16_t number);
void use_test_catalogue();

// A test name from a case description (for parameterised tests): its words run together,
// letters and digits only.
std::string case_name(std::string_view what);

// What a piece of a test run in a child process left behind.
struct ChildOutcome {
  bool exited = false;  // ended through exit (not by a signal)
  int exit_status = -1;
  std::vector<std::string> console;  // lines the child displayed
};

// Runs body in a forked child whose console lines are collected. When body returns,
// the child ends as a process does at its end (exit procedures included) with status 0.
ChildOutcome run_in_child(const std::function<void()>& body);

class CollectorTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // ---- Files in the test's own directory (the current directory) ----
  const std::string& dir() const { return dir_; }
  std::string path(std::string_view name) const;
  void write_file(std::string_view name, std::string_view content) const;
  std::string read_file(std::string_view name) const;
  std::vector<uint8_t> read_bytes(std::string_view name) const;
  bool file_exists(std::string_view name) const;
  // Lines of a text file without their line ends.
  std::vector<std::string> read_lines(std::string_view name) const;

  // ---- Configuration: a real ini file named by the variable QUILBRANE ----
  // Writes "quilbrane.ini" with a section QUILBRANE holding the lines and points the
  // variable at it.
  void configure(const std::vector<std::string>& lines);
  // Leaves the variable unset: the next start of run disables the collector.
  void unconfigure();

  // ---- Console ----
  std::vector<std::string> console;  // every line displayed since SetUp or the last clear
  void clear_console() { console.clear(); }

  // ---- Programs as the run-time reports them ----
  // The program that calls the collector from now on: its file name (at most 100
  // characters) and the identifier at the start of its handle's area.
  void set_caller(std::string_view file_name, uint16_t identifier = 1);
  // Program information function 1 by base name. Names never set here are asked of the
  // run-time itself.
  enum class Presence { loaded, cancelled, absent };
  void set_program(std::string_view base_name, Presence presence, uint16_t identifier = 1);
  // Handle (4-byte address) whose area starts with the identifier.
  uint32_t handle_for(uint16_t identifier);

  // ---- Real programs ----
  // Loads a copy of the test program module as "<base_name>.so" in the test directory (or
  // in its subdirectory, when one is given) and returns an address inside it. Entering
  // through that address lets the run-time's own program information identify the
  // program, and the host can cancel it by base name.
  const void* load_program_module(std::string_view base_name, std::string_view subdirectory = {});
  // One entry of that program into the main entry.
  int32_t enter_from(const void* module_address, Block& block);

  // ---- Entering the collector ----
  // One entry of the calling program into the main entry; returns what the entry returns.
  int32_t enter(Block& block);
  // Shorthand: set_caller(file_name) and enter.
  int32_t enter_as(std::string_view file_name, Block& block);
  // A program of this run: a block of the mode and item count entered `entries` times as
  // file_name, whose buffer then gets the recorded bytes (from offset 0).
  Block run_program(std::string_view file_name, uint8_t mode, uint32_t items,
                    const std::vector<uint8_t>& recorded = {}, int entries = 1);

  // The fixed clock every test starts with: 2026-12-22 15:30:45.67.
  rt::LocalTime clock{2026, 12, 22, 15, 30, 45, 67};
  // Pauses asked for, in milliseconds (each returns at once).
  std::vector<uint32_t> pauses;
  uint32_t process_id = 4242;

 private:
  std::string dir_;
  std::string previous_dir_;
  std::string caller_name_;
  uint32_t caller_handle_ = 0;
  std::map<uint16_t, void*> identifier_areas_;
  struct ProgramEntry {
    Presence presence;
    uint16_t identifier;
  };
  std::map<std::string, ProgramEntry, std::less<>> programs_;
  std::function<rt::Status(uint32_t, uint8_t*, char*, uint32_t*)> runtime_program_info_;
  std::vector<void*> loaded_modules_;
};

}  // namespace qb::collector::testing
