// The rollback journal of a results file: the bytes an end of run is about to overwrite,
// saved beside the file before the first of them changes, so that a run that dies half
// way can be undone. Its layout, building, checking and the restored view a reading tool
// gets of a file whose journal is still there.
#pragma once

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
inline constexpr size_t JH_CHECKSUM = 28;      // 8 bytes: whole_checksum of the journal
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

// A range of the results file that is about to be overwritten.
struct FileRange {
  uint64_t offset;
  uint32_t length;
};

// The journal of a file whose bytes before the run are original: for every range, the
// part that lies inside the original file is saved. REQUIRES: ranges sorted by offset,
// not overlapping.
std::vector<uint8_t> build_journal(ConstBytes original, std::span<const FileRange> ranges);

// A journal that is complete: header, ranges and checksum agree.
struct SavedRange {
  uint64_t offset;
  ConstBytes bytes;  // points into the journal's bytes
};
struct JournalContent {
  uint64_t original_size;
  std::vector<SavedRange> ranges;
};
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

// A checksum of bytes, eight at a time; whole_checksum is the one a journal's header holds:
// over the header (its checksum field taken as zeros) and the body.
uint64_t journal_checksum(ConstBytes bytes);
uint64_t whole_checksum(ConstBytes journal);  // REQUIRES: journal.size() >= 40

}  // namespace qb::collector
