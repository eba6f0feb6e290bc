// Loading a results file for the tool: the whole file is read, its header and every
// entry are checked with the collector's decoder, and the entries are handed out as
// views. Strictly, a file that fails any check is refused with one line saying where and
// why; otherwise a damaged file is salvaged by the rules an accumulating run follows
// (the readable entries are kept, each thing dropped is named in a warning), and only a
// file without a readable header is refused.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "collector/results_format.h"
#include "runtime/bytes.h"

namespace qb::qbr {

// One entry of a loaded file; the spans point into ResultsFile::bytes.
struct EntryView {
  uint32_t offset = 0;
  ConstBytes record;  // 315 bytes
  ConstBytes data;    // PR-BUFFER-SIZE bytes
  collector::EntryRecord fields;
};

// Move-only: the entry views point into bytes, whose buffer a move keeps.
struct ResultsFile {
  ResultsFile() = default;
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  ResultsFile(ResultsFile&&) = default;
  ResultsFile& operator=(ResultsFile&&) = default;

  std::string path;
  std::vector<uint8_t> bytes;
  std::string run_date;  // YYMMDD
  std::string run_time;  // HHMMSShh
  uint32_t end_offset = 0;
  uint16_t run_count = 0;
  uint16_t version = 0;
  // Read as restored from the journal of a run that was interrupted.
  bool interrupted = false;
  std::vector<EntryView> entries;
  // Salvaging only: one line per part of the file that was dropped ("entry at offset 340:
  // ...; skipped"). Empty for a sound file.
  std::vector<std::string> warnings;
};

// How damage is met: refused, or salvaged as an accumulating run would.
enum class Damage { refuse, salvage };

// Checks the bytes of a results file. Empty when the file is usable, else what is wrong
// (for example "entry at offset 4711: length 12 is below the record size 315"). On
// success file->entries and the header fields are filled from file->bytes, and, when
// salvaging, file->warnings says what was dropped.
std::string decode_results(ResultsFile* file, Damage damage = Damage::refuse);

// Reads and checks the file at path. Empty on success, else "PATH: what is wrong". A file
// whose last run was interrupted (a journal lies beside it) is read as restored, with
// file->interrupted set and a warning line on the warning stream.
std::string load_results(const std::string& path, ResultsFile* file,
                         Damage damage = Damage::refuse);

// Writes file->warnings to err, one "qbr: warning: PATH: ..." line each.
void print_warnings(const ResultsFile& file, std::ostream& err);

// Where load_results writes its warnings while the object lives (std::cerr otherwise).
class WarningStream {
 public:
  explicit WarningStream(std::ostream& stream);
  ~WarningStream();
  WarningStream(const WarningStream&) = delete;
  WarningStream& operator=(const WarningStream&) = delete;

 private:
  std::ostream* previous_;
};

// Reads a whole file into bytes. Empty on success, else why it could not be read.
std::string read_whole_file(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace qb::qbr
