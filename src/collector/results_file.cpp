// Opening, reading, rewriting and closing the results file through the run-time's
// byte-stream services, with the rollback journal that makes an end of run all or nothing.
#include "collector/results_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "collector/log.h"
#include "collector/registry.h"
#include "collector/results_check.h"
#include "collector/results_journal.h"
#include "collector/state.h"
#include "runtime/name_field.h"

namespace qb::collector {

namespace {

constexpr std::string_view MISMATCH_LINE = "QUILBRANE: Program Mismatch: can't accumulate";
constexpr uint16_t MESSAGE_RESULTS_FILE = 10;
constexpr uint32_t ERROR_RESULTS_FILE = 6;
constexpr uint16_t MESSAGE_NOT_RESULTS = 14;
constexpr uint32_t ERROR_NOT_RESULTS = 7;
constexpr uint16_t MESSAGE_WRITE_FAILED = 15;
constexpr uint16_t MESSAGE_CLOSE_FAILED = 16;
constexpr uint32_t ERROR_WRITE_FAILED = 8;
constexpr size_t RESULT_NAME_WIDTH = 256;  // the file-name field of the stream calls
constexpr size_t DETAIL_PADDING = 35;      // detail line: the RESULT value, then spaces
// Largest single transfer; longer writes go in pieces of this size.
constexpr uint64_t LARGEST_TRANSFER = uint64_t{1} << 30;

std::string_view result_name_field() {
  std::string_view result = load_text(state().config, config::CFG_RESULT);
  return result.substr(0, RESULT_NAME_WIDTH);
}

std::string result_name() { return rt::parse_name_field(result_name_field()); }

// The journal's name as a name field: quoted, so that a name with blanks stays whole.
std::string journal_field() {
  std::string field(1, '"');
  field.append(journal_name(result_name()));
  field.push_back('"');
  return field;
}

// The header of a file that holds no entries yet.
void start_fresh_header(ResultsHeaderBytes& header) {
  store_be32(header, RH_END_OFFSET, RESULTS_HEADER_SIZE);
  store_be16(header, RH_RUN_COUNT, 0);
}

void take_lock(rt::FileHandle handle) {
  state().return_code = rt::get_record_lock(handle, 0, 1, 4);
}

[[noreturn]] void results_file_failure(uint16_t message, uint32_t error, std::string_view what,
                                       rt::Status status) {
  std::string detail = result_name() + ": " + std::string(what) + rt::failure_reason(status);
  fatal_error(message, error, detail);
}

// Reads count bytes at offset into buffer, in pieces the service can take.
rt::Status read_range(rt::FileHandle handle, uint64_t offset, uint64_t count, uint8_t* buffer) {
  for (uint64_t done = 0; done < count;) {
    uint64_t offset_now = offset + done;
    uint32_t piece = static_cast<uint32_t>(std::min(count - done, LARGEST_TRANSFER));
    rt::Status status = rt::read_file(handle, &offset_now, piece, 0, buffer + done);
    if (status != rt::OK) return status;
    done += piece;
  }
  return rt::OK;
}

rt::Status write_range(rt::FileHandle handle, uint64_t offset, uint64_t count,
                       const uint8_t* buffer) {
  for (uint64_t done = 0; done < count;) {
    uint32_t piece = static_cast<uint32_t>(std::min(count - done, LARGEST_TRANSFER));
    rt::Status status = rt::write_file(handle, offset + done, piece, 0, buffer + done);
    if (status != rt::OK) return status;
    done += piece;
  }
  return rt::OK;
}

// Reads the whole file (one size query, one read). False when it cannot be read.
bool read_image(ResultsFileState& rf, rt::Status* status) {
  uint64_t size = 0;
  rt::Status size_status = rt::read_file(rf.stream_handle, &size, 0, rt::READ_FLAG_SIZE, nullptr);
  if (size_status != rt::OK) {
    // Without the size, trust a header that can be read whole and the end offset it gives.
    ResultsHeaderBytes header{};
    uint64_t offset = 0;
    *status = rt::read_file(rf.stream_handle, &offset, RESULTS_HEADER_SIZE, 0, header.data());
    if (*status != rt::OK) return false;
    size = std::max<uint64_t>(RESULTS_HEADER_SIZE, header_end_offset(header));
  }
  rf.image.resize(size);
  *status = read_range(rf.stream_handle, 0, size, rf.image.data());
  // Most runs rewrite what they read: room for that at once, instead of growing by copies.
  rf.staged.reserve(size);
  return *status == rt::OK;
}

// Checks the header of the file as read against its real size, so that no later read or
// write strays outside the entries the file holds.
void check_header(ResultsFileState& rf) {
  ConstBytes file(rf.image);
  ConstBytes stored = file.first(std::min(file.size(), RESULTS_HEADER_SIZE));
  HeaderCheck check = check_results_header(stored, file.size());
  rf.header_damage = check.damage;
  rf.header = {};
  std::copy(stored.begin(), stored.end(), rf.header.begin());
  if (check.start_anew) {
    start_fresh_header(rf.header);
  } else {
    store_be32(rf.header, RH_END_OFFSET, check.usable_end);
  }
}

/*
 * The rollback journal: an end of run is all or nothing.
 *
 * An end of run changes the results file in three ways: stored entries rewritten in place,
 * new entries appended, the header rewritten. A run that dies half way through (killed,
 * out of disk, power gone) would leave entries of this run beside a header of the last
 * one. So nothing is written to the file while the run works: the file is read whole when
 * it is opened, the entries are read from that copy, and every write (WRITE-ENTRY,
 * APPEND-ENTRY) is held back in memory, adjacent writes joined into one. WRITE-RESULTS-
 * HEADER then does, in this order:
 *
 *   1. The journal "<results name>-journal" is written: the file's size before the run,
 *      and the bytes of the file that the held-back writes are about to change (in
 *      blocks of 512 bytes; blocks rewritten with the bytes they hold, and appends beyond
 *      the old end, need none), with a checksum over it all. It is made durable (flushed,
 *      and its directory flushed) before the file changes at all.
 *   2. The held-back writes go to the file, the header last, and the file is flushed.
 *   3. The journal is deleted: from this moment the run is in the file for good.
 *
 * A journal is only written, read or deleted by the process that holds the results file
 * exclusively (see the exclusion protocol below), so no two processes ever work on one.
 * The process that next holds the file, before it reads anything, looks for a journal:
 *   - complete (checksum and sizes agree): the run that wrote it died after step 1, perhaps
 *     in step 2. The saved bytes are put back, the file is cut to its old size and
 *     flushed, the journal is deleted, and the console says the file was restored. The
 *     file then holds exactly the runs before the one that died.
 *   - incomplete: the run died in step 1, before the file changed: the journal is deleted.
 * A run that dies in step 3 has already written its whole run, and the restore takes it
 * out again: the file holds the runs before it, never a mixture.
 *
 * When any write, flush or truncate fails during the end of run, the same restore runs at
 * once from the journal still in memory, a new file (empty before the run) is removed,
 * and the run ends with fatal error 15/00008 naming the file and the system's reason.
 * When the restore itself fails, the journal stays, and the next process restores.
 * Reading tools take the same view (read_restored_view) without changing either file.
 */

// Puts back the bytes before the run and cuts the file to its old size, then flushes.
rt::Status roll_back(rt::FileHandle handle, const JournalContent& journal) {
  for (const SavedRange& r : journal.ranges) {
    if (rt::Status status = write_range(handle, r.offset, r.bytes.size(), r.bytes.data())) {
      return status;
    }
  }
  if (rt::Status status = rt::truncate_file(handle, journal.original_size)) return status;
  return rt::flush_file(handle);
}

// Reads the journal file whole; nullopt when there is none (absent), or when it cannot be
// opened or read (then *status says why).
std::optional<std::vector<uint8_t>> read_journal_file(const std::string& field,
                                                      rt::Status* status) {
  rt::FileHandle handle = 0;
  *status = rt::open_file(field, rt::ACCESS_READ, rt::DENY_NONE, 0, &handle);
  if (*status != rt::OK) return std::nullopt;
  uint64_t size = 0;
  std::vector<uint8_t> bytes;
  *status = rt::read_file(handle, &size, 0, rt::READ_FLAG_SIZE, nullptr);
  if (*status == rt::OK) {
    bytes.resize(size);
    *status = read_range(handle, 0, size, bytes.data());
  }
  rt::Status closed = rt::close_file(handle);
  if (*status == rt::OK) *status = closed;
  if (*status != rt::OK) return std::nullopt;
  return bytes;
}

// The restore a holder performs before anything else when it finds a journal.
void restore_from_journal(ResultsFileState& rf) {
  std::string field = journal_field();
  rt::Status status = rt::OK;
  std::optional<std::vector<uint8_t>> journal = read_journal_file(field, &status);
  if (!journal) {
    if (status == rt::FILE_NOT_FOUND) return;
    results_file_failure(MESSAGE_WRITE_FAILED, ERROR_WRITE_FAILED,
                         "its journal cannot be read: ", status);
  }
  std::optional<JournalContent> content = decode_journal(*journal);
  if (content) {
    status = roll_back(rf.stream_handle, *content);
    if (status != rt::OK) {
      results_file_failure(MESSAGE_WRITE_FAILED, ERROR_WRITE_FAILED,
                           "cannot be restored from its journal: ", status);
    }
  }
  status = rt::delete_file(field);
  if (status != rt::OK && status != rt::FILE_NOT_FOUND) {
    results_file_failure(MESSAGE_WRITE_FAILED, ERROR_WRITE_FAILED,
                         "its journal cannot be deleted: ", status);
  }
  if (content) {
    display_line("QUILBRANE: Results file " + result_name() +
                 " restored from its journal: the run that last wrote it was interrupted");
  }
}

// Writes the journal's pieces in order. Small pieces (range headers, short ranges) are
// gathered and written together, large ones from where they lie, so that a journal of
// many small ranges still takes few writes.
class JournalWriter {
 public:
  explicit JournalWriter(rt::FileHandle handle) : handle_(handle) {}
  rt::Status put(ConstBytes piece) {
    if (status_ != rt::OK) return status_;
    if (piece.size() >= GATHER_LIMIT) {
      if (flush() != rt::OK) return status_;
      status_ = write_range(handle_, at_, piece.size(), piece.data());
      at_ += piece.size();
      return status_;
    }
    if (gathered_.size() + piece.size() > GATHER_SIZE) flush();
    gathered_.insert(gathered_.end(), piece.begin(), piece.end());
    return status_;
  }
  rt::Status flush() {
    if (status_ == rt::OK && !gathered_.empty()) {
      status_ = write_range(handle_, at_, gathered_.size(), gathered_.data());
      at_ += gathered_.size();
      gathered_.clear();
    }
    return status_;
  }

 private:
  static constexpr size_t GATHER_LIMIT = 64 * 1024;
  static constexpr size_t GATHER_SIZE = 1024 * 1024;
  rt::FileHandle handle_;
  uint64_t at_ = 0;
  std::vector<uint8_t> gathered_;
  rt::Status status_ = rt::OK;
};

rt::Status write_journal(const std::string& field, const JournalPlan& journal) {
  rt::FileHandle handle = 0;
  rt::Status status = rt::create_file(field, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle);
  if (status != rt::OK) return status;
  JournalWriter out(handle);
  out.put(journal.header);
  for (size_t i = 0; i < journal.range_headers.size(); ++i) {
    out.put(journal.range_headers[i]);
    out.put(journal.content.ranges[i].bytes);
  }
  status = out.flush();
  if (status == rt::OK) status = rt::flush_file(handle);
  rt::Status closed = rt::close_file(handle);
  if (status == rt::OK) status = closed;
  if (status == rt::OK) status = rt::flush_directory_of(field);
  return status;
}

// A write failed after the journal was made: the file goes back to what it was, a new
// file goes away, and the run ends.
[[noreturn]] void fail_commit(ResultsFileState& rf, const std::string& field,
                              const std::optional<JournalContent>& journal, rt::Status failure,
                              std::string_view what) {
  bool restored = true;
  if (journal) restored = roll_back(rf.stream_handle, *journal) == rt::OK;
  if (restored) {
    rt::delete_file(field);
    if (rf.image.empty()) rt::delete_file(result_name_field());
  }
  std::string reason(what);
  if (!restored) reason = "not restored yet (the next run restores it from its journal); " + reason;
  results_file_failure(MESSAGE_WRITE_FAILED, ERROR_WRITE_FAILED, reason, failure);
}

// The parts of the old file that the held-back writes really change, in blocks of
// JOURNAL_BLOCK bytes (adjacent ones joined). A block written with the bytes it already
// holds needs no saving: torn or not, it reads as before. Runs that change little (bit
// maps that already hold every bit, entries of which only the call count moves) journal
// little.
std::vector<FileRange> ranges_to_save(const ResultsFileState& rf) {
  constexpr uint64_t JOURNAL_BLOCK = 512;
  std::vector<FileRange> ranges;
  for (const StagedWrite& w : rf.writes) {
    uint64_t end = std::min<uint64_t>(w.offset + w.length, rf.image.size());
    for (uint64_t at = w.offset; at < end;) {
      uint64_t block_end = std::min(end, (at / JOURNAL_BLOCK + 1) * JOURNAL_BLOCK);
      size_t length = static_cast<size_t>(block_end - at);
      const uint8_t* now = rf.staged.data() + w.at + (at - w.offset);
      if (std::memcmp(now, rf.image.data() + at, length) != 0) {
        FileRange* last = ranges.empty() ? nullptr : &ranges.back();
        if (last != nullptr && last->offset + last->length == at &&
            last->length + length <= LARGEST_TRANSFER) {
          last->length += static_cast<uint32_t>(length);
        } else {
          ranges.push_back({at, static_cast<uint32_t>(length)});
        }
      }
      at = block_end;
    }
  }
  return ranges;
}

void commit(ResultsFileState& rf) {
  std::vector<FileRange> ranges = ranges_to_save(rf);
  std::sort(ranges.begin(), ranges.end(),
            [](const FileRange& a, const FileRange& b) { return a.offset < b.offset; });
  JournalPlan journal = plan_journal(rf.image, ranges);
  std::string field = journal_field();
  rt::Status status = write_journal(field, journal);
  if (status != rt::OK) {
    // The file has not changed: only the journal goes, and a new file with it.
    fail_commit(rf, field, std::nullopt, status, "its journal cannot be written: ");
  }
  std::optional<JournalContent> content = journal.content;
  for (const StagedWrite& w : rf.writes) {
    status = write_range(rf.stream_handle, w.offset, w.length, rf.staged.data() + w.at);
    if (status != rt::OK) fail_commit(rf, field, content, status, "");
  }
  status = rt::flush_file(rf.stream_handle);
  if (status != rt::OK) fail_commit(rf, field, content, status, "");
  status = rt::delete_file(field);
  if (status != rt::OK) fail_commit(rf, field, content, status, "its journal cannot be deleted: ");
  state().return_code = rt::OK;
  rf.writes.clear();
  rf.staged.clear();
  rf.staged.shrink_to_fit();
  rf.image.release();
}

void stage_write(ResultsFileState& rf, uint64_t offset, ConstBytes bytes) {
  if (!rf.writes.empty()) {
    StagedWrite& last = rf.writes.back();
    if (last.offset + last.length == offset && last.at + last.length == rf.staged.size()) {
      rf.staged.insert(rf.staged.end(), bytes.begin(), bytes.end());
      last.length += bytes.size();
      return;
    }
  }
  rf.writes.push_back({offset, rf.staged.size(), bytes.size()});
  rf.staged.insert(rf.staged.end(), bytes.begin(), bytes.end());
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
 * and end offset always move from one complete run to the next; the journal (above) is
 * only touched in that time too.
 *
 * A process that finds the file in use waits for its turn: it waits for the holder to let
 * go (wait_for_release: pauses that start at 50 microseconds and grow to under one
 * millisecond, so the file is taken within a millisecond of its release) for at most
 * OPEN_RETRY_PAUSE_MS, then tries again, until it has waited OPEN_WAIT_BOUND_MS in all
 * (the time its waits really took).
 * Only a file in use is waited for: an error that cannot clear by waiting (a missing
 * directory, no right to the file) ends the run at once with its reason. An absent file
 * is brought into being empty, without truncation, and the next attempt opens it like any
 * other (an empty file counts as new). Creating it with the stream create instead would
 * truncate: a process that found the file absent, then lost the processor while another
 * created the file and recorded a whole run in it, would wipe that run when its create
 * came through. A file whose contents cannot be read once it is held is let go and tried
 * again like a file in use, never rewritten from scratch. When the bound is spent the run
 * ends with fatal error 10/00006, naming the RESULT value.
 */
bool open_accumulating(ResultsFileState& rf, std::string_view name, rt::Status* failure) {
  // Counted in the time the waits really took (or the pauses asked for, when a test
  // replaced the pause): a wait cut short by a release that another process then won
  // must not use up the bound sooner than the time that passed.
  constexpr uint64_t BOUND_US = uint64_t{OPEN_WAIT_BOUND_MS} * 1000;
  constexpr uint64_t PAUSE_US = uint64_t{OPEN_RETRY_PAUSE_MS} * 1000;
  constexpr uint64_t LEAST_CHARGE_US = 50;  // each attempt counts, however short its wait
  uint64_t waited_us = 0;
  for (;;) {
    rt::Status status =
        rt::open_file(name, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &rf.stream_handle);
    state().return_code = status;
    bool created = false;
    if (status == rt::OK) {
      take_lock(rf.stream_handle);
      restore_from_journal(rf);
      if (read_image(rf, &status)) return true;
      state().return_code = status;
      close_stream_file(rf.stream_handle);
    } else if (status == rt::FILE_NOT_FOUND) {
      status = rt::ensure_file_exists(name);
      if (status != rt::OK) {
        *failure = status;
        return false;
      }
      created = true;
    } else if (status != rt::FILE_IN_USE) {
      *failure = status;
      return false;
    }
    if (waited_us >= BOUND_US) {
      *failure = status;
      return false;
    }
    // After making the file, open it at once; the budget is still charged, so a file that
    // keeps vanishing cannot hold the loop forever.
    if (status == rt::FILE_IN_USE) {
      waited_us += std::max(rt::wait_for_release(name, OPEN_RETRY_PAUSE_MS), LEAST_CHARGE_US);
    } else {
      if (!created) rt::sleep_ms(OPEN_RETRY_PAUSE_MS);
      waited_us += PAUSE_US;
    }
  }
}

}  // namespace

ResultsFileState& results_file() {
  // Never destroyed: an end of run may come from an exit handler after static objects
  // are gone (a second run in the process, its first ended through the stop hook).
  static auto* rf = new ResultsFileState;
  return *rf;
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

rt::Status close_stream_file(rt::FileHandle handle) {
  rt::free_record_lock(handle, 0, 1, 0);
  rt::Status status = rt::close_file(handle);
  state().return_code = status;
  return status;
}

void open_results_file() {
  ResultsFileState& rf = results_file();
  CollectorState& st = state();
  std::string_view name = result_name_field();
  st.config[config::RESULTS_FILE_OPEN] = 0;
  rf.header_damage = HeaderDamage::none;
  rf.image.release();
  rf.staged.clear();
  rf.writes.clear();
  bool opened;
  rt::Status failure = rt::FILE_IN_USE;
  if (cfg(config::CFG_ACCUMULATE)) {
    opened = open_accumulating(rf, name, &failure);
  } else {
    rt::Status status = create_stream_file(name, rf.header[0], &rf.stream_handle);
    st.return_code = status;
    failure = status;
    start_fresh_header(rf.header);
    opened = status == rt::OK;
    // A journal left beside the file belongs to the file this create has just replaced.
    if (opened) rt::delete_file(journal_field());
  }
  if (!opened) {
    // The create of ACCUMULATE off fails with message 10 alone, as it always did; an
    // accumulating open that gave up at once says why.
    if (cfg(config::CFG_ACCUMULATE) && failure != rt::FILE_IN_USE) {
      display_line("QUILBRANE: " + rt::parse_name_field(name) + ": " + rt::failure_reason(failure));
    }
    std::string detail(load_text(st.config, config::CFG_RESULT));
    detail.append(DETAIL_PADDING, ' ');
    fatal_error(MESSAGE_RESULTS_FILE, ERROR_RESULTS_FILE, detail);
  }
  if (cfg(config::CFG_ACCUMULATE)) {
    if (classify_results_file(rf.image) == FileKind::foreign) {
      // Not ours: close it unchanged and record nothing.
      close_stream_file(rf.stream_handle);
      fatal_error(MESSAGE_NOT_RESULTS, ERROR_NOT_RESULTS, result_name());
    }
    check_header(rf);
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
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  rt::Status status = rt::END_OF_FILE;
  if (uint64_t{rf.entry_offset} + PROGRAM_RECORD_SIZE <= rf.image.size()) {
    std::memcpy(st.program_key.data(), rf.image.data() + rf.entry_offset, PROGRAM_RECORD_SIZE);
    status = rt::OK;
  }
  st.return_code = status;
  return status;
}

MergeOutcome merge_stored_entry() {
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  MergeOutcome outcome = MergeOutcome::mismatch;
  if (!program_mismatch(st.work_copy, st.program_key)) {
    uint32_t stored_size = load_be32(st.program_key, PR_BUFFER_SIZE);
    uint32_t size = load_be32(st.work_copy, PR_BUFFER_SIZE);
    uint64_t offset = uint64_t{rf.entry_offset} + PROGRAM_RECORD_SIZE;
    // The stored data is merged where it lies in the copy of the file; what the copy does
    // not hold reads as zeros, as a short read would leave a fresh area.
    std::vector<uint8_t> outside;
    ConstBytes stored;
    if (offset + stored_size <= rf.image.size()) {
      stored = ConstBytes(rf.image.data() + offset, stored_size);
      st.return_code = rt::OK;
    } else {
      outside.assign(stored_size, 0);
      stored = ConstBytes(outside);
      st.return_code = rt::END_OF_FILE;
    }
    outcome = merge_entry(st.work_copy, Bytes(coverage_buffer(st.current_record_address), size),
                          st.program_key, stored);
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
  stage_write(rf, rf.entry_offset, record);
  stage_write(rf, uint64_t{rf.entry_offset} + PROGRAM_RECORD_SIZE,
              ConstBytes(coverage_buffer(st.current_record_address), size));
  st.return_code = rt::OK;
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
  stage_write(rf, 0, rf.header);
  commit(rf);
}

void close_results_file() {
  rt::Status status = close_stream_file(results_file().stream_handle);
  if (status != rt::OK) {
    results_file_failure(MESSAGE_CLOSE_FAILED, ERROR_WRITE_FAILED, "", status);
  }
}

}  // namespace qb::collector
