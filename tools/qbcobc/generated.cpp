// Generated COBOL text: control block, buffer or counters, entry sequence and markers.
#include "generated.h"

#include <cstdio>

namespace qb::qbcobc {

namespace {

std::string hex(uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

std::string hex_text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += hex(c, 2);
  return out;
}

uint32_t cells(uint32_t item_count) { return item_count == 0 ? 1 : item_count; }

// The recorder learns from bytes 5 to 7 of the block, which hold nothing else until it
// stores the record address there, that this block has the fields after byte 28: "QB"
// and a flags byte (1: the entry fast path; 2: native counters wanted).
constexpr uint32_t FAST_ENTRY = 0x01;
constexpr uint32_t NATIVE_COUNTERS = 0x02;
// Room for the file the compilation writes, space-padded: as much as the run-time's
// program names hold.
constexpr size_t UNIT_NAME_WIDTH = 100;

}  // namespace

// A path that does not fit keeps its longest trailing part that starts at a separator.
std::string fitted_unit_name(const std::string& path) {
  if (path.size() <= UNIT_NAME_WIDTH) return path;
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (path.size() - slash <= UNIT_NAME_WIDTH) return path.substr(slash);
  }
  return path.substr(path.size() - UNIT_NAME_WIDTH);
}

std::vector<std::string> working_storage_items(uint32_t item_count, qbmap::MarkerMode mode,
                                               const std::string& timestamp,
                                               const std::string& unit_name) {
  // The control block as the recorder reads it: buffer address (native, 0 until
  // registered), mode byte then record address, item count (big-endian), version 2,
  // the compile time stamp; then what registration hands back for the entries after the
  // first (the run generation's address and value, the call count's address, the native
  // counters' address) and the name of the compilation unit. Hexadecimal literals keep
  // it independent of the dialect.
  uint32_t flags = FAST_ENTRY | (mode == qbmap::MarkerMode::COUNTS ? NATIVE_COUNTERS : 0);
  std::string mode_byte = hex(qbmap::results_mode_of(mode), 2);
  std::string unit = fitted_unit_name(unit_name);
  unit.resize(UNIT_NAME_WIDTH, ' ');
  std::vector<std::string> items = {
      "01 QBCOBC-PCB.",
      "   05 QBCOBC-PCB-BUFFER PIC X(4) VALUE LOW-VALUES.",
      "   05 QBCOBC-PCB-MODE PIC X(4) VALUE X\"" + mode_byte + "5142" + hex(flags, 2) + "\".",
      "   05 QBCOBC-PCB-ITEMS PIC X(4) VALUE X\"" + hex(item_count, 8) + "\".",
      "   05 QBCOBC-PCB-VERSION PIC X(2) VALUE X\"0002\".",
      "   05 QBCOBC-PCB-TIMESTAMP PIC X(14) VALUE \"" + timestamp + "\".",
      "   05 QBCOBC-PCB-GENERATION-AT PIC X(4) VALUE LOW-VALUES.",
      "   05 QBCOBC-PCB-SEEN BINARY-LONG UNSIGNED VALUE 0.",
      "   05 QBCOBC-PCB-CALLS-AT PIC X(4) VALUE LOW-VALUES.",
      "   05 QBCOBC-PCB-COUNTERS-AT PIC X(4) VALUE LOW-VALUES.",
      "   05 QBCOBC-PCB-UNIT PIC X(" + std::to_string(UNIT_NAME_WIDTH) + ") VALUE",
      "      X\"" + hex_text(unit.substr(0, UNIT_NAME_WIDTH / 2)) + "\"",
      "    & X\"" + hex_text(unit.substr(UNIT_NAME_WIDTH / 2)) + "\".",
      "01 QBCOBC-POINTER-AREA.",
      "   05 QBCOBC-POINTER-LOW PIC X(4) VALUE LOW-VALUES.",
      "   05 QBCOBC-POINTER-HIGH PIC X(4) VALUE LOW-VALUES.",
      "01 QBCOBC-POINTER REDEFINES QBCOBC-POINTER-AREA USAGE POINTER.",
      "01 QBCOBC-RECORDER PIC X(9) VALUE \"QUILBRANE\".",
      "01 QBCOBC-RESULT PIC S9(9) COMP-5 VALUE 0.",
      "01 QBCOBC-ABSENT PIC X VALUE \"N\".",
      // What one program found out for every program of the process: "Y" when QUILBRANE
      // is unset or the recorder is not loaded. Its size must never change: the run-time
      // refuses one EXTERNAL name of two sizes in a process.
      "01 QBCOBC-SHARED EXTERNAL.",
      "   05 QBCOBC-NO-RECORDER PIC X.",
      "01 QBCOBC-ARMED PIC X VALUE \"N\".",
      "01 QBCOBC-VARIABLE PIC X VALUE SPACE.",
      "01 QBCOBC-ENTRY USAGE PROGRAM-POINTER VALUE NULL.",
      "01 QBCOBC-RESET PIC X(6) VALUE \"C$NARG\".",
      // Where entries after the first count while the run they registered in lasts.
      "01 QBCOBC-GENERATION BINARY-LONG UNSIGNED BASED.",
      "01 QBCOBC-CALLS BINARY-LONG UNSIGNED BASED.",
  };
  // Native counters (counts mode), which the recorder turns into the results' 3-byte
  // counts when the run ends, and the 3-byte cells (hits mode), whose low byte a marker
  // sets. A counter is a POINTER item, whose SET ... UP BY 1 cobc turns into one native
  // add in the C it writes (an ADD to a binary item goes through a helper that gcc must
  // expand at every marker): a counter of the machine's word, which does not overflow in
  // any run on 64-bit systems. No OCCURS clause: after one, cobc's scanner takes UNBOUNDED,
  // STEP, CAPACITY and INITIALIZED for keywords until it meets one of them, which breaks
  // a user's item of such a name that follows ours; so one item per counter and per cell.
  // Both are declared in either mode, so that the entry sequence is one text; the
  // program's own zeroed area stands for whichever the recorder does not hand out.
  uint32_t n = cells(item_count);
  items.push_back("01 QBCOBC-DUMMY PIC X(" + std::to_string(8 * n) + ") VALUE LOW-VALUES.");
  // The items of each counter and cell redefine one item, so that a dump of the program's
  // storage (-fdump), which leaves REDEFINES out, shows one line for each area.
  uint32_t counters = mode == qbmap::MarkerMode::COUNTS ? n : 1;
  items.push_back("01 QBCOBC-COUNTERS BASED.");
  items.push_back("   05 QBCOBC-COUNTER-AREA PIC X(" + std::to_string(8 * counters) + ").");
  items.push_back("   05 FILLER REDEFINES QBCOBC-COUNTER-AREA.");
  for (uint32_t i = 1; i <= counters; ++i)
    items.push_back("      10 QBCOBC-COUNTER-" + std::to_string(i) + " USAGE POINTER.");
  // A based item rather than a LINKAGE item, which -Wlinkage would report as a parameter
  // missing from PROCEDURE DIVISION USING. Hits markers move to the low byte of a cell, an
  // item of its own (a move to a reference-modified item goes through the run-time).
  items.push_back("01 QBCOBC-BUFFER BASED.");
  items.push_back("   05 QBCOBC-CELLS PIC X(" + std::to_string(3 * n) + ").");
  if (mode == qbmap::MarkerMode::HITS) {
    items.push_back("   05 FILLER REDEFINES QBCOBC-CELLS.");
    for (uint32_t i = 1; i <= n; ++i) {
      items.push_back("      10 FILLER PIC X(2).");
      items.push_back("      10 QBCOBC-HIT-" + std::to_string(i) + " PIC X.");
    }
  }
  return items;
}

const std::vector<std::string>& generated_words() {
  static const std::vector<std::string> words = {
      "ADDRESS",       "BASED",        "PROGRAM-POINTER", "NULL",        "ENTRY",
      "COMP-5",        "COMP-X",       "POINTER",         "RETURNING",   "END-ADD",
      "END-CALL",      "END-IF",       "END-DISPLAY",     "END-ACCEPT",  "END-READ",
      "END-WRITE",     "END-REWRITE",  "END-DELETE",      "END-START",   "END-RETURN",
      "END-SUBTRACT",  "END-MULTIPLY", "END-DIVIDE",      "END-COMPUTE", "END-STRING",
      "END-UNSTRING",  "END-EVALUATE", "END-SEARCH",      "END-PERFORM", "BINARY-LONG",
      "BINARY-DOUBLE", "UNSIGNED",     "ENVIRONMENT"};
  return words;
}

std::vector<std::string> entry_sequence() {
  // After the first entry of a run, an entry only adds one to the call count the recorder
  // handed out, for as long as the recorder's run generation is the one it registered in;
  // the recorder arms this only when nothing else is due per entry (no DEBUG lines). The
  // based items are not named in a condition that runs before they are addressed: under
  // run-time checks (-fec, -debug) naming one whose address is still null is an error,
  // whatever the rest of the condition says.
  //
  // Otherwise the recorder is called by a data-name, so the call stays dynamic whatever
  // the user's options, and only until it is found missing; once found, through its
  // address, which spares the run-time a look-up by name at every entry. Before the first
  // call, one look at the environment: without QUILBRANE (unset; an empty value is a
  // value) nothing would be recorded, and the program does not make the run-time search
  // for a recorder that may not be loaded; and what one program finds out (no variable, no
  // recorder) holds for all of the process's programs, so that each module does not look
  // again.
  // RETURNING keeps RETURN-CODE as it was. A call that found no program leaves the
  // run-time's exception status set, and a caller's CALL ... ON EXCEPTION would take it
  // for its own failure when this program returns; a further call by name, which resets
  // that status before it resolves a routine that is always there, clears it (a routine
  // without BY VALUE parameters, which CHAINING programs may not pass). The failed call
  // or look-up also stays the last exception that FUNCTION EXCEPTION-STATUS and
  // EXCEPTION-LOCATION report, which the program would then see as its own; SET LAST
  // EXCEPTION TO OFF takes it back.
  std::vector<std::string> lines = {
      "IF QBCOBC-ARMED = \"Y\"",
      "   IF QBCOBC-GENERATION NOT = QBCOBC-PCB-SEEN",
      "      MOVE \"N\" TO QBCOBC-ARMED",
      "   END-IF",
      "END-IF",
      "IF QBCOBC-ARMED = \"Y\"",
      "   ADD 1 TO QBCOBC-CALLS",
      "ELSE",
      "   MOVE LOW-VALUES TO QBCOBC-PCB-GENERATION-AT",
      "   IF QBCOBC-NO-RECORDER = \"Y\"",
      "      MOVE \"Y\" TO QBCOBC-ABSENT",
      "   END-IF",
      "   IF QBCOBC-ABSENT = \"N\"",
      "      IF QBCOBC-ENTRY = NULL",
      "         ACCEPT QBCOBC-VARIABLE FROM ENVIRONMENT \"QUILBRANE\"",
      "            ON EXCEPTION",
      "               MOVE \"Y\" TO QBCOBC-ABSENT QBCOBC-NO-RECORDER",
      "               SET LAST EXCEPTION TO OFF",
      "            NOT ON EXCEPTION",
      "               CALL QBCOBC-RECORDER USING QBCOBC-PCB RETURNING QBCOBC-RESULT",
      "                  ON EXCEPTION",
      "                     MOVE \"Y\" TO QBCOBC-ABSENT QBCOBC-NO-RECORDER",
      "                     CALL QBCOBC-RESET USING QBCOBC-RESULT",
      "                        RETURNING QBCOBC-RESULT",
      "                        ON EXCEPTION CONTINUE",
      "                     END-CALL",
      "                     SET LAST EXCEPTION TO OFF",
      "                  NOT ON EXCEPTION",
      "                     SET QBCOBC-ENTRY TO ENTRY QBCOBC-RECORDER",
      "               END-CALL",
      "         END-ACCEPT",
      "      ELSE",
      "         CALL QBCOBC-ENTRY USING QBCOBC-PCB RETURNING QBCOBC-RESULT",
      "         END-CALL",
      "      END-IF",
      "   END-IF",
      "   IF QBCOBC-PCB-GENERATION-AT NOT = LOW-VALUES",
      "      MOVE QBCOBC-PCB-GENERATION-AT TO QBCOBC-POINTER-LOW",
      "      SET ADDRESS OF QBCOBC-GENERATION TO QBCOBC-POINTER",
      "      MOVE QBCOBC-PCB-CALLS-AT TO QBCOBC-POINTER-LOW",
      "      SET ADDRESS OF QBCOBC-CALLS TO QBCOBC-POINTER",
      "      MOVE \"Y\" TO QBCOBC-ARMED",
      "   END-IF",
  };
  lines.insert(lines.end(), {
                                "   IF QBCOBC-PCB-COUNTERS-AT = LOW-VALUES",
                                "      SET ADDRESS OF QBCOBC-COUNTERS TO ADDRESS OF QBCOBC-DUMMY",
                                "   ELSE",
                                "      MOVE QBCOBC-PCB-COUNTERS-AT TO QBCOBC-POINTER-LOW",
                                "      SET ADDRESS OF QBCOBC-COUNTERS TO QBCOBC-POINTER",
                                "   END-IF",
                                "   IF QBCOBC-PCB-BUFFER = LOW-VALUES",
                                "      SET ADDRESS OF QBCOBC-BUFFER TO ADDRESS OF QBCOBC-DUMMY",
                                "   ELSE",
                                "      MOVE QBCOBC-PCB-BUFFER TO QBCOBC-POINTER-LOW",
                                "      SET ADDRESS OF QBCOBC-BUFFER TO QBCOBC-POINTER",
                                "   END-IF",
                            });
  lines.push_back("END-IF");
  return lines;
}

std::string marker(qbmap::MarkerMode mode, uint32_t block) {
  // The cell starts at 0 in every run, so 1 in its low byte makes it 1.
  if (mode == qbmap::MarkerMode::HITS) return "MOVE X\"01\" TO QBCOBC-HIT-" + std::to_string(block);
  // A native counter the size of an address; the recorder stops the results' count at
  // the largest 3-byte value.
  return "SET QBCOBC-COUNTER-" + std::to_string(block) + " UP BY 1";
}

}  // namespace qb::qbcobc
