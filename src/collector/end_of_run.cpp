// End-of-run processing: the pass over the stored entries, the pass over this run's
// programs, the release of programs the run-time no longer holds, and the reset.
#include "collector/end_of_run.h"

#include <algorithm>
#include <array>
#include <string>

#include "collector/entries.h"
#include "collector/log.h"
#include "collector/native_counts.h"
#include "collector/registry.h"
#include "collector/results_file.h"
#include "collector/results_format.h"
#include "collector/state.h"
#include "collector/summary.h"
#include "collector/trace.h"
#include "collector/write_failures.h"

namespace qb::collector {

namespace {

constexpr std::string_view DATE_MISMATCH_LINE =
    "Date mismatch on above program - accumulation may be inaccurate";
constexpr size_t RELEASE_NAME_WIDTH = 255;
constexpr size_t RELEASE_INFO_SIZE = 20;
constexpr uint32_t RELEASE_INFO_FLAGS = 8;

void write_line(std::string_view text) {
  set_log_line(text);
  write_log_line();
}

// Says in the summary what the open found wrong with the header.
void report_header_damage(HeaderDamage damage) {
  switch (damage) {
    case HeaderDamage::none:
      break;
    case HeaderDamage::shorter_than_header:
      write_line("QUILBRANE: Results file shorter than its header - started anew");
      break;
    case HeaderDamage::end_offset_below_header:
      write_line("QUILBRANE: Results file end offset below its header - entries dropped");
      break;
    case HeaderDamage::end_offset_past_file:
      write_line("QUILBRANE: Results file shorter than its end offset - tail dropped");
      break;
  }
}

void report_entry_damage(EntryDamage damage, uint32_t entry_offset) {
  std::string line = "QUILBRANE: Entry at offset " + std::to_string(entry_offset);
  if (damage == EntryDamage::length_below_record) {
    line += " shorter than 315 bytes - rest dropped";
  } else if (damage == EntryDamage::inconsistent) {
    line += " damaged - skipped, left as is";
  } else {
    line += " runs past the end - rest dropped";
  }
  write_line(line);
}

bool timestamps_differ(const RecordBytes& a, const RecordBytes& b) {
  return !std::equal(a.begin() + PR_TIMESTAMP.offset, a.begin() + PR_TIMESTAMP.end(),
                     b.begin() + PR_TIMESTAMP.offset);
}

// A stored entry of a program that did not run: its stored figures, the entry untouched.
void report_stored_entry() {
  CollectorState& st = state();
  st.work_copy = st.program_key;
  put_program_name();
  put_cumulative_figures();
  write_log_line();
}

// A stored entry of a program of this run (the work copy holds the program's record).
void merge_found_entry(uint32_t stored_length) {
  CollectorState& st = state();
  put_program_name();
  // One sweep merges the data, counts this run's executed items and the merged ones; this
  // run's figures come from the record as it was before the merge.
  RecordBytes before = st.work_copy;
  uint32_t run_executed = 0;
  MergeOutcome outcome = merge_stored_entry(&run_executed);
  RecordBytes merged = st.work_copy;
  st.work_copy = before;
  put_run_figures(run_executed);
  if (outcome == MergeOutcome::merged) {
    st.work_copy = merged;
  } else {
    report_program_mismatch();
  }
  if (outcome == MergeOutcome::mismatch &&
      load_be32(st.work_copy, PR_ALLOC_SIZE) != stored_length) {
    // This run's entry would not fit in the stored one's place: the stored entry stays as
    // it is and this run's entry is appended in the second pass, so that the entries
    // behind it stay intact.
    write_line("QUILBRANE: Stored entry has another length - kept, this run appended");
    st.work_copy = st.program_key;
    put_cumulative_figures();
    write_log_line();
    return;
  }
  put_cumulative_figures();
  write_entry();
  st.work_copy[PR_MERGED_FLAG] = 1;
  store_record();
  if (timestamps_differ(st.work_copy, st.program_key)) {
    write_log_line();
    set_log_line(DATE_MISMATCH_LINE);
  }
  write_log_line();
}

// First pass: the entries already in the file, in file order, never reading or writing
// outside the entries the file really holds.
void first_pass() {
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  rf.entry_offset = RESULTS_HEADER_SIZE;
  while (rf.entry_offset < header_end_offset(rf.header)) {
    uint32_t end = header_end_offset(rf.header);
    EntryDamage damage = EntryDamage::record_past_end;
    if (entry_record_fits(rf.entry_offset, end) && read_entry_record() == rt::OK) {
      damage = check_entry_record(st.program_key, rf.entry_offset, end);
    }
    if (damage_ends_entries(damage)) {
      // The entries cannot be followed past this point: the file ends here, and this
      // run's new entries are appended in place of the damaged tail.
      report_entry_damage(damage, rf.entry_offset);
      store_be32(rf.header, RH_END_OFFSET, rf.entry_offset);
      break;
    }
    uint32_t stored_length = load_be32(st.program_key, PR_ALLOC_SIZE);
    if (damage == EntryDamage::inconsistent) {
      report_entry_damage(damage, rf.entry_offset);
    } else if (find_program() == 0) {
      report_stored_entry();
    } else {
      merge_found_entry(stored_length);
    }
    rf.entry_offset += stored_length;
  }
}

// RELEASE-IF-UNLOADED for the record at record_address (in the work copy).
void release_if_unloaded(uint32_t record_address) {
  CollectorState& st = state();
  EntryRecord r = decode_entry_record(st.work_copy);
  if (r.program_name().empty()) return;
  std::array<uint8_t, rt::SJ_BLOCK_SIZE> split{};
  store_be16(split, rt::SJ_LENGTH, rt::SJ_BLOCK_SIZE);
  split[rt::SJ_FLAG1] = st.system_family_flag;
  store_be16(split, rt::SJ_SPLIT_BUFFER_LENGTH, r.name_length);
  const char* program_name = r.program_name().data();
  rt::split_filename(split.data(), program_name);
  uint16_t base_offset = load_be16(split, rt::SJ_BASE_OFFSET);
  uint16_t base_length = load_be16(split, rt::SJ_BASE_LENGTH);
  std::array<char, RELEASE_NAME_WIDTH> name;
  name.fill(' ');
  if (base_offset >= 1 && size_t{base_offset} - 1 + base_length <= r.name_length) {
    std::copy_n(program_name + base_offset - 1, base_length, name.begin());
  } else {
    base_length = 0;
  }
  uint32_t name_length = base_length;
  std::array<uint8_t, RELEASE_INFO_SIZE> info{};
  store_native32(info, rt::PI_SIZE, RELEASE_INFO_SIZE);
  store_native32(info, rt::PI_FLAGS, RELEASE_INFO_FLAGS);
  rt::Status status = rt::get_program_info(1, info.data(), name.data(), &name_length);
  st.return_code = status;
  uint32_t low = status & 0xFFFF;
  bool cancelled = low == 0 && (load_native32(info, rt::PI_STATE) & rt::PI_STATE_CANCELLED);
  if (low == rt::PROGRAM_NOT_FOUND || cancelled) release(record_area(record_address));
}

// Second pass: this run's programs, newest registration first.
void second_pass() {
  CollectorState& st = state();
  uint32_t address = st.registry_head;
  while (address != 0) {
    st.current_record_address = address;
    load_record();
    uint32_t next = load_native32(st.work_copy, PR_NEXT);
    if (st.work_copy[PR_MERGED_FLAG] == 0) {
      put_program_name();
      put_run_figures();
      put_cumulative_figures();
      append_entry();
      write_log_line();
    }
    release_if_unloaded(address);
    address = next;
  }
}

}  // namespace

void end_of_run_processing() {
  // A fatal error inside the end of run ends the run unit, which runs the exit procedures
  // that have not run yet - possibly the collector's own, which would start this end of
  // run over again. It happens once.
  static bool in_progress = false;
  if (in_progress) return;
  in_progress = true;
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  close_program_counts();
  if (cfg(config::CFG_DEBUG)) write_line("STOP RUN");
  close_trace();
  open_results_file();
  summary_heading();
  report_header_damage(rf.header_damage);
  summary().total_items = 0;
  summary().total_executed = 0;
  first_pass();
  second_pass();
  write_results_header();
  close_results_file();
  all_programs_line();
  if (cfg(config::CFG_LOG_FILE)) close_log_file();
  end_run_if_writes_failed();
  st.registry_head = 0;
  st.current_record_address = 0;
  st.first_call_flag = 1;
  clear_log_open_flag();
  st.trace_entry_count = 0;
  if (st.stop_hook_mode != 1) {
    st.return_code = rt::exit_proc(rt::EXIT_PROC_DEINSTALL, exit_procedure);
  }
  in_progress = false;
}

}  // namespace qb::collector
