// Whole-file loading and checking of results files, on the collector's decoder.
#include "results_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "collector/results_check.h"
#include "collector/results_journal.h"
#include "platform.h"

namespace qb::qbr {
namespace {

// Turns the bytes of a results file into checked entry views. load_results gets the bytes,
// restored from a journal if need be, and passes them to decode_results, which checks the header
// and then walks the entries, each entry's length leading to the next. Problems travel as strings,
// empty meaning success: strict reading returns the first one, while salvaging turns those it can
// get past into warnings. The entry views point into file->bytes, so that buffer must stay
// unchanged while they are in use. The stream pointer below is shared by load_results and
// WarningStream, which redirects it for a while.
std::ostream* warning_stream = &std::cerr;

using collector::EntryDamage;
using collector::HeaderDamage;

// An empty text passes, since all_of holds on an empty range. Comparing characters directly keeps
// the answer independent of the locale and defined for negative char values.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string entry_at(uint32_t offset) { return "entry at offset " + std::to_string(offset) + ": "; }

// The end-offset cases read the header again from bytes, so they need a whole header.
// decode_results sees to that by handling shorter files first.
std::string header_problem(const collector::HeaderCheck& check, ConstBytes bytes) {
  switch (check.damage) {
    case HeaderDamage::none:
      return {};
    case HeaderDamage::shorter_than_header:
      if (bytes.empty()) return "file is empty (0 bytes)";
      return "file of " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes") +
             " is shorter than the " + std::to_string(collector::RESULTS_HEADER_SIZE) +
             "-byte header";
    case HeaderDamage::end_offset_below_header:
      return "header: end offset " + std::to_string(collector::header_end_offset(bytes)) +
             " is below the header size " + std::to_string(collector::RESULTS_HEADER_SIZE);
    case HeaderDamage::end_offset_past_file:
      return "header: end offset " + std::to_string(collector::header_end_offset(bytes)) +
             " is past the end of the file (" + std::to_string(bytes.size()) + " bytes)";
  }
  // Answers for a damage value without a case above. The switch has no default, so a compiler can
  // warn about such a value.
  return "header is damaged";
}

// Says which of the sizes or name fields of an inconsistent entry disagree.
std::string inconsistency(const collector::EntryRecord& r) {
  // The sizes are compared first, as the later tests build on buffer_size. With a length of 340
  // the buffer size must be 340 - 315 = 25. Lengths below 315, for which the subtraction makes no
  // sense, have their own case in entry_problem.
  if (r.buffer_size != r.alloc_size - collector::PROGRAM_RECORD_SIZE) {
    return "length " + std::to_string(r.alloc_size) + " disagrees with buffer size " +
           std::to_string(r.buffer_size) + " (the length is 315 + the buffer size)";
  }
  // No value means that no buffer size fits this mode and item count, which counts as a mismatch
  // too.
  std::optional<uint32_t> expected = collector::coverage_buffer_size(r.mode, r.item_count);
  if (!expected || *expected != r.buffer_size) {
    return "buffer size " + std::to_string(r.buffer_size) + " does not fit mode " +
           std::to_string(r.mode & collector::MODE_MASK) + " with " + std::to_string(r.item_count) +
           " items";
  }
  // Reached by elimination: whatever passes both size tests is put down to the name fields. A
  // further kind of inconsistency needs its own test above this line.
  return "name fields (start " + std::to_string(r.name_start) + ", length " +
         std::to_string(r.name_length) + ", file-name length " +
         std::to_string(r.file_name_length) + ") lie outside the file name";
}

std::string entry_problem(EntryDamage damage, ConstBytes bytes, uint32_t offset,
                          uint32_t end_offset) {
  // The damage is looked at in two switches because decoding needs a whole record. A record that
  // does not fit must be answered here, before the subspan below would reach past the end.
  switch (damage) {
    case EntryDamage::none:
      return {};
    case EntryDamage::record_past_end:
      // The walk calls this only with offset below end_offset, so the subtraction cannot wrap.
      // With offset 340 and end offset 400, 60 bytes remain.
      return entry_at(offset) + "only " + std::to_string(end_offset - offset) +
             " bytes remain before the end offset " + std::to_string(end_offset) +
             ", below the record size " + std::to_string(collector::PROGRAM_RECORD_SIZE);
    default:
      break;
  }
  collector::EntryRecord r =
      collector::decode_entry_record(bytes.subspan(offset, collector::PROGRAM_RECORD_SIZE));
  switch (damage) {
    case EntryDamage::length_below_record:
      return entry_at(offset) + "length " + std::to_string(r.alloc_size) +
             " is below the record size " + std::to_string(collector::PROGRAM_RECORD_SIZE);
    case EntryDamage::runs_past_end:
      return entry_at(offset) + "length " + std::to_string(r.alloc_size) +
             " runs past the end offset " + std::to_string(end_offset);
    default:
      return entry_at(offset) + inconsistency(r);
  }
}

}  // namespace

// The lists are cleared first, so a ResultsFile can be used again. After a non-empty return the
// fields set so far remain, including entries read before the bad one, so the caller has to go by
// the returned text.
std::string decode_results(ResultsFile* file, Damage damage) {
  ConstBytes bytes(file->bytes);
  file->entries.clear();
  file->warnings.clear();
  // The span is cut to the bytes present, as first() must not be asked for more than there are.
  // The full size goes along separately for judging the end offset.
  collector::HeaderCheck check = collector::check_results_header(
      bytes.first(std::min(bytes.size(), collector::RESULTS_HEADER_SIZE)), bytes.size());
  // This must precede the reads of date, time and version, which lie inside the header. Salvaging
  // does not get past it either.
  if (bytes.size() < collector::RESULTS_HEADER_SIZE) {
    // The collector starts such a file anew; as input it holds nothing readable.
    return header_problem({HeaderDamage::shorter_than_header, 0, true}, bytes);
  }
  file->run_date = std::string(load_text(bytes, collector::RH_RUN_DATE));
  file->run_time = std::string(load_text(bytes, collector::RH_RUN_TIME));
  if (!all_digits(file->run_date) || !all_digits(file->run_time)) {
    return "not a results file: the header's run date and time are not digits";
  }
  // What a run would refuse to write into is not salvaged either, so that qbr and the
  // recorder never disagree on whether a file holds results: it is read strictly, which
  // names the first thing that is wrong.
  bool salvage = damage == Damage::salvage &&
                 collector::classify_results_file(bytes) != collector::FileKind::foreign;
  // Versions 1 to 255 are accepted, in both modes. The field is big-endian: bytes 00 01 give 1,
  // while 01 00 give 256 and are refused.
  const uint16_t version = load_be16(bytes, collector::RH_VERSION);
  if (version == 0 || version > 255) {
    return "not a results file: format version " + std::to_string(version);
  }
  if (check.damage != HeaderDamage::none) {
    std::string problem = header_problem(check, bytes);
    if (!salvage) return problem;
    file->warnings.push_back(check.damage == HeaderDamage::end_offset_below_header
                                 ? problem + "; no entry can be found, all dropped"
                                 : problem + "; only the entries within the file are read");
  }

  // Takes the end the check found usable rather than the raw header value, so that salvaging a
  // file whose stored end lies past its last byte stays within the bytes.
  file->end_offset = check.usable_end;
  file->run_count = collector::header_run_count(bytes);
  file->version = load_be16(bytes, collector::RH_VERSION);

  uint32_t offset = collector::RESULTS_HEADER_SIZE;
  // Each pass returns, stops or moves offset forward by the entry's length. A length that cannot
  // be followed must therefore end the walk, or it could stand still.
  while (offset < file->end_offset) {
    // Starts as the damage that holds when the record does not fit; record then stays empty and is
    // not decoded.
    EntryDamage entry_damage = EntryDamage::record_past_end;
    ConstBytes record;
    if (collector::entry_record_fits(offset, file->end_offset)) {
      record = bytes.subspan(offset, collector::PROGRAM_RECORD_SIZE);
      entry_damage = collector::check_entry_record(record, offset, file->end_offset);
    }
    if (entry_damage != EntryDamage::none) {
      std::string problem = entry_problem(entry_damage, bytes, offset, file->end_offset);
      if (!salvage) return problem;
      if (collector::damage_ends_entries(entry_damage)) {
        // As at the end of a run: the entries cannot be followed past this point.
        file->warnings.push_back(problem + "; dropped with the rest (" +
                                 std::to_string(file->end_offset - offset) + " bytes)");
        // Lowers the end to the last point reached, so end_offset no longer covers the dropped
        // bytes.
        file->end_offset = offset;
        break;
      }
      // Decoding needs a filled record, so damage_ends_entries has to hold for record_past_end,
      // the one case that leaves it empty.
      uint32_t length = collector::decode_entry_record(record).alloc_size;
      file->warnings.push_back(problem + "; skipped (" + std::to_string(length) + " bytes)");
      // Only this entry is lost: one at offset 1000 with length 340 is stepped over to 1340.
      offset += length;
      continue;
    }
    EntryView entry;
    entry.offset = offset;
    entry.record = record;
    entry.fields = collector::decode_entry_record(record);
    // The check has tied buffer_size to the length, so the data ends exactly where the next entry
    // starts.
    entry.data = bytes.subspan(offset + collector::PROGRAM_RECORD_SIZE, entry.fields.buffer_size);
    offset += entry.fields.alloc_size;
    file->entries.push_back(entry);
  }
  return {};
}

std::string read_whole_file(const std::string& path, std::vector<uint8_t>* bytes) {
  return platform::read_file(path, bytes);
}

void print_warnings(const ResultsFile& file, std::ostream& err) {
  for (const std::string& warning : file.warnings) {
    err << "qbr: warning: " << file.path << ": " << warning << "\n";
  }
}

// Keeps the stream in force before, so objects can nest, provided they are destroyed in reverse
// order. The stream passed in must outlive the object.
WarningStream::WarningStream(std::ostream& stream) : previous_(warning_stream) {
  warning_stream = &stream;
}
WarningStream::~WarningStream() { warning_stream = previous_; }

std::string load_results(const std::string& path, ResultsFile* file, Damage damage) {
  file->path = path;
  // A journal beside the file means the run that wrote it was interrupted: the file is
  // read as the next run will restore it, never as the torn bytes it may hold.
  collector::JournalFinding finding = collector::JournalFinding::none;
  std::string problem = collector::read_restored_view(path, &file->bytes, &finding);
  file->interrupted = finding == collector::JournalFinding::restored;
  // Written before problem is looked at, so the interruption is reported even if the restored
  // bytes then fail the checks.
  if (file->interrupted) {
    *warning_stream << "qbr: warning: " << path
                    << ": the run that last wrote it was interrupted; read as restored from "
                    << collector::journal_name(path) << "\n";
  }
  if (problem.empty()) problem = decode_results(file, damage);
  // The path is put in front here alone; decode_results returns its text without it.
  return problem.empty() ? problem : path + ": " + problem;
}

}  // namespace qb::qbr
