// Grammar tables of the structure pass: statement verbs and the phrases each takes.
#include "grammar.h"

#include <map>

namespace qb::qbcobc {

using qbmap::BlockKind;

namespace {

// The table is a function static, built on the first call and constant afterwards, so the pointers
// verb_rule hands out into it stay valid while the program runs. Keys are upper case and compared
// exactly.
const std::map<std::string, VerbRule>& verbs() {
  // The sets below pair a phrase with its NOT form, for verbs that take both. CALL, READ, RETURN
  // and WRITE spell out their own sets instead; CALL, for one, has OVERFLOW without a NOT form.
  const std::set<BlockKind> size_error = {BlockKind::SIZE_ERROR, BlockKind::NOT_SIZE_ERROR};
  const std::set<BlockKind> invalid_key = {BlockKind::INVALID_KEY, BlockKind::NOT_INVALID_KEY};
  const std::set<BlockKind> overflow = {BlockKind::OVERFLOW, BlockKind::NOT_OVERFLOW};
  const std::set<BlockKind> exception = {BlockKind::EXCEPTION, BlockKind::NOT_EXCEPTION};
  const VerbRule plain{};
  // The values follow the field order of VerbRule: breaking, end_form, phrases. Reordering the
  // struct's two flags would still compile and silently swap their meaning in every row.
  const VerbRule breaking{true, false, {}};
  // Statements with conditional phrases, or with END- forms, as cobc's grammar has them.
  static const std::map<std::string, VerbRule> table = {
      {"ACCEPT", {false, true, exception}},
      {"ADD", {false, true, size_error}},
      {"ALLOCATE", plain},
      {"ALTER", plain},
      {"CALL", {true, true, {BlockKind::EXCEPTION, BlockKind::NOT_EXCEPTION, BlockKind::OVERFLOW}}},
      {"CANCEL", plain},
      {"CLOSE", plain},
      {"COMMIT", plain},
      {"COMPUTE", {false, true, size_error}},
      {"CONTINUE", plain},
      {"DELETE", {false, true, invalid_key}},
      {"DESTROY", plain},
      {"DISABLE", plain},
      {"DISPLAY", {false, true, exception}},
      {"DIVIDE", {false, true, size_error}},
      {"ENABLE", plain},
      {"ENTRY", breaking},
      {"EVALUATE", {true, true, {}}},
      {"EXAMINE", plain},
      {"EXEC", plain},
      {"EXHIBIT", plain},
      {"EXIT", breaking},
      {"FREE", plain},
      {"GENERATE", plain},
      {"GO", breaking},
      {"GOBACK", breaking},
      {"IF", {true, true, {}}},
      {"INITIALIZE", plain},
      {"INITIATE", plain},
      {"INQUIRE", plain},
      {"INSPECT", plain},
      {"INVOKE", breaking},
      {"JSON", {false, true, exception}},
      {"MERGE", breaking},
      {"MODIFY", {false, true, {}}},
      {"MOVE", plain},
      {"MULTIPLY", {false, true, size_error}},
      {"NEXT", breaking},
      {"OPEN", plain},
      {"PERFORM", {true, true, {}}},
      {"PURGE", plain},
      {"RAISE", breaking},
      {"READ",
       {false,
        true,
        {BlockKind::AT_END, BlockKind::NOT_AT_END, BlockKind::INVALID_KEY,
         BlockKind::NOT_INVALID_KEY}}},
      {"READY", plain},
      {"RECEIVE", {false, true, {}}},
      {"RELEASE", plain},
      {"RESET", plain},
      {"RESUME", breaking},
      {"RETURN", {false, true, {BlockKind::AT_END, BlockKind::NOT_AT_END}}},
      {"REWRITE", {false, true, invalid_key}},
      {"ROLLBACK", plain},
      {"SEARCH", {true, true, {}}},
      {"SEND", plain},
      {"SET", plain},
      {"SORT", breaking},
      {"START", {false, true, invalid_key}},
      {"STOP", breaking},
      {"STRING", {false, true, overflow}},
      {"SUBTRACT", {false, true, size_error}},
      {"SUPPRESS", plain},
      {"TERMINATE", plain},
      {"TRANSFORM", plain},
      {"UNLOCK", plain},
      {"UNSTRING", {false, true, overflow}},
      {"VALIDATE", plain},
      {"WRITE",
       {false,
        true,
        {BlockKind::INVALID_KEY, BlockKind::NOT_INVALID_KEY, BlockKind::END_OF_PAGE,
         BlockKind::NOT_END_OF_PAGE}}},
      {"XML", {false, true, exception}},
  };
  return table;
}

}  // namespace

const VerbRule* verb_rule(const std::string& keyword) {
  // A verb with nothing special, such as MOVE, still gives a rule, with both flags false and no
  // phrases; nullptr is kept for words that are no verb. Callers must therefore test the pointer
  // and not the flags.
  auto it = verbs().find(keyword);
  return it == verbs().end() ? nullptr : &it->second;
}

std::string terminated_verb(const std::string& keyword) {
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  if (keyword.rfind("END-", 0) != 0) return "";
  std::string verb = keyword.substr(4);
  const VerbRule* rule = verb_rule(verb);
  // Being a verb is not enough, since the verb must also have a terminator: END-IF gives IF, but
  // END-MOVE gives an empty string because MOVE's end_form is false.
  return rule && rule->end_form ? verb : "";
}

bool grammar_names(const std::string& word) {
  // The phrase words that the compiler also knows by another spelling (EOP), beside the
  // verbs and their terminators.
  if (word == "END-OF-PAGE") return true;
  // END-OF-PAGE has to be answered before this point: terminated_verb would strip it to OF-PAGE,
  // find no such verb and return an empty string.
  return verb_rule(word) != nullptr || !terminated_verb(word).empty();
}

}  // namespace qb::qbcobc
