// Calls between programs by name. A program that was cancelled, or never called, has its
// storage brought to its initial values before its next call runs.
#include <cctype>
#include <map>
#include <string>

#include "runtime/process_exit.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

// Keeps a table of programs under lower-case names and runs them on request. Defining or
// cancelling a program marks it for a reset, which the next call performs before entering it. At
// process exit the shutdown entries run in key order, not in order of definition.
struct DefinedProgram {
  ProgramEntry entry;
  void (*reset_storage)();
  void (*shutdown)();
  bool needs_reset;
};

// Never deleted, so the table still exists when the exit handler walks it.
std::map<std::string, DefinedProgram>& programs() {
  static auto* table = new std::map<std::string, DefinedProgram>;
  return *table;
}

std::string key_of(std::string_view name) {
  size_t end = name.find_first_of(std::string_view(" \0", 2));
  std::string key(name.substr(0, end));
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

void define_program(const ProgramDefinition& program) {
  programs()[key_of(program.name)] =
      DefinedProgram{program.entry, program.reset_storage, program.shutdown, true};
  ensure_exit_handler();
}

Status call_program(std::string_view name, std::span<void* const> parameters, int32_t* returned) {
  auto it = programs().find(key_of(name));
  if (it == programs().end() || it->second.entry == nullptr) return PROGRAM_UNKNOWN;
  DefinedProgram& program = it->second;
  if (program.needs_reset) {
    // Cleared before the program runs, so a cancel issued while it is running still holds for the
    // next call.
    program.needs_reset = false;
    if (program.reset_storage != nullptr) program.reset_storage();
  }
  int32_t value = program.entry(parameters);
  if (returned != nullptr) *returned = value;
  return OK;
}

Status cancel_program(std::string_view name) {
  auto it = programs().find(key_of(name));
  if (it == programs().end()) return PROGRAM_UNKNOWN;
  it->second.needs_reset = true;
  return OK;
}

void shut_down_programs() {
  static bool done = false;
  if (done) return;
  // Set before the loop, so a shutdown entry that ends the run unit again does not start a second
  // pass.
  done = true;
  for (auto& [name, program] : programs()) {
    if (program.shutdown != nullptr) program.shutdown();
  }
}

}  // namespace qb::rt
