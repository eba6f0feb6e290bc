// The results file at end of run: opening it with exclusive access (waiting for its turn
// within a bound), creating it, reading and rewriting entries in place, appending new
// ones, writing the header and closing. Also the byte-stream create and close that the
// trace file shares.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collector/results_format.h"
#include "collector/results_journal.h"
#include "runtime/services.h"

namespace qb::collector {

// How long an accumulating end of run waits in all for the results file, and the pause
// between two attempts. The pauses go through the run-time's replaceable sleep, so tests
// can make them 0 ms; the bound is then counted in pauses requested, and with the real
// pause in the time the waits took.
inline constexpr uint32_t OPEN_WAIT_BOUND_MS = 10000;
inline constexpr uint32_t OPEN_RETRY_PAUSE_MS = 10;

// Highest run count a header can hold; the count stays there instead of wrapping to 0.
inline constexpr uint16_t RUN_COUNT_LIMIT = 0xFFFF;

using ResultsHeaderBytes = std::array<uint8_t, RESULTS_HEADER_SIZE>;

// Bytes read from a file, left uninitialised until the read fills them (the whole results
// file is read into one, and clearing it first would touch every page twice).
class FileBytes {
 public:
  void resize(size_t size) {
    if (size > capacity_) {
      bytes_.reset(new uint8_t[size]);
      capacity_ = size;
    }
    size_ = size;
  }
  void release() {
    bytes_.reset();
    size_ = capacity_ = 0;
  }
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator ConstBytes() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A write of the end of run, held back until the header is written: bytes [at, at +
// length) of ResultsFileState::staged go to the file at offset.
struct StagedWrite {
  uint64_t offset;
  size_t at;
  uint64_t length;
};

// The bytes of the writes held back: grown without clearing (merged coverage data is
// written straight into it, and clearing first would touch every page twice).
class StagingBytes {
 public:
  void reserve(size_t capacity);
  // Room for length more bytes at the end; their address (valid until the next extend).
  uint8_t* extend(size_t length);
  void clear() { size_ = 0; }
  void release();
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Results-file state of the end of run in progress.
struct ResultsFileState {
  rt::FileHandle stream_handle = 0;
  ResultsHeaderBytes header{};                      // work copy of RESULTS-HEADER
  uint32_t entry_offset = 0;                        // ENTRY-OFFSET
  HeaderDamage header_damage = HeaderDamage::none;  // what the open found wrong
  FileBytes image;                                  // the whole file as it was opened
  StagingBytes staged;                              // the bytes of the writes held back
  std::vector<StagedWrite> writes;                  // in the order they were asked for
  ChangedRanges changes;  // what the writes change, found as they are staged
  // An entry merged straight into the staged bytes, its record still to come (WRITE-ENTRY):
  // the entry's offset in the file and where its bytes begin in staged.
  std::optional<std::pair<uint32_t, size_t>> merged_entry;
  // Where the merged data of each record merged in this run lies in staged: a program
  // found in several stored entries merges each on top of the one before.
  std::unordered_map<uint32_t, size_t> merged_data_at;
};
ResultsFileState& results_file();

// OPEN-RESULTS-FILE. ACCUMULATE on: opens the file named by the RESULT setting
// exclusively (creating it when absent), takes the byte-0 lock, restores the file from
// its journal when an earlier run was interrupted, and reads the whole file, whose header
// is checked against the file's real size (damage is noted in header_damage and
// RH-END-OFFSET is cut to where the readable entries end). ACCUMULATE off: creates the
// file anew. Then counts this run and stamps the date and time. Fatal errors (never
// returns then): 10/00006 with the RESULT value as detail line when the file can be
// neither opened nor created (in use throughout OPEN_WAIT_BOUND_MS, or at once for any
// other reason); 14/00007 when the file is not a results file (it is left untouched);
// 15/00008 when a journal cannot be applied.
void open_results_file();

// CREATE-STREAM-FILE: creates (or truncates) the file named by name_field with access
// read-write, exclusive, and writes first_byte at offset 0. Success only when both the
// create and the write succeed; the status is the write's, or the create's when it
// failed. *handle receives the stream handle when the create succeeded.
rt::Status create_stream_file(std::string_view name_field, uint8_t first_byte,
                              rt::FileHandle* handle);
// CLOSE-STREAM-FILE: releases the byte-0 lock (harmless when none was taken), closes.
// Returns the close's status (also in the return-code register).
rt::Status close_stream_file(rt::FileHandle handle);

// READ-ENTRY-RECORD: the 315-byte record at ENTRY-OFFSET into the program key, from the
// file as it was opened. REQUIRES: the record lies before RH-END-OFFSET (entry_record_fits).
rt::Status read_entry_record();
// MERGE-ENTRY: accumulates the stored entry (record in the program key, data at
// ENTRY-OFFSET + 315) into the work copy and this run's coverage data of the current
// record, in one sweep that also counts this run's own executed items into *run_executed
// (in every outcome). The merged data goes straight to the bytes held back for the file
// (the coverage buffer keeps this run's), where the WRITE-ENTRY that must follow finds it.
// On a program mismatch changes nothing; the caller then shows the mismatch
// (report_program_mismatch).
MergeOutcome merge_stored_entry(uint32_t* run_executed);
// The line "QUILBRANE: Program Mismatch: can't accumulate", written over the program line
// being prepared.
void report_program_mismatch();
// WRITE-ENTRY: work copy at ENTRY-OFFSET, the current record's coverage data behind it
// (merged by the MERGE-ENTRY just before, or else the coverage buffer). The bytes are held
// back until WRITE-RESULTS-HEADER.
void write_entry();
// APPEND-ENTRY: WRITE-ENTRY at RH-END-OFFSET, which then grows by PR-ALLOC-SIZE.
void append_entry();
// WRITE-RESULTS-HEADER: the header work copy at offset 0, and with it every write held
// back, under the journal (see the protocol in results_file.cpp). On a failure the file is
// put back as it was before this run (a new file is removed) and the run ends with fatal
// error 15/00008, naming the file and the system's reason.
void write_results_header();
// CLOSE-STREAM-FILE for the results file: a failing close ends the run with fatal error
// 16/00008 naming the file and the reason (the file is complete and on disk by then).
void close_results_file();

}  // namespace qb::collector
