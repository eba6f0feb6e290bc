// Recognising a results file by its header and the chain of its entries.
#include "collector/results_check.h"

#include <algorithm>

#include "collector/results_format.h"

namespace qb::collector {
namespace {

constexpr uint16_t HIGHEST_VERSION = 255;

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Following PR-ALLOC-SIZE from the first entry lands exactly on end, every entry a whole
// record inside the file.
bool chain_reaches(ConstBytes file, uint32_t end) {
  uint64_t offset = RESULTS_HEADER_SIZE;
  while (offset < end) {
    if (offset + PROGRAM_RECORD_SIZE > file.size()) return false;
    uint32_t length = load_be32(file, offset + PR_ALLOC_SIZE);
    if (length < PROGRAM_RECORD_SIZE) return false;
    offset += length;
  }
  return offset == end;
}

}  // namespace

FileKind classify_results_file(ConstBytes file) {
  if (file.empty()) return FileKind::new_file;
  if (file.size() == 1) return FileKind::results_file;
  if (file.size() < RESULTS_HEADER_SIZE) return FileKind::foreign;
  if (!digits(load_text(file, RH_RUN_DATE)) || !digits(load_text(file, RH_RUN_TIME))) {
    return FileKind::foreign;
  }
  uint16_t version = load_be16(file, RH_VERSION);
  if (version == 0 || version > HIGHEST_VERSION) return FileKind::foreign;
  uint32_t end = header_end_offset(file);
  if (end == RESULTS_HEADER_SIZE) return FileKind::results_file;
  if (end > RESULTS_HEADER_SIZE && end <= file.size() && chain_reaches(file, end)) {
    return FileKind::results_file;
  }
  // A damaged end offset or tail: the first entry must still be a sound one, judged within
  // what the file holds.
  uint32_t usable = check_results_header(file.first(RESULTS_HEADER_SIZE), file.size()).usable_end;
  if (end < RESULTS_HEADER_SIZE)
    usable = static_cast<uint32_t>(std::min<uint64_t>(file.size(), UINT32_MAX));
  if (!entry_record_fits(RESULTS_HEADER_SIZE, usable)) return FileKind::foreign;
  EntryDamage first = check_entry_record(file.subspan(RESULTS_HEADER_SIZE, PROGRAM_RECORD_SIZE),
                                         RESULTS_HEADER_SIZE, usable);
  return first == EntryDamage::none ? FileKind::results_file : FileKind::foreign;
}

}  // namespace qb::collector
