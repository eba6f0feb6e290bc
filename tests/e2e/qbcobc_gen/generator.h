// A generator of random but valid COBOL programs for differential tests of qbcobc: nested
// IF with and without END-IF, EVALUATE, inline and out-of-line PERFORM (THRU, TIMES,
// VARYING), GO TO, NEXT SENTENCE, EXIT PARAGRAPH/PERFORM, names that look like keywords and
// periods in awkward places. Every block starts with DISPLAY "@Tnnnn", so the program's
// output is a trace from which each block's count follows; the generator also says, per
// block in map order, its kind, lines and how its count follows from the trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "block_map.h"

namespace qb::gen {

// Constructs the generator can use; each can be switched off on its own.
enum class Feature {
  KEYWORD_NAMES,       // user words like EXIT-PARA, WHEN-DONE, ELSE-PATH, STOP-RUN-FLAG
  END_NAMES,           // user words that begin with END-: END-OF-JOB, END-ROUTINE-13
  UNTERMINATED,        // IF and EVALUATE closed by a period, ELSE, WHEN or an outer END-
  EVALUATE,            // EVALUATE subject / TRUE, shared WHENs, with and without OTHER
  INLINE_PERFORM,      // PERFORM n TIMES / VARYING ... END-PERFORM
  PERFORM_THRU,        // PERFORM a THRU b, also with TIMES and VARYING
  GO_TO,               // forward GO TO and GO TO ... DEPENDING ON within a paragraph group
  BACKWARD_GO_TO,      // GO TO an earlier paragraph, bounded by a counter of its own
  NEXT_SENTENCE,       // NEXT SENTENCE in IF arms
  EXIT_PARAGRAPH,      // EXIT PARAGRAPH
  EXIT_PERFORM,        // EXIT PERFORM and EXIT PERFORM CYCLE in inline PERFORMs
  PLAIN_EXIT,          // a lone EXIT statement
  AWKWARD_PERIODS,     // periods alone on a line, empty sentences, sentences sharing a line
  COMMENTS,            // comment and blank lines between the words of a statement
  BEFORE_PARAGRAPHS,   // statements before the first paragraph
  DEAD_CODE,           // statements after a GO TO or EXIT in the same list
  OPEN_PERFORM_TAIL,   // a PERFORM ending an arm of an IF or EVALUATE without END-
  SIZE_ERROR,          // ADD ... [ON] SIZE ERROR / NOT [ON] SIZE ERROR, with and without END-
  SECTIONS,            // paragraphs in sections, PERFORM of a section
  EXIT_SECTION,        // EXIT SECTION
  PERFORM_FOREVER,     // PERFORM FOREVER ... EXIT PERFORM ... END-PERFORM
  PERFORM_UNTIL_EXIT,  // PERFORM UNTIL EXIT, GnuCOBOL's spelling of the same
  FREE_FORMAT,         // the same text compiled as free format
  MIXED_CASE,          // words in lower and mixed case
  SEQUENCE_AREA,       // sequence numbers in columns 1-6, text in 73-80 (fixed format)
  NUMERIC_NAMES,       // paragraph names of digits only: 0150.
  CALLED_PROGRAMS,     // programs of the same source, contained or after it, CALLed
  TAIL_END_VERB,       // ADD ... END-ADD ending the last arm of an outer ADD without END-
};

struct FeatureInfo {
  Feature feature;
  const char* name;
  // Why it is switched off in the test suite today (a finding in the generator's notes), or
  // nullptr when it is on.
  const char* pending;
};

// Every feature, in declaration order.
const std::vector<FeatureInfo>& all_features();
std::optional<Feature> feature_from_name(const std::string& name);

struct Features {
  std::vector<bool> on;  // indexed by Feature
  bool has(Feature f) const { return on[static_cast<size_t>(f)]; }
  void set(Feature f, bool value) { on[static_cast<size_t>(f)] = value; }
  static Features all();
  static Features suite_default();  // all but those pending a fix
};

// How a block's count follows from the trace: the number of times `token` was printed, or
// for an implicit arm (which has no statement to print) the count of the block holding the
// branching statement less the counts of its other arms.
struct ExpectedBlock {
  qbmap::BlockKind kind = qbmap::BlockKind::PARAGRAPH;
  std::string program;    // PROGRAM-ID
  std::string section;    // "" outside sections
  std::string paragraph;  // "" before the first paragraph of the division or a section
  uint32_t first_line = 0;
  std::vector<uint32_t> statement_lines;  // where each statement of the block starts
  std::string token;                      // "@T0001"; empty for an implicit arm
  std::string parent_token;               // implicit arm: the block holding the statement
  std::vector<std::string> arm_tokens;    // implicit arm: the statement's other arms
};

struct GeneratedProgram {
  std::string name;    // PROGRAM-ID
  std::string source;  // COBOL in fixed format, or in free format when free_format
  bool free_format = false;
  std::vector<ExpectedBlock> blocks;  // in the order qbcobc numbers them
};

GeneratedProgram generate(uint64_t seed, const Features& features);

}  // namespace qb::gen
