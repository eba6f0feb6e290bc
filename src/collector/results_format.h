// The results file as bytes: decoding and checking a header and entries against what the
// file really holds, the accumulation of a stored entry into a newer one per counting
// mode, and the executed-item count. Pure functions over byte spans, free of the
// collector's process state, so that tools reading results files share this one decoder
// and this one merge with the collector.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "collector/program_record.h"
#include "collector/results_header.h"
#include "runtime/bytes.h"

namespace qb::collector {

// ---- Header ----------------------------------------------------------------------------

// Writes a complete header: date (6 digits), time (8 digits), end offset, run count and
// the format version 2. REQUIRES: header.size() >= RESULTS_HEADER_SIZE.
void store_results_header(Bytes header, std::string_view run_date, std::string_view run_time,
                          uint32_t end_offset, uint16_t run_count);
inline uint32_t header_end_offset(ConstBytes header) { return load_be32(header, RH_END_OFFSET); }
inline uint16_t header_run_count(ConstBytes header) { return load_be16(header, RH_RUN_COUNT); }

// What is wrong with a stored header, judged against the file's real size.
enum class HeaderDamage {
  none,
  shorter_than_header,      // the file holds fewer than 22 bytes: nothing is readable
  end_offset_below_header,  // RH-END-OFFSET below 22: the entries cannot be located
  end_offset_past_file,     // RH-END-OFFSET beyond the end of the file: the tail is missing
};
struct HeaderCheck {
  HeaderDamage damage;
  // Where the readable entries end: RH-END-OFFSET when it is sound, 22 when the entries
  // cannot be located, the file size when the header promises more than the file holds.
  uint32_t usable_end;
  // True when the file counts as new: it is empty (a file just created, no damage), or
  // too short for its run count to be trusted.
  bool start_anew;
};
// REQUIRES: header holds min(file_size, 22) bytes read from offset 0 (may be fewer than 22).
HeaderCheck check_results_header(ConstBytes header, uint64_t file_size);

// ---- Entries ---------------------------------------------------------------------------

// Decoded program record of an entry (or of the registry, same layout).
struct EntryRecord {
  uint32_t alloc_size;
  uint32_t buffer_size;
  uint32_t item_count;
  uint32_t items_executed;
  uint32_t call_count;
  uint8_t mode;
  uint16_t name_start;  // 1-based
  uint16_t name_length;
  uint16_t file_name_length;
  std::string_view timestamp;  // 14 bytes
  std::string_view file_name;  // 265 characters
  // The program name (base name and extension) when the name fields lie inside the file
  // name, else empty.
  std::string_view program_name() const;
};
// REQUIRES: record.size() >= PROGRAM_RECORD_SIZE. The views point into record.
EntryRecord decode_entry_record(ConstBytes record);

// What is wrong with a stored entry.
enum class EntryDamage {
  none,
  record_past_end,      // fewer than 315 bytes remain before the end of the entries
  length_below_record,  // PR-ALLOC-SIZE below 315: the next entry cannot be found
  runs_past_end,        // PR-ALLOC-SIZE reaches beyond the end of the entries
  inconsistent,         // length usable, but sizes, mode and item count or the name
                        // fields disagree: the entry can be stepped over, not used
};
// True when a 315-byte record starting at entry_offset lies before usable_end.
bool entry_record_fits(uint32_t entry_offset, uint32_t usable_end);
// Checks a stored record read at entry_offset. REQUIRES: entry_record_fits(...).
EntryDamage check_entry_record(ConstBytes record, uint32_t entry_offset, uint32_t usable_end);
// True for damage after which the following entries cannot be located.
inline bool damage_ends_entries(EntryDamage d) {
  return d == EntryDamage::record_past_end || d == EntryDamage::length_below_record ||
         d == EntryDamage::runs_past_end;
}

// ---- Counting and accumulation ---------------------------------------------------------

// Items the coverage data shows as executed. Bit map (mode 1): every bit set in every
// byte, spare bits included. Cell modes: the cells (3 bytes each) that are not zero, at
// most item_count of them and never beyond the data.
uint32_t count_executed(uint8_t mode, uint32_t item_count, ConstBytes data);

// Sum of two 3-byte counts, held at COUNT_LIMIT (16777215) instead of wrapping.
inline uint32_t add_counts(uint32_t a, uint32_t b) {
  uint32_t sum = a + b;
  return sum > COUNT_LIMIT ? COUNT_LIMIT : sum;
}
// Sum of two call counts, held at 4294967295 instead of wrapping.
inline uint32_t add_call_counts(uint32_t a, uint32_t b) {
  return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

// True when two program records name the same program: equal PR-NAME-LENGTH, the same
// bytes (case counts) of the program name that each record's PR-NAME-START and
// PR-NAME-LENGTH locate in its own PR-FILE-NAME (so the directories may differ), and, only
// when compare_timestamps, the same 14-byte PR-TIMESTAMP. A record whose name does not lie
// within its file-name field names no program and is the same as none. Works on the
// records where they lie. REQUIRES: both spans hold at least 315 bytes.
bool same_program(ConstBytes a, ConstBytes b, bool compare_timestamps);

// The same test with one side worked out once, for a search that compares one record
// with many: SameProgramAs(key, flag)(record) == same_program(record, key, flag). The key's
// bytes must stay in place and unchanged while the object is used.
class SameProgramAs {
 public:
  SameProgramAs(ConstBytes key, bool compare_timestamps);
  // REQUIRES: record.size() >= 315.
  bool operator()(ConstBytes record) const {
    // Cheapest test first: a record of another name length is passed over unread.
    if (!key_located_ || load_be16(record, PR_NAME_LENGTH) != name_length_) return false;
    uint16_t start = load_be16(record, PR_NAME_START);
    if (!program_name_located(start, name_length_)) return false;
    if (std::memcmp(record.data() + PR_FILE_NAME.offset + (start - 1), key_name_, name_length_) !=
        0) {
      return false;
    }
    return !compare_timestamps_ || std::memcmp(record.data() + PR_TIMESTAMP.offset, key_timestamp_,
                                               PR_TIMESTAMP.width) == 0;
  }

  // True when a name of length characters from the 1-based start lies within the
  // file-name field.
  static bool program_name_located(uint16_t start, uint16_t length) {
    return start >= 1 && size_t{start} - 1 + length <= PR_FILE_NAME.width;
  }

 private:
  const uint8_t* key_name_;
  const uint8_t* key_timestamp_;
  uint16_t name_length_;
  bool key_located_;
  bool compare_timestamps_;
};

// True when the two records cannot be accumulated: the mode bytes (all eight bits) or
// the item counts differ.
bool program_mismatch(ConstBytes record, ConstBytes stored_record);

// Accumulates stored coverage data into data, by the counting mode: bit map ORed in,
// execution counts added cell by cell (held at 16777215), modes 0 and 3 left as they are
// (the entry keeps the newest run's coverage only). REQUIRES: both spans are the same
// size, the size of the mode and item count.
void merge_coverage(uint8_t mode, uint32_t item_count, ConstBytes stored_data, Bytes data);

enum class MergeOutcome { merged, mismatch };
// MERGE-ENTRY on bytes: the stored entry (record and its coverage data) is accumulated
// into record and data: coverage merged, call counts summed, PR-ITEMS-EXECUTED counted
// again. On a mismatch nothing is changed. REQUIRES: data.size() == the record's
// PR-BUFFER-SIZE and stored_data.size() == the stored record's PR-BUFFER-SIZE.
MergeOutcome merge_entry(Bytes record, Bytes data, ConstBytes stored_record,
                         ConstBytes stored_data);
// The same in one sweep over the data, for the end of a run: the merged coverage data goes
// to out while data keeps this run's, and *run_executed receives this run's own executed
// count (count_executed of data), found in the same sweep. On a mismatch nothing is
// changed and neither out nor *run_executed is written. merge_entry is this with out ==
// data. REQUIRES: out.size() == data.size(); out is data or does not overlap it.
MergeOutcome merge_entry_into(Bytes record, ConstBytes data, ConstBytes stored_record,
                              ConstBytes stored_data, Bytes out, uint32_t* run_executed);

}  // namespace qb::collector
