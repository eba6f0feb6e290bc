// Fuzz target: arbitrary bytes as the text `cobc -E` prints, through qbcobc's scanner, its
// structure pass and its block finder, as qbcobc runs them on a source. Nothing may crash;
// tokens must lie inside the text in order; a source the passes accept must give a map the
// map reader accepts and insertions inside the text.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "block_map.h"
#include "blocks.h"
#include "rewriter.h"
#include "scanner.h"
#include "structure.h"
#include "vocabulary.h"

namespace qbc = qb::qbcobc;
namespace qbmap = qb::qbmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The default dialect's words, as cobc 3.1.2 lists them (the unit tests' fixture).
  static const qbc::Vocabulary vocabulary = [] {
    std::ifstream in(QBCOBC_VOCABULARY_FIXTURE, std::ios::binary);
    std::stringstream listing;
    listing << in.rdbuf();
    auto v = qbc::Vocabulary::from_listing(listing.str(), nullptr);
    if (!v) std::abort();
    return *v;
  }();
  qbc::Scan scan = qbc::scan_text(text, vocabulary);
  size_t previous_end = 0;
  for (const qbc::Token& t : scan.tokens) {
    if (t.begin >= t.end || t.end > text.size() || t.begin < previous_end) std::abort();
    if (!scan.files.empty() && t.file >= scan.files.size()) std::abort();
    previous_end = t.end;
  }
  qbc::LineTable lines(text);
  for (size_t offset = 0; offset <= text.size(); offset += 1 + text.size() / 16) {
    qbc::Place place = lines.place_of(offset);
    if (!lines.files().empty() && place.file >= lines.files().size()) std::abort();
  }

  qbc::StructureError error;
  auto structure = qbc::parse_structure(scan, &error);
  if (!structure) return 0;
  qbc::SourceUnit unit;
  unit.text = text;
  unit.scan = scan;
  unit.structure = *structure;
  unit.absolute_files.assign(scan.files.size(), "");
  for (qbmap::MarkerMode mode : {qbmap::MarkerMode::COUNTS, qbmap::MarkerMode::HITS}) {
    qbc::ModuleInstrumentation inst = qbc::find_blocks({unit}, mode, "FUZZ", "20260101000000");
    std::string why;
    if (inst.map.sources.empty()) inst.map.sources.push_back("fuzz.cob");
    if (!qbmap::decode_map(qbmap::encode_map(inst.map), &why)) {
      // A map the reader refuses names its fault; a source of no program gives no blocks.
      if (!inst.map.blocks.empty()) std::abort();
    }
    if (inst.insertions.size() != 1) std::abort();
    for (const qbc::Insertion& insertion : inst.insertions[0]) {
      if (insertion.offset > text.size()) std::abort();
    }
    qbc::apply_insertions(text, inst.insertions[0]);
  }
  return 0;
}
