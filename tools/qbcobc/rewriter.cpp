// Rewriter: generated text inserted at offsets, each line tied to the user's place.
#include "rewriter.h"

#include <algorithm>

namespace qb::qbcobc {

std::string apply_insertions(const std::string& text, std::vector<Insertion> insertions) {
  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const Insertion& a, const Insertion& b) {
                     return a.offset != b.offset ? a.offset < b.offset : a.sequence < b.sequence;
                   });
  LineTable lines(text);
  std::string out;
  out.reserve(text.size() + insertions.size() * 80);
  size_t pos = 0;
  for (const Insertion& ins : insertions) {
    size_t at = std::min(ins.offset, text.size());
    out.append(text, pos, at - pos);
    pos = at;
    if (ins.raw) {
      for (const std::string& line : ins.lines) out += line;
      continue;
    }
    Place place = lines.place_of(at);
    std::string directive =
        "#line " + std::to_string(place.line) + " \"" + lines.files()[place.file] + "\"";
    std::string own =
        ins.line == 0 ? directive : "#line " + std::to_string(ins.line) + " \"" + ins.file + "\"";
    for (const std::string& line : ins.lines) {
      out += "\n" + own + "\n " + line;
    }
    // The rest of the line resumes at its own place, one column in, so that it never
    // starts in the first column.
    out += "\n" + directive + "\n ";
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace qb::qbcobc
