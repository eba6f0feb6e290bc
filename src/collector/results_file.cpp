// Opening, reading, rewriting and closing the results file through the run-time's
// byte-stream services.
#include "collector/results_file.h"

#include <algorithm>
#include <string>

#include "collector/log.h"
#include "collector/registry.h"
#include "collector/state.h"

namespace qb::collector {

namespace {

constexpr std::string_view MISMATCH_LINE = "QUILBRANE: Program Mismatch: can't accumulate";
constexpr uint16_t MESSAGE_RESULTS_FILE = 10;
constexpr uint32_t ERROR_RESULTS_FILE = 6;
constexpr size_t RESULT_NAME_WIDTH = 256;  // the file-name field of the stream calls
constexpr size_t DETAIL_PADDING = 35;      // detail line: the RESULT value, then spaces

std::string_view result_name_field() {
  std::string_view result = load_text(state().config, config::CFG_RESULT);
  return result.substr(0, RESULT_NAME_WIDTH);
}

// The header of a file that holds no entries yet.
void start_fresh_header(ResultsHeaderBytes& header) {
  store_be32(header, RH_END_OFFSET, RESULTS_HEADER_SIZE);
  store_be16(header, RH_RUN_COUNT, 0);
}

void take_lock(rt::FileHandle handle) {
  state().return_code = rt::get_record_lock(handle, 0, 1, 4);
}

// Reads the header of an opened file and checks it against the file's real size, so that
// no later read or write strays outside the entries the file holds. False when the header
// of a file that is not empty cannot be read at all: starting such a file anew would
// overwrite the runs it holds.
bool read_checked_header(ResultsFileState& rf) {
  uint64_t file_size = 0;
  rt::Status size_status =
      rt::read_file(rf.stream_handle, &file_size, 0, rt::READ_FLAG_SIZE, nullptr);
  ResultsHeaderBytes stored{};
  uint64_t offset = 0;
  uint32_t count = RESULTS_HEADER_SIZE;
  if (size_status == rt::OK) {
    count = static_cast<uint32_t>(std::min<uint64_t>(file_size, RESULTS_HEADER_SIZE));
  }
  rt::Status read_status = rt::read_file(rf.stream_handle, &offset, count, 0, stored.data());
  state().return_code = read_status;
  if (read_status != rt::OK && count != 0) return false;
  if (size_status != rt::OK) {
    // Without the size, trust a header that could be read whole and nothing else.
    file_size = read_status == rt::OK
                    ? std::max<uint64_t>(RESULTS_HEADER_SIZE, header_end_offset(stored))
                    : 0;
  } else if (read_status != rt::OK) {
    file_size = 0;
  }
  HeaderCheck check = check_results_header(ConstBytes(stored.data(), count), file_size);
  rf.header_damage = check.damage;
  rf.header = stored;
  if (check.start_anew) {
    start_fresh_header(rf.header);
  } else {
    store_be32(rf.header, RH_END_OFFSET, check.usable_end);
  }
  return true;
}

/*
 * Exclusive access to an accumulating results file.
 *
 * Several processes may end their runs at the same moment against one results file. The
 * exclusion is the open itself: the file is opened read-write with deny mode 0, so while
 * one process holds it every other open (and every create, which takes the exclusion
 * before it truncates) fails with "file in use" and leaves the file alone. The holder
 * also takes the record lock on byte 0, length 1, right after the open and releases it
 * right before the close, for peers that go by record locks. Everything the end of run
 * reads and writes happens between that open and that close, so the header's run count
 * and end offset always move from one complete run to the next.
 *
 * A process that finds the file in use waits for its turn: it tries again after a short
 * pause, over and over, until it has waited OPEN_WAIT_BOUND_MS in all. Short pauses let
 * every process whose turn comes within the bound take it, instead of a few attempts far
 * apart that keep processes ending together in step and starve all but one per round.
 * An absent file is brought into being empty, without truncation, and the next attempt
 * opens it like any other (an empty file counts as new). Creating it with the stream
 * create instead would truncate: a process that found the file absent, then lost the
 * processor while another created the file and recorded a whole run in it, would wipe
 * that run when its create came through. A file that cannot be made (a missing
 * directory, no right to write) counts as one more failed attempt. When the bound is
 * spent the run ends with fatal error 10/00006, naming the RESULT value.
 */
bool open_accumulating(ResultsFileState& rf, std::string_view name) {
  uint32_t waited_ms = 0;
  for (;;) {
    rt::Status status =
        rt::open_file(name, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &rf.stream_handle);
    state().return_code = status;
    if (status == rt::OK) {
      take_lock(rf.stream_handle);
      if (read_checked_header(rf)) return true;
      // A header that cannot be read is waited out like a file in use: the file is let
      // go and tried again, and never rewritten from scratch.
      close_stream_file(rf.stream_handle);
    }
    bool created = status == rt::FILE_NOT_FOUND && rt::ensure_file_exists(name) == rt::OK;
    if (waited_ms >= OPEN_WAIT_BOUND_MS) return false;
    // After making the file, open it at once; the budget is still charged, so a file that
    // keeps vanishing cannot hold the loop forever.
    if (!created) rt::sleep_ms(OPEN_RETRY_PAUSE_MS);
    waited_ms += OPEN_RETRY_PAUSE_MS;
  }
}

}  // namespace

ResultsFileState& results_file() {
  static ResultsFileState rf;
  return rf;
}

rt::Status create_stream_file(std::string_view name_field, uint8_t first_byte,
                              rt::FileHandle* handle) {
  rt::Status status = rt::create_file(name_field, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, handle);
  if (status != rt::OK) return status;
  status = rt::write_file(*handle, 0, 1, 0, &first_byte);
  if (status != rt::OK) {
    // The create counts as failed: do not leave the file held by a handle nobody uses.
    rt::close_file(*handle);
  }
  return status;
}

void close_stream_file(rt::FileHandle handle) {
  rt::free_record_lock(handle, 0, 1, 0);
  state().return_code = rt::close_file(handle);
}

void open_results_file() {
  ResultsFileState& rf = results_file();
  CollectorState& st = state();
  std::string_view name = result_name_field();
  st.config[config::RESULTS_FILE_OPEN] = 0;
  rf.header_damage = HeaderDamage::none;
  bool opened;
  if (cfg(config::CFG_ACCUMULATE)) {
    opened = open_accumulating(rf, name);
  } else {
    rt::Status status = create_stream_file(name, rf.header[0], &rf.stream_handle);
    st.return_code = status;
    start_fresh_header(rf.header);
    opened = status == rt::OK;
  }
  if (!opened) {
    std::string detail(load_text(st.config, config::CFG_RESULT));
    detail.append(DETAIL_PADDING, ' ');
    fatal_error(MESSAGE_RESULTS_FILE, ERROR_RESULTS_FILE, detail);
  }
  st.config[config::RESULTS_FILE_OPEN] = 1;

  uint16_t runs = header_run_count(rf.header);
  if (runs < RUN_COUNT_LIMIT) ++runs;
  char date[6];
  char time[8];
  rt::current_date(date);
  rt::current_time(time);
  store_results_header(rf.header, {date, sizeof date}, {time, sizeof time},
                       header_end_offset(rf.header), runs);
}

rt::Status read_entry_record() {
  ResultsFileState& rf = results_file();
  uint64_t offset = rf.entry_offset;
  rt::Status status =
      rt::read_file(rf.stream_handle, &offset, PROGRAM_RECORD_SIZE, 0, state().program_key.data());
  state().return_code = status;
  return status;
}

MergeOutcome merge_stored_entry() {
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  MergeOutcome outcome = MergeOutcome::mismatch;
  if (!program_mismatch(st.work_copy, st.program_key)) {
    uint32_t stored_size = load_be32(st.program_key, PR_BUFFER_SIZE);
    uint32_t size = load_be32(st.work_copy, PR_BUFFER_SIZE);
    uint8_t* area = stored_size == 0 ? nullptr : static_cast<uint8_t*>(allocate(stored_size));
    uint64_t offset = uint64_t{rf.entry_offset} + PROGRAM_RECORD_SIZE;
    if (stored_size != 0) {
      st.return_code = rt::read_file(rf.stream_handle, &offset, stored_size, 0, area);
    }
    outcome = merge_entry(st.work_copy, Bytes(coverage_buffer(st.current_record_address), size),
                          st.program_key, ConstBytes(area, stored_size));
    if (area != nullptr) release(area);
  }
  if (outcome == MergeOutcome::mismatch) {
    set_log_line(MISMATCH_LINE);
    write_log_line();
  }
  return outcome;
}

void write_entry() {
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  uint32_t size = load_be32(st.work_copy, PR_BUFFER_SIZE);
  // A record merged from two stored entries already carries the merged flag; the file
  // always holds 0 there.
  RecordBytes record = st.work_copy;
  record[PR_MERGED_FLAG] = 0;
  rt::write_file(rf.stream_handle, rf.entry_offset, PROGRAM_RECORD_SIZE, 0, record.data());
  st.return_code = rt::write_file(rf.stream_handle, uint64_t{rf.entry_offset} + PROGRAM_RECORD_SIZE,
                                  size, 0, coverage_buffer(st.current_record_address));
}

void append_entry() {
  ResultsFileState& rf = results_file();
  rf.entry_offset = header_end_offset(rf.header);
  write_entry();
  store_be32(rf.header, RH_END_OFFSET,
             rf.entry_offset + load_be32(state().work_copy, PR_ALLOC_SIZE));
}

void write_results_header() {
  ResultsFileState& rf = results_file();
  state().return_code =
      rt::write_file(rf.stream_handle, 0, RESULTS_HEADER_SIZE, 0, rf.header.data());
}

}  // namespace qb::collector
