// Compiler directives across `cobc -E`: the preprocessor acts on >>DEFINE, >>TURN, $SET,
// >>DISPLAY and the like and leaves an empty line where each stood, sometimes with a line of
// its own (`#TURN`, `#DEFLIT ...`) whose meaning lives only inside that cobc process. The
// instrumented text is preprocessed again when it is compiled, so each directive is put back
// on its own empty line and those lines are taken out: the second preprocessing then sees
// the user's directives at their places and gives them the effect they had.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rewriter.h"

namespace qb::qbcobc {

struct CarriedDirectives {
  std::string text;                   // the preprocessed text without the preprocessor's lines
  std::vector<Insertion> directives;  // the user's directives, one per empty line (raw)
  std::vector<size_t> turning;        // offsets of those that cobc answered with `#TURN`
};

// The lines of a file the preprocessed text names, or nothing when it cannot be read.
using ReadLines = std::function<std::optional<std::vector<std::string>>(const std::string&)>;

// `fixed` is the format the call starts every file in (cobc's -free and -fixed); a
// >>SOURCE directive in a file changes it from there on. Directives that only steer the
// preprocessing already done (the source format, debugging lines) are not carried.
CarriedDirectives carry_directives(const std::string& preprocessed, bool fixed,
                                   const ReadLines& read_lines);

// cobc loses a directive that it answers with `#TURN` (>>TURN, $SET SSRANGE or BOUND ...)
// when it comes right after a statement closed by END-IF. Where inserted text closed by
// END-IF (a counts marker) would stand between the user's text and such a directive with
// nothing else between them, the directive moves into that insertion just before its last
// line, and its own line stays empty. Other directives stay: cobc's handling of some
// (>>REF-MOD-ZERO-LENGTH) depends on their place among the lines, and conditional ones
// (>>IF, >>ELSE ...) decide whether the marker is compiled, so nothing after them moves.
void keep_directives_clear_of_inserted_ifs(const std::string& text,
                                           std::vector<Insertion>& insertions,
                                           const std::vector<size_t>& turning);

}  // namespace qb::qbcobc
