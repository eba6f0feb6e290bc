// The structure pass: programs and data sections, paragraphs, statement scopes, the arms
// of conditional statements and phrases, and what it refuses.
#include "structure.h"

#include <gtest/gtest.h>

#include "vocabulary_fixture.h"

namespace qb::qbcobc {
namespace {

using qbmap::BlockKind;

// Keeps the text and the scan beside the structure because the structure refers into both:
// keyword, first and last are indexes into scan.tokens, and the places for insertions are byte
// offsets into text.
struct Parsed {
  std::string text;
  Scan scan;
  SourceStructure structure;
  StructureError error;
  bool ok = false;
};

// Records a failure instead of asserting, so that the refusal tests can use it too. The structure
// stays empty when ok is false, which is why the other tests assert ok before they look into it.
Parsed parse(const std::string& text, const Vocabulary& vocabulary = default_vocabulary()) {
  Parsed p;
  p.text = text;
  p.scan = scan_text(text, vocabulary);
  auto s = parse_structure(p.scan, &p.error);
  p.ok = s.has_value();
  if (s) p.structure = *s;
  return p;
}

// A program with the given procedure text (free format).
std::string program(const std::string& procedure, const std::string& data = "") {
  return "identification division.\nprogram-id. t.\ndata division.\nworking-storage section.\n" +
         data + "procedure division.\n" + procedure;
}

const Statement& first_statement(const Parsed& p, size_t paragraph = 0) {
  // Each step uses at(), so a missing level throws and fails the test instead of reading past the
  // end. The reference points into p, which must outlive it.
  return p.structure.programs.at(0).paragraphs.at(paragraph).sentences.at(0).statements.at(0);
}

std::vector<BlockKind> kinds(const Statement& s) {
  std::vector<BlockKind> out;
  for (const Arm& a : s.arms) out.push_back(a.kind);
  return out;
}

TEST(StructureTest, NestedIfsWithoutEndIfTakeTheirElsesInnermostFirst) {
  Parsed p =
      parse(program("p1.\n if a = 1\n if b = 1 move 1 to x\n else move 2 to x\n"
                    " else move 3 to x.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const Statement& outer = first_statement(p);
  EXPECT_EQ(outer.verb, "IF");
  ASSERT_EQ(kinds(outer), (std::vector<BlockKind>{BlockKind::THEN, BlockKind::ELSE}));
  const Statement& inner = outer.arms[0].body.at(0);
  EXPECT_EQ(inner.verb, "IF");
  ASSERT_EQ(kinds(inner), (std::vector<BlockKind>{BlockKind::THEN, BlockKind::ELSE}));
  EXPECT_EQ(p.scan.tokens[inner.arms[1].keyword].line, 9u);
  EXPECT_EQ(p.scan.tokens[outer.arms[1].keyword].line, 10u);
}

TEST(StructureTest, AnIfWithoutElseGetsAnImplicitElseWhereItEnds) {
  Parsed p = parse(program("p1.\n if a = 1 if b = 1 move 1 to x.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const Statement& outer = first_statement(p);
  const Statement& inner = outer.arms[0].body.at(0);
  // One period ends both IFs, so both added arms share a single offset. The search for it starts
  // at the MOVE because earlier lines of the program end in periods as well.
  for (const Statement* s : {&outer, &inner}) {
    ASSERT_EQ(s->arms.size(), 2u);
    EXPECT_EQ(s->arms[1].kind, BlockKind::IMPLICIT_ELSE);
    EXPECT_TRUE(s->arms[1].implicit);
    EXPECT_EQ(s->arms[1].insert_text, "ELSE");
    // Both go before the period.
    EXPECT_EQ(s->arms[1].body_offset, p.text.find(".\n", p.text.find("move 1")));
  }
}

TEST(StructureTest, PhrasesBelongToTheInnermostStatementThatTakesThem) {
  Parsed p = parse(program(
      "p1.\n call \"x\" on exception display \"a\" not on exception display \"b\" end-call\n"
      " read f at end display \"e\" not at end move 1 to y end-read.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const auto& stmts = p.structure.programs[0].paragraphs[0].sentences[0].statements;
  ASSERT_EQ(stmts.size(), 2u);
  // DISPLAY takes NOT ON EXCEPTION, as cobc does; CALL gets an added NOT phrase that
  // closes the DISPLAY first, so that the DISPLAY cannot take it too.
  const Statement& call = stmts[0];
  // The CALL keeps one written phrase, since the NOT ON EXCEPTION was taken by the DISPLAY inside
  // it. That leaves the CALL without a NOT arm of its own, and one is added.
  ASSERT_EQ(kinds(call),
            (std::vector<BlockKind>{BlockKind::EXCEPTION, BlockKind::IMPLICIT_PHRASE}));
  EXPECT_EQ(kinds(call.arms[0].body.at(0)), (std::vector<BlockKind>{BlockKind::NOT_EXCEPTION}));
  // Two DISPLAYs are open at END-CALL: display "b" lies in the phrase of display "a". Each could
  // take the new phrase, so each gets its own END-DISPLAY, the inner one first.
  EXPECT_EQ(call.arms[1].insert_text, "END-DISPLAY END-DISPLAY NOT ON EXCEPTION");
  EXPECT_TRUE(call.terminated);
  // DISPLAY takes no AT END phrase: READ keeps both of its own.
  const Statement& read = stmts[1];
  EXPECT_EQ(kinds(read), (std::vector<BlockKind>{BlockKind::AT_END, BlockKind::NOT_AT_END}));
  // The verb alone does not settle this flag: the READ without phrases in
  // WordsThatAreNoStatementStart is not breaking.
  EXPECT_TRUE(read.breaking);
}

TEST(StructureTest, AnAddedArmClosesOnlyStatementsThatWouldTakeIt) {
  struct Case {
    std::string procedure;
    std::string added;  // the text added before the first statement's last (added) arm
  };
  // In the first row the inner EVALUATE is still open at the period and would take a second WHEN
  // OTHER, so END-EVALUATE comes first. In the second, END-PERFORM has already closed the inner
  // EVALUATE and nothing needs closing. The ADD rows follow the same rule: END-ADD is added only
  // where an inner ADD is still open at the outer one's end. In the last row the IF is still open
  // too, but it takes no size phrase and stays unclosed.
  const Case cases[] = {
      // An out-of-line PERFORM has no END-PERFORM; an inline one is closed by its own.
      {" evaluate x when 1 evaluate x when 2 continue when other perform p1.\n",
       "END-EVALUATE WHEN OTHER"},
      {" evaluate x when 1 perform 1 times evaluate x when 1 display 1 end-perform.\n",
       "WHEN OTHER"},
      {" add 1 to x on size error perform p1.\n", "NOT ON SIZE ERROR"},
      {" add 1 to x on size error perform 2 times add 1 to y end-perform.\n", "NOT ON SIZE ERROR"},
      {" add 1 to x on size error add 1 to y.\n", "END-ADD NOT ON SIZE ERROR"},
      // The END-ADD is the inner ADD's: the outer one's phrase goes after it.
      {" add 1 to x on size error if x = 1 add 2 to x not size error display 1\n"
       " end-add.\n",
       "NOT ON SIZE ERROR"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(program("p1.\n" + c.procedure));
    ASSERT_TRUE(p.ok) << p.error.message << ": " << c.procedure;
    const Statement& s = first_statement(p);
    // Asserted, because the text and the offset checked next have the expected meaning only if the
    // last arm is the added one.
    ASSERT_TRUE(s.arms.back().implicit) << c.procedure;
    EXPECT_EQ(s.arms.back().insert_text, c.added) << c.procedure;
    // The added text goes where the outer statement ends: at its own terminator if it has one,
    // otherwise at the period of the sentence. Searching from the back skips the periods and END-
    // words of the statements inside.
    EXPECT_EQ(s.arms.back().body_offset, p.text.rfind(s.terminated ? "end-" : ".\n"))
        << c.procedure;
  }
}

TEST(StructureTest, AnAddedPhraseGoesBeforeTheStatementsOwnTerminator) {
  Parsed p = parse(program("p1.\n add 1 to x on size error move 0 to x end-add.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const Statement& add = first_statement(p);
  ASSERT_EQ(kinds(add),
            (std::vector<BlockKind>{BlockKind::SIZE_ERROR, BlockKind::IMPLICIT_PHRASE}));
  EXPECT_EQ(add.arms[1].insert_text, "NOT ON SIZE ERROR");  // MOVE takes no phrase
  // Past END-ADD the ADD would be closed and the phrase would have no statement to belong to.
  EXPECT_EQ(add.arms[1].body_offset, p.text.find("end-add"));
}

TEST(StructureTest, EvaluateGroupsStackedWhensAndAddsAMissingOther) {
  Parsed p =
      parse(program("p1.\n evaluate x\n when 1\n when 2 move 1 to y\n"
                    " when 3 thru 5 also any continue\n end-evaluate\n"
                    " evaluate true when a = 1 continue when other continue end-evaluate.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const auto& stmts = p.structure.programs[0].paragraphs[0].sentences[0].statements;
  // WHEN 1 has no statements before WHEN 2, so the two share one arm; WHEN 3 makes the second, and
  // the missing OTHER is added as the third.
  EXPECT_EQ(kinds(stmts[0]),
            (std::vector<BlockKind>{BlockKind::WHEN, BlockKind::WHEN, BlockKind::IMPLICIT_OTHER}));
  EXPECT_EQ(p.scan.tokens[stmts[0].arms[0].keyword].line, 8u);  // the first WHEN of the group
  EXPECT_EQ(stmts[0].arms[2].insert_text, "WHEN OTHER");
  // The second EVALUATE has its own WHEN OTHER, so nothing is added to it.
  EXPECT_EQ(kinds(stmts[1]), (std::vector<BlockKind>{BlockKind::WHEN, BlockKind::OTHER}));
}

TEST(StructureTest, InlineAndOutOfLinePerform) {
  // The word before TIMES decides the form. In PERFORM work n TIMES a procedure name comes before
  // the count, so the statement is out of line and has no body; in PERFORM n TIMES the count comes
  // first, so statements and an END-PERFORM follow.
  Parsed p =
      parse(program("main.\n perform varying i from 1 by 1 until i > n\n"
                    " perform work n times\n if i = 2 exit perform cycle end-if\n"
                    " end-perform\n perform n times continue end-perform\n"
                    " perform work thru work-exit.\n work.\n continue.\n work-exit.\n exit.\n",
                    "01 i pic 9.\n01 n pic 9.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const auto& stmts = p.structure.programs[0].paragraphs[0].sentences[0].statements;
  // The statements between the first PERFORM and its END-PERFORM belong to its body, which leaves
  // three at the top level.
  ASSERT_EQ(stmts.size(), 3u);
  ASSERT_EQ(kinds(stmts[0]), (std::vector<BlockKind>{BlockKind::PERFORM_BODY}));
  const auto& body = stmts[0].arms[0].body;
  ASSERT_EQ(body.size(), 2u);
  EXPECT_TRUE(body[0].arms.empty()) << "PERFORM work n TIMES is out of line";
  EXPECT_FALSE(body[0].terminated) << "the END-PERFORM is the inline one's";
  const Statement& exit = body[1].arms[0].body.at(0);
  EXPECT_EQ(exit.verb, "EXIT");
  // last is the index of the final token itself, so a difference of 2 means three tokens. If the
  // PERFORM here started a statement of its own, it would also claim the END-PERFORM that follows.
  EXPECT_EQ(exit.last - exit.first, 2u) << "EXIT PERFORM CYCLE is one statement";
  EXPECT_EQ(kinds(stmts[1]), (std::vector<BlockKind>{BlockKind::PERFORM_BODY}));
  EXPECT_TRUE(stmts[2].arms.empty());
  // The PERFORM has no arms and is breaking all the same: the flag does not depend on a statement
  // having arms.
  EXPECT_TRUE(stmts[2].breaking);
}

TEST(StructureTest, SearchArmsAndItsAddedAtEnd) {
  Parsed p =
      parse(program("p1.\n search t when k (ix) = 1 next sentence when k (ix) = 2 continue.\n"
                    " search all t at end continue when k (ix) = w continue end-search.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const auto& par = p.structure.programs[0].paragraphs[0];
  const Statement& s1 = par.sentences[0].statements[0];
  // The added AT END is the first arm, unlike the added phrases and WHEN OTHER above, which come
  // last: in a SEARCH this phrase stands before the WHENs, so its place is the first WHEN and not
  // the end of the statement.
  EXPECT_EQ(kinds(s1), (std::vector<BlockKind>{BlockKind::IMPLICIT_PHRASE, BlockKind::SEARCH_WHEN,
                                               BlockKind::SEARCH_WHEN}));
  EXPECT_EQ(s1.arms[0].insert_text, "AT END");
  EXPECT_EQ(s1.arms[0].body_offset, p.text.find("when k (ix) = 1"));
  // The NEXT SENTENCE stands inside an arm, yet the flag is found on the SEARCH that holds it.
  EXPECT_TRUE(s1.next_sentence);
  const Statement& s2 = par.sentences[1].statements[0];
  // The written AT END is kept, and no second one is added.
  EXPECT_EQ(kinds(s2), (std::vector<BlockKind>{BlockKind::AT_END, BlockKind::SEARCH_WHEN}));
}

TEST(StructureTest, WordsThatAreNoStatementStart) {
  // SET ... TO ENTRY, READ ... NEXT RECORD, GO TO: one statement each.
  Parsed p = parse(program("p1.\n set pp to entry \"x\"\n read f next record\n go to p1.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const auto& stmts = p.structure.programs[0].paragraphs[0].sentences[0].statements;
  // If ENTRY after TO, or NEXT after the file name, were read as a verb, there would be more than
  // three statements here.
  ASSERT_EQ(stmts.size(), 3u);
  EXPECT_EQ(stmts[0].verb, "SET");
  EXPECT_EQ(stmts[1].verb, "READ");
  // This READ has neither an AT END nor a NOT AT END phrase, unlike the breaking one in the test
  // of phrases.
  EXPECT_FALSE(stmts[1].breaking);
  EXPECT_EQ(stmts[2].verb, "GO");
  EXPECT_TRUE(stmts[2].breaking);
}

TEST(StructureTest, SectionsParagraphsDeclarativesAndAlteredParagraphs) {
  Parsed p =
      parse(program("declaratives.\nd1 section.\n use after error procedure on f.\n"
                    "d1p.\n display \"err\".\nend declaratives.\n"
                    "main section.\nstart-up.\n alter sw to proceed to p2.\n go to sw.\n"
                    "sw.\n go to p1.\np1.\n stop run.\np2.\n stop run.\n"));
  ASSERT_TRUE(p.ok) << p.error.message;
  const Program& prog = p.structure.programs[0];
  std::vector<std::string> names;
  for (const Paragraph& par : prog.paragraphs) names.push_back(par.name);
  // Sections and paragraphs share one list in the order of the text, so the indexes used below
  // count both: 0 is the section D1 and 3 is the paragraph START-UP.
  EXPECT_EQ(names, (std::vector<std::string>{"D1", "D1P", "MAIN", "START-UP", "SW", "P1", "P2"}));
  EXPECT_TRUE(prog.paragraphs[0].is_section);
  // The section's marker goes after the USE sentence, execution starts after the
  // declaratives.
  EXPECT_EQ(prog.paragraphs[0].body_offset, p.text.find("on f.") + 5);
  // The 17 characters of "end declaratives." are stepped over in the same way.
  EXPECT_EQ(prog.entry_offset, p.text.find("end declaratives.") + 17);
  EXPECT_EQ(prog.paragraphs[3].section, "MAIN");
  // ALTER SW TO PROCEED TO P2 changes the GO TO in SW, so SW is the paragraph marked. P1, which SW
  // names in its own GO TO, is not.
  EXPECT_TRUE(prog.paragraphs[4].altered);
  EXPECT_FALSE(prog.paragraphs[5].altered);
}

TEST(StructureTest, ProgramsNestedAndConsecutiveWithTheirStoragePlaces) {
  Parsed p = parse(
      "identification division.\nprogram-id. outer.\ndata division.\nworking-storage section.\n"
      "01 a pic 9.\nprocedure division.\n call \"inner\" goback.\n"
      "identification division.\nprogram-id. inner.\ndata division.\nlinkage section.\n"
      "01 b pic 9.\nprocedure division.\n goback.\nend program inner.\nend program outer.\n"
      "identification division.\nprogram-id. \"third\".\nprocedure division.\n stop run.\n");
  ASSERT_TRUE(p.ok) << p.error.message;
  const auto& programs = p.structure.programs;
  ASSERT_EQ(programs.size(), 3u);
  // A name written as a word is held in upper case, while the quoted "third" keeps the case it was
  // written in.
  EXPECT_EQ(programs[0].name, "OUTER");
  EXPECT_EQ(programs[1].name, "INNER");
  EXPECT_EQ(programs[1].parent, "OUTER");
  EXPECT_EQ(programs[2].name, "third");
  // Both END PROGRAM lines come before this unit, so neither OUTER nor INNER is open and it has no
  // parent.
  EXPECT_EQ(programs[2].parent, "");
  // The 24 characters of the heading are stepped over, so the offset lies just after its period
  // and before the first item.
  EXPECT_EQ(programs[0].working_storage, p.text.find("working-storage section.") + 24);
  EXPECT_FALSE(programs[1].working_storage.has_value());
  // Without a WORKING-STORAGE SECTION the place is before the LINKAGE SECTION, since
  // WORKING-STORAGE has to come ahead of it.
  EXPECT_EQ(programs[1].storage_place, p.text.find("linkage section."));
  EXPECT_FALSE(programs[2].has_data_division);
  // With no DATA DIVISION at all, the place is before PROCEDURE DIVISION. The search runs from the
  // back because the two earlier programs have that heading too.
  EXPECT_EQ(programs[2].storage_place, p.text.rfind("procedure division."));
  // The outer program's statements end where the nested program begins.
  EXPECT_EQ(programs[0].paragraphs.size(), 1u);
  EXPECT_EQ(programs[0].paragraphs[0].sentences.size(), 1u);
}

// The statements of a paragraph, as verb and arm kinds, nested arms in brackets: the
// shape the pass gives it.
std::string shape(const std::vector<Statement>& list);
// A body is written by the overload for lists, which calls this one for each statement. Nesting
// therefore shows as brackets within brackets, and an added arm with no statements ends the
// recursion as "implicit phrase[]".
std::string shape(const Statement& s) {
  std::string out = s.verb;
  if (s.label) out += "(label)";
  for (const Arm& a : s.arms)
    out += " " + std::string(qbmap::block_kind_name(a.kind)) + "[" + shape(a.body) + "]";
  return out;
}
std::string shape(const std::vector<Statement>& list) {
  std::string out;
  for (const Statement& s : list) out += (out.empty() ? "" : "; ") + shape(s);
  return out;
}

struct WordCase {
  const char* name;
  std::string procedure;  // one paragraph P1, then more
  std::string expected;   // shape of P1's statements, all sentences
  // The default keeps the flag out of the rows that use the default vocabulary.
  bool cobol85 = false;   // in -std=cobol85's vocabulary
};

class WordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordTest, TheCompilersVocabularyDecidesWhatAWordIs) {
  const WordCase& c = GetParam();
  // The data names are picked to mislead: end-of-job begins like a scope terminator, and exhibit
  // is a verb in one vocabulary and a plain name in the other.
  Parsed p = parse(
      program("p1.\n" + c.procedure, "01 end-of-job pic 9.\n01 exhibit pic 9.\n01 st pic x(4).\n"),
      c.cobol85 ? cobol85_vocabulary() : default_vocabulary());
  ASSERT_TRUE(p.ok) << p.error.message << " at token " << p.error.token;
  // The sentences are joined into one list, so the expected shape does not show where a period
  // falls.
  std::vector<Statement> all;
  for (const Sentence& s : p.structure.programs.at(0).paragraphs.at(0).sentences)
    all.insert(all.end(), s.statements.begin(), s.statements.end());
  EXPECT_EQ(shape(all), c.expected);
}

// Several rows use one word in two roles. In PERFORM UNTIL EXIT the first EXIT belongs to the
// loop's heading and the second is a statement, so the body holds one EXIT. EXCEPTION is an
// operand after ACCEPT FROM and after SET LAST, but opens a phrase in the CALL. The WHEN after
// SUPPRESS makes no arm of the XML statement. ON ESCAPE gives the same arm kinds as ON EXCEPTION,
// and INITIALISE is listed under the verb INITIALIZE.
INSTANTIATE_TEST_SUITE_P(
    Words, WordTest,
    ::testing::Values(
        WordCase{"EndWordsAreNames",
                 " perform end-routine thru end-routine-13\n move 1 to end-of-job.\n"
                 "end-routine.\n exit.\nend-routine-13.\n exit.\n",
                 "PERFORM; MOVE"},
        WordCase{"KeywordLikeParagraphNames",
                 " if end-of-job = 1 perform exit-para else perform else-path end-if.\n"
                 "exit-para.\n exit.\nelse-path.\n exit.\n",
                 "IF then[PERFORM] else[PERFORM]"},
        WordCase{"InitialiseIsInitialize", " initialise end-of-job\n display end-of-job.\n",
                 "INITIALIZE; DISPLAY"},
        WordCase{"PerformUntilExit", " perform until exit\n exit perform\n end-perform.\n",
                 "PERFORM perform body[EXIT]"},
        WordCase{"PerformForever", " perform forever\n exit perform\n end-perform.\n",
                 "PERFORM perform body[EXIT]"},
        WordCase{"ExceptionStatusIsAnOperand",
                 " accept st from exception status\n set last exception to off\n"
                 " call \"x\" exception display 1 end-call.\n",
                 "ACCEPT; SET; CALL exception[DISPLAY] implicit phrase[]"},
        WordCase{"XmlGenerateSuppressWhenAndPhrases",
                 " xml generate st from end-of-job suppress every numeric when zero\n"
                 "   on exception display 1 end-xml\n"
                 " json generate st from end-of-job name of end-of-job is \"e\" suppress st\n"
                 " display 2.\n",
                 "XML exception[DISPLAY] implicit phrase[]; JSON; DISPLAY"},
        WordCase{"EntryForGoToIsALabel", " go to entry \"a\"\n entry for go to \"a\" display 1.\n",
                 "GO; ENTRY(label); DISPLAY"},
        WordCase{"AcceptOnEscapeWithItsKeyItem",
                 " accept st from escape key\n"
                 " accept st on exception end-of-job display 1 end-accept\n"
                 " accept st on escape display 1 not on escape display 2 end-accept.\n",
                 "ACCEPT; ACCEPT exception[DISPLAY] implicit phrase[]; "
                 "ACCEPT exception[DISPLAY] not exception[DISPLAY]"},
        WordCase{"GraphicalControlStatements",
                 " destroy end-of-job\n modify end-of-job end-modify\n inquire end-of-job.\n",
                 "DESTROY; MODIFY; INQUIRE"},
        WordCase{"ExhibitIsAVerbByDefault", " exhibit named end-of-job.\n", "EXHIBIT"},
        // -std=cobol85 reserves neither EXHIBIT nor INITIALISE: names there.
        WordCase{"ExhibitIsANameInCobol85", " move 1 to exhibit.\n", "MOVE", true},
        WordCase{"ReadyTraceWhateverTheDialect", " ready trace\n reset trace.\n", "READY; RESET",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StructureTest, FunctionIdUnitsArePrograms) {
  Parsed p = parse(
      "identification division.\nfunction-id. twice.\ndata division.\nlinkage section.\n"
      "01 a pic 9.\n01 r pic 99.\nprocedure division using a returning r.\n"
      " compute r = a * 2 goback.\nend function twice.\n"
      "identification division.\nprogram-id. main.\nenvironment division.\n"
      "configuration section.\nrepository.\n function twice.\n"
      "procedure division.\n display function twice (1).\nend program main.\n");
  ASSERT_TRUE(p.ok) << p.error.message;
  // The word FUNCTION also stands in the REPOSITORY paragraph and in the DISPLAY; neither opens a
  // third unit.
  ASSERT_EQ(p.structure.programs.size(), 2u);
  EXPECT_EQ(p.structure.programs[0].name, "TWICE");
  EXPECT_EQ(p.structure.programs[1].name, "MAIN");
  EXPECT_EQ(p.structure.programs[1].parent, "") << "END FUNCTION closes the function";
  // No period parts the two statements: GOBACK ends the expression of the COMPUTE simply by being
  // a verb.
  EXPECT_EQ(shape(p.structure.programs[0].paragraphs.at(0).sentences.at(0).statements),
            "COMPUTE; GOBACK");
  // The function has no WORKING-STORAGE: its items go before its LINKAGE SECTION.
  EXPECT_EQ(p.structure.programs[0].storage_place, p.text.find("linkage section"));
}

TEST(StructureTest, DebuggingOnProceduresIsSeenOnlyInDebuggingMode) {
  struct Case {
    const char* mode;
    const char* use;
    bool procedures;
  };
  // The flag needs both halves: the debugging mode clause, and a USE that names procedures,
  // whether as ALL PROCEDURES or as a single one such as p1. A USE on references of a data item
  // does not set it, even in debugging mode.
  const Case cases[] = {
      {" with debugging mode", "use for debugging on all procedures", true},
      {" with debugging mode", "use debugging p1", true},
      {" with debugging mode", "use for debugging on all references of x", false},
      {"", "use for debugging on all procedures", false},
  };
  for (const Case& c : cases) {
    // The mode text completes the SOURCE-COMPUTER sentence, so the empty one leaves a plain
    // "source-computer. m." behind.
    Parsed p = parse(std::string("identification division.\nprogram-id. t.\n"
                                 "environment division.\nconfiguration section.\n"
                                 "source-computer. m") +
                     c.mode +
                     ".\ndata division.\nworking-storage section.\n01 x pic 9.\n"
                     "procedure division.\ndeclaratives.\nd1 section.\n" +
                     c.use +
                     ".\nd1-show.\n display debug-item.\nend declaratives.\n"
                     "p1.\n display x.\n");
    ASSERT_TRUE(p.ok) << p.error.message;
    const Program& prog = p.structure.programs.at(0);
    EXPECT_EQ(prog.debugging_procedures, c.procedures) << c.mode << " / " << c.use;
    // This holds in the row without debugging mode as well: the mode bears on
    // debugging_procedures, not on what marks the section as a declarative for debugging.
    EXPECT_TRUE(prog.paragraphs.at(0).debugging) << "d1 is a debugging declarative";
    // Index 2 is P1, after D1 and D1-SHOW, and lies outside the declaratives.
    EXPECT_FALSE(prog.paragraphs.at(2).debugging);
    EXPECT_FALSE(prog.local_storage.has_value());
    // With neither a LOCAL-STORAGE nor a LINKAGE SECTION, the place is the end of the data
    // division.
    EXPECT_EQ(prog.local_storage_place, p.text.find("procedure division"));
  }
}

struct Refusal {
  const char* name;
  std::string text;
  std::string message;
  // The line of the token the error points at, or 0 when the error is met at the end of the text,
  // where no token is left to point at.
  uint32_t line;
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, SaysWhatAndWhere) {
  Parsed p = parse(GetParam().text);
  ASSERT_FALSE(p.ok);
  // The expected message need only be a part of the actual one, so the parser may add detail
  // around it.
  EXPECT_NE(p.error.message.find(GetParam().message), std::string::npos) << p.error.message;
  if (GetParam().line == 0) {
    EXPECT_EQ(p.error.token, p.scan.tokens.size()) << "met at the end of the text";
    // The token index equals the number of tokens here, so the lookup below would read past the
    // end.
    return;
  }
  ASSERT_LT(p.error.token, p.scan.tokens.size());
  EXPECT_EQ(p.scan.tokens[p.error.token].line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Structure, RefusalTest,
    ::testing::Values(
        Refusal{"InlinePerformWithoutEnd", program("p1.\n perform 2 times\n display 1.\n"),
                "inline PERFORM without END-PERFORM", 7},
        // cobc 3.1.2 reserves CLASS-ID but compiles no class.
        Refusal{"ClassUnit", "identification division.\nclass-id. c.\nprocedure division.\n",
                "CLASS-ID units are not instrumented", 2},
        Refusal{"StrayEndIf", program("p1.\n display 1 end-if.\n"), "unexpected 'END-IF'", 7},
        Refusal{"DeclarativesNotEnded",
                program("declaratives.\nd1 section.\n use after error procedure on f.\n"),
                "DECLARATIVES without END DECLARATIVES", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::qbcobc
