// Generated COBOL text: control block, buffer, entry sequence and markers.
#include "generated.h"

#include <cstdio>

namespace qb::qbcobc {

namespace {

std::string hex(uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

uint32_t cells(uint32_t item_count) { return item_count == 0 ? 1 : item_count; }

}  // namespace

std::vector<std::string> working_storage_items(uint32_t item_count, qbmap::MarkerMode mode,
                                               const std::string& timestamp) {
  // The control block as the recorder reads it: buffer address (native, 0 until
  // registered), mode byte then record address, item count (big-endian), version 2,
  // the compile time stamp. Hexadecimal literals keep it independent of the dialect.
  std::string mode_byte = hex(qbmap::results_mode_of(mode), 2);
  std::vector<std::string> items = {
      "01 QBCOBC-PCB.",
      "   05 QBCOBC-PCB-BUFFER PIC X(4) VALUE LOW-VALUES.",
      "   05 QBCOBC-PCB-MODE PIC X(4) VALUE X\"" + mode_byte + "000000\".",
      "   05 QBCOBC-PCB-ITEMS PIC X(4) VALUE X\"" + hex(item_count, 8) + "\".",
      "   05 QBCOBC-PCB-VERSION PIC X(2) VALUE X\"0002\".",
      "   05 QBCOBC-PCB-TIMESTAMP PIC X(14) VALUE \"" + timestamp + "\".",
      "01 QBCOBC-POINTER-AREA.",
      "   05 QBCOBC-POINTER-LOW PIC X(4) VALUE LOW-VALUES.",
      "   05 QBCOBC-POINTER-HIGH PIC X(4) VALUE LOW-VALUES.",
      "01 QBCOBC-POINTER REDEFINES QBCOBC-POINTER-AREA USAGE POINTER.",
      "01 QBCOBC-RECORDER PIC X(9) VALUE \"QUILBRANE\".",
      "01 QBCOBC-RESULT PIC S9(9) COMP-5 VALUE 0.",
      "01 QBCOBC-ABSENT PIC X VALUE \"N\".",
      "01 QBCOBC-ENTRY USAGE PROGRAM-POINTER VALUE NULL.",
      "01 QBCOBC-RESET PIC X(11) VALUE \"CBL_TOUPPER\".",
      "01 QBCOBC-DUMMY PIC X(" + std::to_string(3 * cells(item_count)) + ") VALUE LOW-VALUES.",
      // The buffer: a based item rather than a LINKAGE item, which -Wlinkage would
      // report as a parameter missing from PROCEDURE DIVISION USING.
      // Hits markers store the low byte of a cell: a single byte move.
      "01 QBCOBC-BUFFER BASED.",
      "   05 QBCOBC-CELLS.",
      "      10 QBCOBC-CELL PIC X(3) COMP-X OCCURS " + std::to_string(cells(item_count)) +
          " TIMES.",
      "   05 QBCOBC-BYTES REDEFINES QBCOBC-CELLS.",
      "      10 QBCOBC-BYTE PIC X OCCURS " + std::to_string(3 * cells(item_count)) + " TIMES.",
  };
  if (mode == qbmap::MarkerMode::COUNTS) {
    // Counts markers add to the low byte of a cell on its own, a one-byte binary item.
    items.insert(items.end(), {
                                  "   05 QBCOBC-LOWS REDEFINES QBCOBC-CELLS.",
                                  "      10 QBCOBC-LOW-CELL OCCURS " +
                                      std::to_string(cells(item_count)) + " TIMES.",
                                  "         15 FILLER PIC X(2).",
                                  "         15 QBCOBC-LOW PIC X COMP-X.",
                              });
  }
  return items;
}

const std::vector<std::string>& generated_words() {
  static const std::vector<std::string> words = {
      "ADDRESS",      "BASED",        "PROGRAM-POINTER", "NULL",        "ENTRY",
      "COMP-5",       "COMP-X",       "POINTER",         "RETURNING",   "END-ADD",
      "END-CALL",     "END-IF",       "END-DISPLAY",     "END-ACCEPT",  "END-READ",
      "END-WRITE",    "END-REWRITE",  "END-DELETE",      "END-START",   "END-RETURN",
      "END-SUBTRACT", "END-MULTIPLY", "END-DIVIDE",      "END-COMPUTE", "END-STRING",
      "END-UNSTRING", "END-EVALUATE", "END-SEARCH",      "END-PERFORM"};
  return words;
}

std::vector<std::string> entry_sequence() {
  // The recorder is called by a data-name, so the call stays dynamic whatever the user's
  // options, and only until it is found missing; once found, through its address, which
  // spares the run-time a look-up by name at every entry. RETURNING keeps RETURN-CODE as
  // it was. A call that found no program leaves the run-time's exception status set, and
  // a caller's CALL ... ON EXCEPTION would take it for its own failure when this program
  // returns; a further call by name, which resets that status before it resolves a
  // routine that is always there, clears it. The failed call also stays the last
  // exception that FUNCTION EXCEPTION-STATUS and EXCEPTION-LOCATION report, which the
  // program would then see as its own; SET LAST EXCEPTION TO OFF takes it back.
  return {
      "IF QBCOBC-ABSENT = \"N\"",
      "   IF QBCOBC-ENTRY = NULL",
      "      CALL QBCOBC-RECORDER USING QBCOBC-PCB RETURNING QBCOBC-RESULT",
      "         ON EXCEPTION",
      "            MOVE \"Y\" TO QBCOBC-ABSENT",
      "            CALL QBCOBC-RESET USING QBCOBC-ABSENT BY VALUE 1",
      "               RETURNING QBCOBC-RESULT",
      "               ON EXCEPTION CONTINUE",
      "            END-CALL",
      "            SET LAST EXCEPTION TO OFF",
      "         NOT ON EXCEPTION",
      "            SET QBCOBC-ENTRY TO ENTRY QBCOBC-RECORDER",
      "      END-CALL",
      "   ELSE",
      "      CALL QBCOBC-ENTRY USING QBCOBC-PCB RETURNING QBCOBC-RESULT",
      "      END-CALL",
      "   END-IF",
      "END-IF",
      "IF QBCOBC-PCB-BUFFER = LOW-VALUES",
      "   SET ADDRESS OF QBCOBC-BUFFER TO ADDRESS OF QBCOBC-DUMMY",
      "ELSE",
      "   MOVE QBCOBC-PCB-BUFFER TO QBCOBC-POINTER-LOW",
      "   SET ADDRESS OF QBCOBC-BUFFER TO QBCOBC-POINTER",
      "END-IF",
  };
}

std::string marker(qbmap::MarkerMode mode, uint32_t block) {
  std::string cell = "QBCOBC-CELL (" + std::to_string(block) + ")";
  // The cell starts at 0 in every run, so 1 in its low byte makes it 1.
  if (mode == qbmap::MarkerMode::HITS)
    return "MOVE X\"01\" TO QBCOBC-BYTE (" + std::to_string(3 * block) + ")";
  // Counts stop at the largest 3-byte value. Arithmetic on the 3-byte big-endian cell goes
  // through the run-time's byte-swapping helpers, some twenty times the cost of a one-byte
  // compare and add; so the low byte alone is raised while it is below 255, and only its
  // overflow (one count in 256) takes the cell's own saturating add, which carries into the
  // higher bytes and leaves 16777215 as it is.
  std::string low = "QBCOBC-LOW (" + std::to_string(block) + ")";
  return "IF " + low + " < 255 ADD 1 TO " + low + " END-ADD ELSE IF " + cell +
         " < 16777215 ADD 1 TO " + cell + " END-ADD END-IF END-IF";
}

}  // namespace qb::qbcobc
