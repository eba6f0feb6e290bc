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

// The same for the file the journal is kept in between runs.
std::string spare_field() {
  std::string field(1, '"');
  field.append(spare_journal_name(result_name()));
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
  rf.staged.reserve(size + RESULTS_HEADER_SIZE);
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
 *      and its directory flushed) before the file changes at all. With ACCUMULATE on it
 *      is written into "<results name>-journal-spare", the file an earlier run kept,
 *      cut to its length and flushed there, and then renamed to the journal's name, so
 *      that the journal's name only ever names a complete journal; the spare itself is
 *      never read. Writing into pages a file already has costs less than a new file's.
 *   2. The held-back writes go to the file, the header last, and the file is flushed.
 *   3. The journal is deleted (ACCUMULATE off) or renamed back to the spare's name
 *      (ACCUMULATE on): from this moment the run is in the file for good.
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
 * the journal and the spare are deleted (the failure may be a full disk),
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
  // Writes from offset at on. With write_back, every write is handed to the storage
  // device at once (start_writeback), so that the flush at the end finds little to do.
  explicit JournalWriter(rt::FileHandle handle, uint64_t at = 0, bool write_back = false)
      : handle_(handle), at_(at), write_back_(write_back) {}
  rt::Status put(ConstBytes piece) {
    if (status_ != rt::OK) return status_;
    if (piece.size() >= GATHER_LIMIT) {
      if (flush() != rt::OK) return status_;
      write(piece);
      return status_;
    }
    if (gathered_.size() + piece.size() > GATHER_SIZE) flush();
    gathered_.insert(gathered_.end(), piece.begin(), piece.end());
    return status_;
  }
  rt::Status flush() {
    if (status_ == rt::OK && !gathered_.empty()) {
      write(gathered_);
      gathered_.clear();
    }
    return status_;
  }
  uint64_t end() const { return at_ + gathered_.size(); }
  rt::Status status() const { return status_; }

 private:
  void write(ConstBytes bytes) {
    status_ = write_range(handle_, at_, bytes.size(), bytes.data());
    if (status_ == rt::OK && write_back_) rt::start_writeback(handle_, at_, bytes.size());
    at_ += bytes.size();
  }
  static constexpr size_t GATHER_LIMIT = 64 * 1024;
  static constexpr size_t GATHER_SIZE = 1024 * 1024;
  rt::FileHandle handle_;
  uint64_t at_;
  bool write_back_;
  std::vector<uint8_t> gathered_;
  rt::Status status_ = rt::OK;
};

// The journal of an accumulating file, written into its spare while the entries are
// staged, each range as soon as ChangedRanges has closed it (the saved bytes are the
// copy of the file, which the run never changes), so that the storage device writes it
// while the run merges the entries that follow: the flush before the file may change then
// waits for little. The journal's header, whose checksum needs every range, goes to
// offset 0 last. Layout as any journal: the header, the range of the results header
// (always saved, changed or not), then the ranges in file order.
struct JournalStream {
  bool active = false;
  rt::FileHandle handle = 0;
  std::optional<JournalWriter> out;
  size_t ranges_written = 0;  // of ChangedRanges::ranges()
};
JournalStream& journal_stream() {
  static JournalStream* stream = new JournalStream;  // never destroyed, as results_file()
  return *stream;
}

void close_journal_stream() {
  JournalStream& js = journal_stream();
  if (!js.active) return;
  rt::close_file(js.handle);
  js.active = false;
  js.out.reset();
}

size_t results_header_part(const ResultsFileState& rf) {
  return std::min(rf.image.size(), RESULTS_HEADER_SIZE);
}

void put_range(JournalWriter& out, ConstBytes original, const FileRange& r) {
  std::array<uint8_t, JOURNAL_RANGE_HEADER_SIZE> range_header{};
  store_be64(range_header, JR_OFFSET, r.offset);
  store_be32(range_header, JR_LENGTH, r.length);
  out.put(range_header);
  out.put(original.subspan(static_cast<size_t>(r.offset), r.length));
}

// Opens (or makes) the spare and writes the range of the results header. No stream when
// the spare cannot be had: the journal is then written whole at the end.
void start_journal_stream(const ResultsFileState& rf) {
  close_journal_stream();
  if (!cfg(config::CFG_ACCUMULATE) || rf.image.empty()) return;
  JournalStream& js = journal_stream();
  std::string spare = spare_field();
  rt::Status status = rt::open_file(spare, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &js.handle);
  if (status != rt::OK) {
    status = rt::create_file(spare, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &js.handle);
  }
  if (status != rt::OK) return;
  js.active = true;
  js.ranges_written = 0;
  js.out.emplace(js.handle, JOURNAL_HEADER_SIZE, true);
  put_range(*js.out, rf.image, {0, static_cast<uint32_t>(results_header_part(rf))});
}

// Writes the ranges ChangedRanges has closed (all of them at the end).
void stream_ranges(const ResultsFileState& rf, bool all) {
  JournalStream& js = journal_stream();
  if (!js.active || !rf.changes.in_order()) return;
  const std::vector<FileRange>& ranges = rf.changes.ranges();
  size_t closed = all || ranges.empty() ? ranges.size() : ranges.size() - 1;
  for (; js.ranges_written < closed; ++js.ranges_written) {
    put_range(*js.out, rf.image, ranges[js.ranges_written]);
  }
}

// Writes the journal and makes it durable under the name field. With spare (an
// accumulating file), the journal is written into the spare file kept from earlier runs
// (made when there is none), cut to the journal's length, flushed, and only then renamed
// to field: the journal's name never names anything but a complete journal, and what a
// run killed while writing leaves in the spare is never read.
// *spare is set to nullptr when the spare can be neither opened nor made (say, a spare
// left read-only): the journal is then made anew under its own name, as without one.
rt::Status write_journal(const std::string& field, const JournalPlan& journal,
                         const std::string** spare_in_use) {
  const std::string* spare = *spare_in_use;
  rt::FileHandle handle = 0;
  rt::Status status = rt::FILE_NOT_FOUND;
  if (spare != nullptr) {
    status = rt::open_file(*spare, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle);
    if (status != rt::OK) {
      status = rt::create_file(*spare, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle);
    }
    if (status != rt::OK) *spare_in_use = spare = nullptr;
  }
  if (spare == nullptr) {
    status = rt::create_file(field, rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle);
  }
  if (status != rt::OK) return status;
  JournalWriter out(handle);
  out.put(journal.header);
  for (size_t i = 0; i < journal.range_headers.size(); ++i) {
    out.put(journal.range_headers[i]);
    out.put(journal.content.ranges[i].bytes);
  }
  status = out.flush();
  if (status == rt::OK && spare != nullptr) {
    uint64_t size = 0;
    status = rt::read_file(handle, &size, 0, rt::READ_FLAG_SIZE, nullptr);
    if (status == rt::OK && size > journal.size()) {
      status = rt::truncate_file(handle, journal.size());
    }
  }
  if (status == rt::OK) status = rt::flush_file(handle);
  rt::Status closed = rt::close_file(handle);
  if (status == rt::OK) status = closed;
  if (status == rt::OK && spare != nullptr) status = rt::rename_file(*spare, field);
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
    // What was kept of earlier journals goes too: the failure may be a full disk.
    if (cfg(config::CFG_ACCUMULATE)) rt::delete_file(spare_field());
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
// little. This is the sweep over every write at commit time, for writes that did not come
// in file order; otherwise ChangedRanges found the same as they were staged.
std::vector<FileRange> ranges_to_save(const ResultsFileState& rf) {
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
  std::sort(ranges.begin(), ranges.end(),
            [](const FileRange& a, const FileRange& b) { return a.offset < b.offset; });
  return ranges;
}

// The journal of this run's writes. The header is written last but lies first: it is its
// own range, ahead of the ranges found while the entries were staged.
JournalPlan plan_this_journal(const ResultsFileState& rf) {
  if (!rf.changes.in_order()) return plan_journal(rf.image, ranges_to_save(rf));
  std::vector<FileRange> ranges;
  std::vector<uint64_t> sums;
  // Saved whether it changed or not, so that the journal streamed into the spare can
  // hold it ahead of the ranges before anything else is known.
  size_t header_part = results_header_part(rf);
  if (header_part > 0) {
    ranges.push_back({0, static_cast<uint32_t>(header_part)});
    sums.push_back(journal_checksum(ConstBytes(rf.image.data(), header_part)));
  }
  const std::vector<FileRange>& found = rf.changes.ranges();
  ranges.insert(ranges.end(), found.begin(), found.end());
  std::vector<uint64_t> found_sums = rf.changes.range_sums();
  sums.insert(sums.end(), found_sums.begin(), found_sums.end());
  return plan_journal(rf.image, ranges, sums);
}

void release_staging(ResultsFileState& rf) {
  rf.writes.clear();
  rf.staged.release();
  rf.merged_entry.reset();
  rf.merged_data_at.clear();
  rf.changes.start({});
  rf.image.release();
}

// Completes the journal streamed into the spare: the last ranges, the header at offset 0,
// the spare cut to the journal's length and flushed, then renamed to field.
rt::Status finish_journal_stream(const ResultsFileState& rf, const JournalPlan& journal,
                                 const std::string& spare, const std::string& field) {
  JournalStream& js = journal_stream();
  stream_ranges(rf, true);
  rt::Status status = js.out->flush();
  if (status == rt::OK && js.out->end() != journal.size()) status = rt::IO_ERROR;
  if (status == rt::OK)
    status = write_range(js.handle, 0, journal.header.size(), journal.header.data());
  if (status == rt::OK) {
    uint64_t size = 0;
    status = rt::read_file(js.handle, &size, 0, rt::READ_FLAG_SIZE, nullptr);
    if (status == rt::OK && size > journal.size())
      status = rt::truncate_file(js.handle, journal.size());
  }
  if (status == rt::OK) status = rt::flush_file(js.handle);
  rt::Status closed = rt::close_file(js.handle);
  js.active = false;
  js.out.reset();
  if (status == rt::OK) status = closed;
  if (status == rt::OK) status = rt::rename_file(spare, field);
  if (status == rt::OK) status = rt::flush_directory_of(field);
  return status;
}

// The held-back writes, each piece handed to the storage device as soon as it is written,
// so that the flush after the last one waits for little.
constexpr uint64_t WRITE_BACK_PIECE = 4 << 20;
rt::Status write_back_range(rt::FileHandle handle, uint64_t offset, uint64_t count,
                            const uint8_t* buffer) {
  for (uint64_t done = 0; done < count;) {
    uint64_t piece = std::min(count - done, WRITE_BACK_PIECE);
    if (rt::Status status = write_range(handle, offset + done, piece, buffer + done)) {
      return status;
    }
    rt::start_writeback(handle, offset + done, piece);
    done += piece;
  }
  return rt::OK;
}

void commit(ResultsFileState& rf) {
  JournalPlan journal = plan_this_journal(rf);
  std::string field = journal_field();
  // An accumulating file keeps its journal's file between runs (see spare_journal_name);
  // a file created anew by every run has a journal of a header and nothing else.
  std::string spare = cfg(config::CFG_ACCUMULATE) ? spare_field() : std::string();
  const std::string* keep = spare.empty() ? nullptr : &spare;
  rt::Status status;
  JournalStream& js = journal_stream();
  if (js.active && rf.changes.in_order()) {
    status = finish_journal_stream(rf, journal, spare, field);
  } else {
    close_journal_stream();
    status = write_journal(field, journal, &keep);
  }
  if (status != rt::OK) {
    // The file has not changed: only the journal goes, and a new file with it.
    fail_commit(rf, field, std::nullopt, status, "its journal cannot be written: ");
  }
  std::optional<JournalContent> content = journal.content;
  for (const StagedWrite& w : rf.writes) {
    status = write_back_range(rf.stream_handle, w.offset, w.length, rf.staged.data() + w.at);
    if (status != rt::OK) fail_commit(rf, field, content, status, "");
  }
  status = rt::flush_file(rf.stream_handle);
  if (status != rt::OK) fail_commit(rf, field, content, status, "");
  // From here on the run is in the file for good.
  if (keep != nullptr) {
    status = rt::rename_file(field, spare);
    if (status != rt::OK)
      fail_commit(rf, field, content, status, "its journal cannot be set aside: ");
  } else {
    status = rt::delete_file(field);
    if (status != rt::OK)
      fail_commit(rf, field, content, status, "its journal cannot be deleted: ");
  }
  state().return_code = rt::OK;
  release_staging(rf);
}

// Room for length bytes to be written at offset, held back (joined to the write before
// when both are adjacent); where the room begins in staged.
size_t stage_room(ResultsFileState& rf, uint64_t offset, size_t length) {
  size_t at = rf.staged.size();
  rf.staged.extend(length);
  if (!rf.writes.empty()) {
    StagedWrite& last = rf.writes.back();
    if (last.offset + last.length == offset && last.at + last.length == at) {
      last.length += length;
      return at;
    }
  }
  rf.writes.push_back({offset, at, length});
  return at;
}

// This run's coverage data of the record at address as the file is to hold it: the data
// merged from a stored entry earlier in this run, else the coverage buffer.
const uint8_t* run_data(ResultsFileState& rf, uint32_t address) {
  auto merged = rf.merged_data_at.find(address);
  if (merged != rf.merged_data_at.end()) return rf.staged.data() + merged->second;
  return coverage_buffer(address);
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
  // Never destroyed: the end of run may come from an exit handler that runs after static
  // objects are gone.
  static ResultsFileState* rf = new ResultsFileState;
  return *rf;
}

void StagingBytes::reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
  if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
  bytes_ = std::move(bigger);
  capacity_ = capacity;
}

uint8_t* StagingBytes::extend(size_t length) {
  if (size_ + length > capacity_) reserve(std::max(size_ + length, 2 * capacity_));
  uint8_t* room = bytes_.get() + size_;
  size_ += length;
  return room;
}

void StagingBytes::release() {
  bytes_.reset();
  size_ = capacity_ = 0;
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
  release_staging(rf);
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
  rf.changes.start(rf.image);
  start_journal_stream(rf);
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

MergeOutcome merge_stored_entry(uint32_t* run_executed) {
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  uint32_t stored_size = load_be32(st.program_key, PR_BUFFER_SIZE);
  uint32_t size = load_be32(st.work_copy, PR_BUFFER_SIZE);
  EntryRecord r = decode_entry_record(st.work_copy);
  if (program_mismatch(st.work_copy, st.program_key) || stored_size != size) {
    *run_executed = count_executed(r.mode, r.item_count,
                                   ConstBytes(run_data(rf, st.current_record_address), size));
    return MergeOutcome::mismatch;
  }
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
  size_t at = stage_room(rf, rf.entry_offset, PROGRAM_RECORD_SIZE + size);
  Bytes out(rf.staged.data() + at + PROGRAM_RECORD_SIZE, size);
  ConstBytes data(run_data(rf, st.current_record_address), size);
  MergeOutcome outcome =
      merge_entry_into(st.work_copy, data, st.program_key, stored, out, run_executed);
  rf.merged_entry = std::make_pair(rf.entry_offset, at);
  rf.merged_data_at[st.current_record_address] = at + PROGRAM_RECORD_SIZE;
  return outcome;
}

void report_program_mismatch() {
  set_log_line(MISMATCH_LINE);
  write_log_line();
}

void write_entry() {
  CollectorState& st = state();
  ResultsFileState& rf = results_file();
  uint32_t size = load_be32(st.work_copy, PR_BUFFER_SIZE);
  size_t length = PROGRAM_RECORD_SIZE + size;
  size_t at;
  if (rf.merged_entry && rf.merged_entry->first == rf.entry_offset) {
    // The merge put the data in place already; the record goes in front of it.
    at = rf.merged_entry->second;
    rf.merged_entry.reset();
  } else {
    const uint8_t* data = run_data(rf, st.current_record_address);
    at = stage_room(rf, rf.entry_offset, length);
    std::copy(data, data + size, rf.staged.data() + at + PROGRAM_RECORD_SIZE);
  }
  // A record merged from two stored entries already carries the merged flag; the file
  // always holds 0 there.
  uint8_t* record = rf.staged.data() + at;
  std::copy(st.work_copy.begin(), st.work_copy.end(), record);
  record[PR_MERGED_FLAG] = 0;
  rf.changes.add(rf.entry_offset, ConstBytes(record, length));
  stream_ranges(rf, false);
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
  // Staged without ChangedRanges (it lies before every entry): the journal plan takes the
  // header on its own.
  size_t at = stage_room(rf, 0, rf.header.size());
  std::copy(rf.header.begin(), rf.header.end(), rf.staged.data() + at);
  commit(rf);
}

void close_results_file() {
  rt::Status status = close_stream_file(results_file().stream_handle);
  if (status != rt::OK) {
    results_file_failure(MESSAGE_CLOSE_FAILED, ERROR_WRITE_FAILED, "", status);
  }
}

}  // namespace qb::collector
