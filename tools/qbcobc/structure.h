// The structure pass of qbcobc: from the scanner's tokens, the programs of a source
// (nested and consecutive), where their data sections are, their procedure divisions'
// sections, paragraphs, sentences and statements, and the scopes of every statement: the
// arms of IF, EVALUATE and SEARCH, inline PERFORM bodies and the conditional phrases
// (AT END, INVALID KEY, SIZE ERROR, OVERFLOW, EXCEPTION, END-OF-PAGE and their NOTs).
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "block_map.h"
#include "scanner.h"

namespace qb::qbcobc {

inline constexpr size_t NO_TOKEN = static_cast<size_t>(-1);

struct Statement;

// One arm of a statement: the statements run when that outcome happens. An implicit arm
// is one the source lacks; `insert_text` (e.g. "ELSE") is added at `body_offset` before
// its marker.
struct Arm {
  qbmap::BlockKind kind = qbmap::BlockKind::THEN;
  size_t keyword = NO_TOKEN;  // the token that opens the arm (ELSE, WHEN, AT, NOT ...)
  size_t body_offset = 0;     // byte offset where the arm's marker goes
  std::vector<Statement> body;
  bool implicit = false;
  std::string insert_text;
};

struct Statement {
  std::string verb;  // upper case: "IF", "MOVE", "GO", ...
  size_t first = 0;  // token range, last inclusive
  size_t last = 0;
  bool breaking = false;       // control may not continue with the next statement
  bool next_sentence = false;  // holds NEXT SENTENCE at any depth
  bool terminated = false;     // ended by its own END-verb
  bool label = false;          // ENTRY FOR GO TO: a jump target, not an entry point
  std::vector<Arm> arms;
};

struct Sentence {
  std::vector<Statement> statements;
};

struct Paragraph {
  std::string name;          // empty for statements before the first paragraph
  std::string section;       // the section it is in, if any
  bool is_section = false;   // the section's own header (statements before its first paragraph)
  size_t header = NO_TOKEN;  // the name token
  size_t body_offset = 0;    // byte offset after the header (and USE sentence)
  size_t end_offset = 0;     // byte offset where the paragraph's text ends
  std::vector<Sentence> sentences;
  bool altered = false;    // named by an ALTER: holds only its GO TO, which cannot be marked
  bool debugging = false;  // a declarative section USE FOR DEBUGGING
};

struct Program {
  std::string name;
  std::string parent;
  size_t id_token = NO_TOKEN;  // PROGRAM-ID
  bool has_data_division = false;
  std::optional<size_t> working_storage;  // byte offset after "WORKING-STORAGE SECTION."
  // Where its items end: the next section header, or the PROCEDURE DIVISION header.
  std::optional<size_t> working_storage_end;
  // Where a missing section goes: before the first later section header, else before the
  // PROCEDURE DIVISION header.
  size_t storage_place = 0;             // first of LOCAL-STORAGE, LINKAGE, REPORT, SCREEN
  std::optional<size_t> local_storage;  // byte offset after "LOCAL-STORAGE SECTION."
  size_t local_storage_place = 0;       // where a missing one goes: first of LINKAGE, REPORT,
                                        // SCREEN, else before the PROCEDURE DIVISION header
  // WITH DEBUGGING MODE (its own or its container's) and a USE FOR DEBUGGING on procedures:
  // a declarative that sees how each procedure is entered and the line run last.
  bool debugging_mode = false;
  bool debugging_procedures = false;
  size_t procedure_header = NO_TOKEN;  // the PROCEDURE token
  size_t entry_offset = 0;  // where execution starts: after the header or END DECLARATIVES.
  std::vector<Paragraph> paragraphs;
};

struct SourceStructure {
  std::vector<Program> programs;  // in source order (a nested program after its parent)
};

// A construct the pass cannot handle, with the token where it was met.
struct StructureError {
  std::string message;
  size_t token = NO_TOKEN;
};

std::optional<SourceStructure> parse_structure(const Scan& scan, StructureError* error);

}  // namespace qb::qbcobc
