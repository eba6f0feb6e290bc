// The rollback journal of a results file: the bytes an end of run is about to overwrite,
// saved beside the file before the first of them changes, so that a run that dies half
// way can be undone. Its layout, building, checking and the restored view a reading tool
// gets of a file whose journal is still there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/bytes.h"

namespace qb::collector {

// Journal header (40 bytes), big-endian fields:
inline constexpr Field JH_MAGIC{0, 8};         // "QBJRNL01"
inline constexpr size_t JH_ORIGINAL_SIZE = 8;  // 8 bytes: the file's size before the run
inline constexpr size_t JH_RANGE_COUNT = 16;   // 4 bytes: saved ranges that follow
inline constexpr size_t JH_BODY_SIZE = 20;     // 8 bytes: bytes after the header
inline constexpr size_t JH_CHECKSUM = 28;      // 8 bytes: checksum of every piece
inline constexpr size_t JH_RESERVED = 36;      // 4 bytes: 0
inline constexpr size_t JOURNAL_HEADER_SIZE = 40;
// Each saved range: where it lies in the file, its length, then its original bytes.
inline constexpr size_t JR_OFFSET = 0;  // 8 bytes
inline constexpr size_t JR_LENGTH = 8;  // 4 bytes
inline constexpr size_t JOURNAL_RANGE_HEADER_SIZE = 12;
inline constexpr std::string_view JOURNAL_MAGIC = "QBJRNL01";

// The journal's file name: the results file's name with "-journal" added.
inline constexpr std::string_view JOURNAL_SUFFIX = "-journal";
std::string journal_name(std::string_view results_name);
// The file a journal is kept in between the runs of an accumulating results file: the
// results file's name with "-journal-spare" added. Never read as a journal: a run writes
// its journal into it and only then renames it to the journal's name, and renames it back
// once the run is in the file for good, so that each run writes into pages the file
// already has instead of a new file's (and frees none).
inline constexpr std::string_view SPARE_SUFFIX = "-journal-spare";
std::string spare_journal_name(std::string_view results_name);

// A range of the results file that is about to be overwritten.
struct FileRange {
  uint64_t offset;
  uint32_t length;
};

// What a journal holds: the file's size before the run and the saved ranges.
struct SavedRange {
  uint64_t offset;
  ConstBytes bytes;  // points into the journal's bytes, or into the original file's
};
struct JournalContent {
  uint64_t original_size;
  std::vector<SavedRange> ranges;
};

// The journal of a file whose bytes before the run are original, as the pieces it is
// written in (so that the saved bytes are written from where they lie, never copied): the
// header, then for every range its range header and its bytes. For every range, the part
// that lies inside the original file is saved. REQUIRES: ranges sorted by offset, not
// overlapping; original outlives the plan.
struct JournalPlan {
  std::array<uint8_t, JOURNAL_HEADER_SIZE> header{};
  std::vector<std::array<uint8_t, JOURNAL_RANGE_HEADER_SIZE>> range_headers;
  JournalContent content;  // the saved ranges point into original
  uint64_t size() const;   // bytes of the whole journal
};
JournalPlan plan_journal(ConstBytes original, std::span<const FileRange> ranges);
// The same from ranges whose checksums (journal_checksum of each range's original bytes)
// were found while the run's writes were staged, so that the bytes are not read again.
// REQUIRES: as above, every range inside original, range_sums[i] the checksum of range i.
JournalPlan plan_journal(ConstBytes original, std::span<const FileRange> ranges,
                         std::span<const uint64_t> range_sums);
// The same journal as one block of bytes.
std::vector<uint8_t> build_journal(ConstBytes original, std::span<const FileRange> ranges);
// Empty when the journal is incomplete or damaged (a journal that was still being written
// when the run died: the results file was not touched yet).
std::optional<JournalContent> decode_journal(ConstBytes journal);

// The file as it was before the interrupted run: the saved ranges put back, cut (or
// extended with zeros) to the original size.
void apply_journal(const JournalContent& journal, std::vector<uint8_t>& file);

// What a reading tool finds beside a results file.
enum class JournalFinding {
  none,        // no journal: the file reads as it is
  restored,    // a complete journal: *bytes holds the restored view
  incomplete,  // a journal that was never completed: the file itself was not touched
};
// Reads the results file at path whole into *bytes and, when a complete journal lies
// beside it, gives the view the next run will restore, without changing either file.
// Empty on success, else why the file could not be read.
std::string read_restored_view(const std::string& path, std::vector<uint8_t>* bytes,
                               JournalFinding* finding);

// A checksum of bytes, eight at a time. A journal's header holds the checksums of its
// pieces (the header with its checksum field as zeros, then each range header and each
// range's bytes) folded together in order.
uint64_t journal_checksum(ConstBytes bytes);

// journal_checksum of bytes given in pieces: update with each piece in order, then finish
// gives the checksum of all of them together.
class ChecksumStream {
 public:
  void update(ConstBytes bytes);
  uint64_t finish() const;
  // The same without vector instructions (what update uses where the processor has none).
  void update_portable(ConstBytes bytes);

 private:
  template <typename Blocks>
  void update_with(ConstBytes bytes, Blocks blocks);
  uint64_t lanes_[4] = {1, 2, 3, 4};
  uint8_t carry_[32] = {};
  size_t carried_ = 0;
  uint64_t total_ = 0;
};

// The parts of the original file that the writes of an end of run change, found while the
// writes are staged, in file order, so that each write is compared and its saved bytes are
// summed while they are still in the processor's cache: one sweep instead of one pass per
// purpose. Granularity as the journal has it: the part of one write within one block of
// JOURNAL_BLOCK bytes is saved when it differs from the original (torn or not, a block
// written with the bytes it holds reads as before), adjacent parts joined into ranges.
inline constexpr uint64_t JOURNAL_BLOCK = 512;
class ChangedRanges {
 public:
  // A new sweep over original (which must outlive the use).
  void start(ConstBytes original);
  // bytes are about to be written at offset. Writes must come in file order, none
  // overlapping an earlier one; one that does not makes in_order() false for the rest of
  // the sweep (the caller then finds the ranges another way).
  void add(uint64_t offset, ConstBytes bytes);
  bool in_order() const { return in_order_; }
  // The ranges found, sorted, with the checksum of each range's original bytes.
  const std::vector<FileRange>& ranges() const { return ranges_; }
  std::vector<uint64_t> range_sums() const;

 private:
  ConstBytes original_;
  std::vector<FileRange> ranges_;
  std::vector<uint64_t> closed_sums_;  // of every range but the last
  ChecksumStream open_sum_;            // of the last range
  uint64_t written_to_ = 0;
  bool in_order_ = true;
};

}  // namespace qb::collector
