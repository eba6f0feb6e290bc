// Grammar knowledge of the structure pass: which reserved words are statement verbs, which
// of those may leave the statement list, which have an END- form and which conditional
// phrases each takes. Not a word list: it is consulted only for words the compiler's
// vocabulary reserves, through the keyword the vocabulary gives them.
#pragma once

#include <set>
#include <string>

#include "block_map.h"

namespace qb::qbcobc {

struct VerbRule {
  bool breaking = false;  // control may not go on with the next statement
  bool end_form = false;  // has a scope terminator END-verb
  std::set<qbmap::BlockKind> phrases;
};

// The rule of a statement verb, by its keyword; nullptr when the word starts no statement.
const VerbRule* verb_rule(const std::string& keyword);

// The verb a scope terminator closes ("IF" for "END-IF"); empty when `keyword` is none.
std::string terminated_verb(const std::string& keyword);

// Whether the grammar tables spell a word this way: among several words that the compiler
// takes as one (INITIALIZE, INITIALISE), the keyword of all is the one the tables name.
bool grammar_names(const std::string& word);

}  // namespace qb::qbcobc
