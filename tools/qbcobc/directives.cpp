// Directives the preprocessor consumed, put back at their places in the preprocessed text.
#include "directives.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace qb::qbcobc {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// `word` must be given in upper case, since only `text` is folded. A hyphen ends a word, so
// "END-IF" starts with the word "END", while "ENDING" does not.
bool starts_with_word(const std::string& text, const std::string& word) {
  if (upper(text.substr(0, word.size())) != word) return false;
  return text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()]));
}

// Reads `#line N "file"`.
bool line_directive(const std::string& line, uint32_t* number, std::string* file) {
  if (line.compare(0, 6, "#line ") != 0) return false;
  size_t i = 6;
  uint32_t n = 0;
  size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
    n = n * 10 + static_cast<uint32_t>(line[i++] - '0');
  if (i == digits) return false;
  size_t open = line.find('"', i);
  size_t close = line.rfind('"');
  // The name lies between the first and the last quote. A line with a single quote has both at one
  // position and is refused, with the outputs still untouched.
  if (open == std::string::npos || close <= open) return false;
  *number = n;
  *file = line.substr(open + 1, close - open - 1);
  return true;
}

// Where a directive begins on a source line, or npos: `>>` as the line's first non-blank
// (in fixed format also in the sequence area), or `$` (in fixed format from the indicator
// column on).
size_t directive_start(const std::string& line, bool fixed) {
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return first;
  if (line.compare(first, 2, ">>") == 0) return first;
  // In fixed format the search begins again after the six columns of the sequence area: "000100
  // >>TURN" starts with a digit, yet its directive is found at index 7. A line of six characters
  // or fewer gives npos.
  if (fixed) first = line.find_first_not_of(" \t", 6);
  if (first == std::string::npos) return first;
  if (line.compare(first, 2, ">>") == 0 || line[first] == '$') return first;
  return std::string::npos;
}

// A source format directive's format (true: fixed), if the text is one.
std::optional<bool> format_of(const std::string& directive) {
  std::string u = upper(directive);
  bool set = starts_with_word(u, "$SET") || starts_with_word(u, ">>SET");
  bool source =
      starts_with_word(u, ">>SOURCE") || (set && u.find("SOURCEFORMAT") != std::string::npos);
  if (!source) return std::nullopt;
  if (u.find("FREE") != std::string::npos) return false;
  if (u.find("FIXED") != std::string::npos) return true;
  return std::nullopt;
}

// The directive on each line of one file (empty where there is none), with the format
// directives followed through the file.
std::vector<std::string> directives_of(const std::vector<std::string>& lines, bool fixed) {
  std::vector<std::string> out(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string line = lines[k];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = directive_start(line, fixed);
    if (start == std::string::npos) continue;
    std::string text = line.substr(start);
    // Text past column 72 is not part of a fixed-format line: a directive at index 7 of an
    // 80-character line is cut to 65 characters. The test on `start` keeps the unsigned
    // subtraction from wrapping.
    if (fixed && start < 72 && line.size() > 72) text = line.substr(start, 72 - start);
    text.erase(text.find_last_not_of(" \t") + 1);
    if (auto format = format_of(text)) {
      // `fixed` is this call's own copy, so the change holds for the later lines of this file and
      // does not reach other files.
      fixed = *format;
      continue;  // the text handed on is free-format already
    }
    std::string u = upper(text);
    // The blank after D matters: without it >>DEFINE would be dropped as a debugging line.
    if (starts_with_word(u, ">>SOURCE") || u == ">>D" || u.rfind(">>D ", 0) == 0) continue;
    out[k] = text;
  }
  return out;
}

}  // namespace

CarriedDirectives carry_directives(const std::string& preprocessed, bool fixed,
                                   const ReadLines& read_lines) {
  CarriedDirectives carried;
  carried.text.reserve(preprocessed.size());
  // Each file is read once, as the text may name it again. Map nodes do not move when others are
  // added, so `directives` stays valid.
  std::map<std::string, std::vector<std::string>> files;
  const std::vector<std::string>* directives = nullptr;
  uint32_t line = 1;
  bool turned = false;  // a `#TURN` line since the last line of text
  size_t pos = 0;
  while (pos < preprocessed.size()) {
    size_t nl = preprocessed.find('\n', pos);
    size_t end = nl == std::string::npos ? preprocessed.size() : nl + 1;
    std::string text = preprocessed.substr(pos, end - pos);
    pos = end;
    if (text[0] == '#') {
      uint32_t number = 0;
      std::string file;
      if (!line_directive(text, &number, &file)) {  // the preprocessor's own line
        turned = turned || text.rfind("#TURN", 0) == 0;
        continue;
      }
      // The number is that of the line after the #line, so it is set here without counting this
      // one.
      line = number;
      auto it = files.find(file);
      if (it == files.end()) {
        auto lines = read_lines(file);
        // An unreadable file is stored as an empty list: it yields no directives and is not asked
        // for again.
        it = files.emplace(file, lines ? directives_of(*lines, fixed) : std::vector<std::string>())
                 .first;
      }
      directives = &it->second;
      carried.text += text;
      continue;
    }
    bool empty = text.find_first_not_of(" \t\r\n") == std::string::npos;
    // Line numbers count from 1 and the list from 0, so the bounds are tested before `line - 1` is
    // used as an index. A line that still has text takes no directive.
    if (empty && directives && line >= 1 && line <= directives->size() &&
        !(*directives)[line - 1].empty()) {
      Insertion ins;
      // The offset counts in the text built so far, not in `preprocessed`, where the dropped lines
      // would shift it. It is the start of the blank line appended below.
      ins.offset = carried.text.size();
      ins.raw = true;
      ins.lines = {(*directives)[line - 1]};
      if (turned) carried.turning.push_back(ins.offset);
      carried.directives.push_back(std::move(ins));
    }
    // A text line, blank or not, ends the effect of `#TURN`; a #line in between leaves the flag
    // set.
    turned = false;
    carried.text += text;
    ++line;
  }
  return carried;
}

void keep_directives_clear_of_inserted_ifs(const std::string& text,
                                           std::vector<Insertion>& insertions,
                                           const std::vector<size_t>& turning) {
  // Indices are sorted instead of the insertions, so the caller's vector keeps its order.
  std::vector<size_t> order(insertions.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Insertion& x = insertions[a];
    const Insertion& y = insertions[b];
    return x.offset != y.offset ? x.offset < y.offset : x.sequence < y.sequence;
  });
  auto ends_with_end_if = [](const std::string& line) {
    std::string u = upper(line);
    // Trailing blanks and periods go first, so "END-IF." counts too. A line of nothing else
    // becomes empty, because npos + 1 is 0.
    u.erase(u.find_last_not_of(" .") + 1);
    return u.size() >= 6 && u.compare(u.size() - 6, 6, "END-IF") == 0;
  };
  auto conditional = [](const std::string& directive) {
    std::string u = upper(directive);
    size_t word = u.find_first_not_of(" >$");
    std::string w = word == std::string::npos ? "" : u.substr(word);
    for (const char* c :
         {"IF", "ELSE", "ELIF", "END-IF", "EVALUATE", "WHEN", "END-EVALUATE", "END"})
      if (starts_with_word(w, c)) return true;
    return false;
  };
  Insertion* last = nullptr;  // the inserted text before, with only blank text since
  size_t last_end = 0;
  for (size_t k : order) {
    Insertion& ins = insertions[k];
    // When only blanks remain up to the end of the text, the search gives npos, which is larger
    // than any offset and so counts as blank.
    bool blank_between =
        last && text.find_first_not_of(" \t\r\n", last_end) >= std::min(ins.offset, text.size());
    if (!ins.raw) {
      last = &ins;
      last_end = ins.offset;
      continue;
    }
    if (!blank_between || last->lines.empty() || !ends_with_end_if(last->lines.back()) ||
        ins.lines.empty())
      continue;
    if (conditional(ins.lines.front())) {
      last = nullptr;  // what follows it is compiled or not by its condition: it stays
      continue;
    }
    if (std::find(turning.begin(), turning.end(), ins.offset) == turning.end()) continue;
    // Going in before the last line keeps END-IF last, so a second directive can follow the first
    // in order: IF, END-IF becomes IF, A, END-IF and then IF, A, B, END-IF.
    last->lines.insert(last->lines.end() - 1, ins.lines.begin(), ins.lines.end());
    // The emptied insertion stays in the vector, so the indices in `order` remain right.
    ins.lines.clear();
  }
}

}  // namespace qb::qbcobc
