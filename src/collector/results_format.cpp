// Decoding, checking and accumulation of results-file headers and entries over bytes.
#include "collector/results_format.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "collector/coverage_words.h"

namespace qb::collector {

// Stores and checks headers, decodes and checks entries, and merges a stored entry into a newer
// one, working on the caller's spans and keeping no state between calls. The usable end found by
// check_results_header is the limit that check_entry_record holds a record against. SameProgramAs
// finds the entry of the same program, and merge_entry_into combines the two, writing nothing
// until mode, item count and data sizes agree.
void store_results_header(Bytes header, std::string_view run_date, std::string_view run_time,
                          uint32_t end_offset, uint16_t run_count) {
  store_text(header, RH_RUN_DATE, run_date);
  store_text(header, RH_RUN_TIME, run_time);
  store_be32(header, RH_END_OFFSET, end_offset);
  store_be16(header, RH_RUN_COUNT, run_count);
  store_be16(header, RH_VERSION, RESULTS_FORMAT_VERSION);
}

// The end offset is loaded only once 22 bytes are known to be there. In a file of 5000 bytes, a
// stored end of 6000 gives usable_end 5000, a stored end of 10 gives 22, and a stored end of 22 is
// sound and means no entries.
HeaderCheck check_results_header(ConstBytes header, uint64_t file_size) {
  if (file_size == 0) return {HeaderDamage::none, RESULTS_HEADER_SIZE, true};
  if (file_size < RESULTS_HEADER_SIZE || header.size() < RESULTS_HEADER_SIZE) {
    return {HeaderDamage::shorter_than_header, RESULTS_HEADER_SIZE, true};
  }
  uint32_t end = header_end_offset(header);
  if (end < RESULTS_HEADER_SIZE) {
    return {HeaderDamage::end_offset_below_header, RESULTS_HEADER_SIZE, false};
  }
  if (end > file_size) {
    // end is a 4-byte value, so a smaller file size fits 4 bytes too.
    return {HeaderDamage::end_offset_past_file, static_cast<uint32_t>(file_size), false};
  }
  return {HeaderDamage::none, end, false};
}

std::string_view EntryRecord::program_name() const {
  // Zero is tested first because size_t{0} - 1 wraps: with length 5 the sum would come to 4 and
  // pass. In a 265-character name, start 261 with length 5 just fits.
  if (name_start == 0 || size_t{name_start} - 1 + name_length > file_name.size()) return {};
  return file_name.substr(name_start - 1, name_length);
}

EntryRecord decode_entry_record(ConstBytes record) {
  EntryRecord r;
  r.alloc_size = load_be32(record, PR_ALLOC_SIZE);
  r.buffer_size = load_be32(record, PR_BUFFER_SIZE);
  r.item_count = load_be32(record, PR_ITEM_COUNT);
  r.items_executed = load_be32(record, PR_ITEMS_EXECUTED);
  // Unlike the numbers around it, the call count is little-endian; read as big-endian, 1 would
  // come out as 16777216.
  r.call_count = load_le32(record, PR_CALL_COUNT);
  r.mode = record[PR_MODE];
  r.name_start = load_be16(record, PR_NAME_START);
  r.name_length = load_be16(record, PR_NAME_LENGTH);
  r.file_name_length = load_be16(record, PR_FILE_NAME_LENGTH);
  r.timestamp = load_text(record, PR_TIMESTAMP);
  r.file_name = load_text(record, PR_FILE_NAME);
  return r;
}

bool entry_record_fits(uint32_t entry_offset, uint32_t usable_end) {
  // Widened to 64 bits so that an offset near 4294967295 cannot wrap to a small sum.
  return uint64_t{entry_offset} + PROGRAM_RECORD_SIZE <= usable_end;
}

EntryDamage check_entry_record(ConstBytes record, uint32_t entry_offset, uint32_t usable_end) {
  if (!entry_record_fits(entry_offset, usable_end)) return EntryDamage::record_past_end;
  EntryRecord r = decode_entry_record(record);
  // Must come before sizes_agree, where the subtraction would wrap for a length below 315.
  if (r.alloc_size < PROGRAM_RECORD_SIZE) return EntryDamage::length_below_record;
  if (uint64_t{entry_offset} + r.alloc_size > usable_end) return EntryDamage::runs_past_end;
  std::optional<uint32_t> expected = coverage_buffer_size(r.mode, r.item_count);
  // The data length follows both from the entry length and from mode and item count; the stored
  // buffer size must equal both.
  bool sizes_agree = r.buffer_size == r.alloc_size - PROGRAM_RECORD_SIZE && expected.has_value() &&
                     *expected == r.buffer_size;
  bool names_inside = r.name_start >= 1 &&
                      size_t{r.name_start} - 1 + r.name_length <= PR_FILE_NAME.width &&
                      r.file_name_length <= PR_FILE_NAME.width;
  if (!sizes_agree || !names_inside) return EntryDamage::inconsistent;
  return EntryDamage::none;
}

uint32_t count_executed(uint8_t mode, uint32_t item_count, ConstBytes data) {
  if ((mode & MODE_MASK) == MODE_BIT_MAP) return count_set_bits(data.data(), data.size());
  // A partial cell at the end is dropped: 10 bytes hold 3 whole cells, so an item count of 5 still
  // looks at 3.
  return count_nonzero_cells(data.data(), std::min<size_t>(item_count, data.size() / CELL_SIZE));
}

SameProgramAs::SameProgramAs(ConstBytes key, bool compare_timestamps)
    : key_timestamp_(key.data() + PR_TIMESTAMP.offset),
      name_length_(load_be16(key, PR_NAME_LENGTH)),
      compare_timestamps_(compare_timestamps) {
  assert(key.size() >= PROGRAM_RECORD_SIZE);
  uint16_t start = load_be16(key, PR_NAME_START);
  key_located_ = program_name_located(start, name_length_);
  // For a key without a usable name this is only a placeholder address; operator() returns false
  // on key_located_ before reading through it.
  key_name_ = key_located_ ? key.data() + PR_FILE_NAME.offset + (start - 1) : key.data();
}

bool same_program(ConstBytes a, ConstBytes b, bool compare_timestamps) {
  return SameProgramAs(b, compare_timestamps)(a);
}

bool program_mismatch(ConstBytes record, ConstBytes stored_record) {
  // Whole mode bytes are compared, though the merge looks only at the MODE_MASK bits, so a
  // difference in another bit also prevents merging.
  return record[PR_MODE] != stored_record[PR_MODE] ||
         load_be32(record, PR_ITEM_COUNT) != load_be32(stored_record, PR_ITEM_COUNT);
}

void merge_coverage(uint8_t mode, uint32_t item_count, ConstBytes stored_data, Bytes data) {
  size_t size = std::min(stored_data.size(), data.size());
  switch (mode & MODE_MASK) {
    case MODE_BIT_MAP:
      or_bytes(data.data(), stored_data.data(), size);
      break;
    case MODE_COUNTS:
      add_cell_counts(data.data(), stored_data.data(),
                      std::min<size_t>(item_count, size / CELL_SIZE), COUNT_LIMIT);
      break;
    default:  // modes 0 and 3 keep the newest run's coverage
      break;
  }
}

MergeOutcome merge_entry_into(Bytes record, ConstBytes data, ConstBytes stored_record,
                              ConstBytes stored_data, Bytes out, uint32_t* run_executed) {
  assert(out.size() == data.size());
  if (program_mismatch(record, stored_record) || data.size() != stored_data.size()) {
    return MergeOutcome::mismatch;
  }
  uint8_t mode = record[PR_MODE];
  uint32_t item_count = load_be32(record, PR_ITEM_COUNT);
  uint32_t executed = 0;
  bool separate = out.data() != data.data();
  if ((mode & MODE_MASK) == MODE_COUNTS) {
    size_t cells = std::min<size_t>(item_count, data.size() / CELL_SIZE);
    executed = merge_cell_counts(out.data(), data.data(), stored_data.data(), cells, COUNT_LIMIT,
                                 run_executed);
    // Bytes past the last counted cell keep this run's, as a merge in place leaves them.
    if (separate) {
      std::copy(data.begin() + static_cast<ptrdiff_t>(CELL_SIZE * cells), data.end(),
                out.begin() + static_cast<ptrdiff_t>(CELL_SIZE * cells));
    }
  } else {
    // Bit maps and the modes that keep the newest run are small beside count cells.
    *run_executed = count_executed(mode, item_count, data);
    // This run's own count is taken by now, because in place the merge overwrites the data it
    // comes from. The copy gives merge_coverage its starting point, as it merges into what out
    // already holds.
    if (separate) std::copy(data.begin(), data.end(), out.begin());
    merge_coverage(mode, item_count, stored_data, out);
    executed = count_executed(mode, item_count, out);
  }
  // Builds on record's own count, so merging one record with several stored entries in turn adds
  // up the calls of them all.
  store_le32(
      record, PR_CALL_COUNT,
      add_call_counts(load_le32(record, PR_CALL_COUNT), load_le32(stored_record, PR_CALL_COUNT)));
  store_be32(record, PR_ITEMS_EXECUTED, executed);
  return MergeOutcome::merged;
}

MergeOutcome merge_entry(Bytes record, Bytes data, ConstBytes stored_record,
                         ConstBytes stored_data) {
  uint32_t run_executed;  // this run's own figure; a merge in place has no use for it
  return merge_entry_into(record, data, stored_record, stored_data, data, &run_executed);
}

}  // namespace qb::collector
