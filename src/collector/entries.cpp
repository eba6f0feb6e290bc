// The collector's entries: the main entry with the start of a run, the cancel procedure
// of stored-procedure mode, the exit procedure and the clean-up entry.
#include "collector/entries.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "collector/end_of_run.h"
#include "collector/log.h"
#include "collector/registry.h"
#include "collector/state.h"

namespace qb::collector {
namespace {

// Starts a run on the first call of the main entry, passes program blocks on to registration, and
// ends the run from whichever trigger fits the mode. The entries share the collector state: its
// first-call flag decides whether a start is due, and end-of-run processing sets it again so that
// a later call starts a new run. In stored-procedure mode the run ends when the count of
// outstanding cancellations reaches zero; otherwise a stop hook or an installed exit procedure
// ends it.
constexpr uint8_t SUBSYSTEM_FUNCTION = 2;
constexpr uint16_t OS_INFO_FULL = 28;
constexpr uint16_t OS_INFO_SHORT = 14;
constexpr size_t OS_SYSTEM_TYPE = 2;
constexpr size_t OS_CAPABILITIES = 14;
constexpr uint32_t STOP_HOOK_CAPABILITY = 8;
constexpr uint8_t UNIX_LIKE_SYSTEM_TYPES = 128;
constexpr uint16_t INFO_LEVEL_FULL = 2;
constexpr uint16_t VERSION_MESSAGE = 22;
constexpr uint32_t VERSION_ERROR = 5;

// Asks with the 28-byte block first and falls back to the 14-byte one if that fails. The short
// block ends before the capabilities at offset 14, so the fallback leaves stop_hook_mode at 0 and
// info_level as it was. A system type of 128 gives family flag 0, 127 gives 1.
void query_system_information() {
  CollectorState& s = state();
  s.stop_hook_mode = 0;
  std::array<uint8_t, OS_INFO_FULL> full{};
  store_be16(full, 0, OS_INFO_FULL);
  s.return_code = rt::get_os_info(full.data());
  if (s.return_code == rt::OK) {
    s.system_family_flag = full[OS_SYSTEM_TYPE] >= UNIX_LIKE_SYSTEM_TYPES ? 0 : 1;
    if (load_be32(full, OS_CAPABILITIES) & STOP_HOOK_CAPABILITY) s.stop_hook_mode = 1;
    s.info_level = INFO_LEVEL_FULL;
    return;
  }
  std::array<uint8_t, OS_INFO_SHORT> short_block{};
  store_be16(short_block, 0, OS_INFO_SHORT);
  s.return_code = rt::get_os_info(short_block.data());
  if (s.return_code == rt::OK) {
    s.system_family_flag = short_block[OS_SYSTEM_TYPE] >= UNIX_LIKE_SYSTEM_TYPES ? 0 : 1;
  }
}

// "QUILBRANE Initialized, prog-id" and the calling program's identifier, right-aligned in
// six columns.
void write_start_line() {
  open_log_file();
  ProgramIdentity caller = query_calling_program();
  unsigned identifier = 0;
  if (caller.handle != 0) {
    identifier = load_be16(ConstBytes(record_area(caller.handle), 2), 0);
  }
  char text[64];
  std::snprintf(text, sizeof text, "QUILBRANE Initialized, prog-id%6u", identifier);
  set_log_line(text);
  write_log_line();
}

void start_of_run() {
  CollectorState& s = state();
  query_system_information();
  s.first_call_flag = 0;
  // The information level must be in the record before gntcfg is called, since gntcfg is handed
  // the record itself.
  s.scratch_area_size = 0;
  s.config[config::CFG_INFO_LEVEL] = static_cast<uint8_t>(s.info_level & 0xFF);

  void* parameters[] = {s.config.data()};
  int32_t returned = 0;
  rt::call_program("gntcfg", parameters, &returned);
  s.return_code = static_cast<rt::Status>(returned);
  s.return_code = rt::cancel_program("gntcfg");

  if (cfg(config::CFG_DISABLED)) return;
  // No hook or exit procedure is set up in this mode: cancel_entry ends the run, so the count has
  // to start from zero here.
  if (cfg(config::CFG_STORED_PROCEDURE)) {
    s.cancel_proc_count = 0;
    forget_counted_cancellations();
    return;
  }
  // End-of-run processing de-installs the exit procedure only when this mode is not 1, so the two
  // tests must stay in step.
  if (s.stop_hook_mode == 1) {
    int32_t hook_status = 0;
    rt::call_program("QUILBRANEESSTOP", {}, &hook_status);
    s.return_code = static_cast<rt::Status>(hook_status);
  } else {
    s.return_code = rt::exit_proc(rt::EXIT_PROC_INSTALL, &exit_procedure);
  }
  if (cfg(config::CFG_DEBUG)) write_start_line();
}

}  // namespace

int32_t main_entry(uint8_t* block) {
  CollectorState& s = state();
  set_up_log_descriptor();
  s.return_code = rt::subsystem(SUBSYSTEM_FUNCTION, 0);
  ConstBytes head(block, PCB_HEAD_SIZE);
  if (cfg(config::CFG_DISABLED)) {
    if (load_native32(head, PCB_BUFFER_ADDRESS) == 0) hand_out_scratch_area(block);
    return static_cast<int32_t>(s.return_code);
  }
  if (s.first_call_flag == 1) start_of_run();
  if (load_be16(head, PCB_VERSION) != PCB_INTERFACE_VERSION) {
    fatal_error(VERSION_MESSAGE, VERSION_ERROR, "");
  }
  // Tested again because start_of_run may just have loaded a configuration that disables the
  // collector; the test above sees only what earlier calls left.
  if (cfg(config::CFG_DISABLED)) {
    if (load_native32(head, PCB_BUFFER_ADDRESS) == 0) hand_out_scratch_area(block);
  } else if (load_native32(head, PCB_BUFFER_ADDRESS) == 0) {
    register_program(block);
  } else {
    register_old_program(block);
  }
  return static_cast<int32_t>(s.return_code);
}

int32_t cancel_entry(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  CollectorState& s = state();
  set_up_log_descriptor();
  s.cancel_parameters = {a, b, c, d};
  if (cfg(config::CFG_DEBUG)) {
    set_log_line("CANCEL PROGRAM");
    write_log_line();
  }
  // A cancellation with nothing outstanding (one more than were installed) must neither
  // wrap the count, which would keep the run from ever ending, nor end a run twice.
  if (s.cancel_proc_count > 0 && --s.cancel_proc_count == 0) end_of_run_processing();
  return static_cast<int32_t>(s.return_code);
}

int32_t exit_entry() {
  set_up_log_descriptor();
  end_of_run_processing();
  // Read after the processing, which overwrites the return code along the way.
  return static_cast<int32_t>(state().return_code);
}

void exit_procedure() { exit_entry(); }

void clean_up_entry() { clean_up(); }

}  // namespace qb::collector
