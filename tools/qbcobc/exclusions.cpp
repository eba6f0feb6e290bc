// Exclusion comments and paragraph patterns, read from the original sources.
#include "exclusions.h"

#include <cctype>
#include <regex>

#include "files.h"

namespace qb::qbcobc {
namespace {

enum class Marker { none, line, start, stop };

struct Found {
  Marker marker = Marker::none;
  bool alone = false;  // nothing but blanks (or a sequence number) before the comment
};

Found marker_of(const std::string& line) {
  // The final \b keeps "no coverage" from matching. After "cover" only a whole "start" or "stop"
  // is taken as the kind; with other words there the marker is a plain one.
  static const std::regex pattern(R"(\*>\s*qb:\s*no\s+cover(\s+(start|stop))?\b)",
                                  std::regex::icase);
  std::smatch m;
  if (!std::regex_search(line, m, pattern)) return {};
  Found found;
  std::string kind = m[2].str();
  for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  found.marker = kind.empty() ? Marker::line : kind == "start" ? Marker::start : Marker::stop;
  const std::string before = line.substr(0, static_cast<size_t>(m.position(0)));
  // "000100*> qb: no cover" stands alone, while a marker after a statement on the same line does
  // not.
  found.alone = before.find_first_not_of(" \t0123456789") == std::string::npos;
  return found;
}

bool blank_or_comment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  if (line.compare(first, 2, "*>") == 0) return true;
  // A fixed-format comment line: "*" or "/" in the indicator column.
  return line.size() > 6 && (line[6] == '*' || line[6] == '/') &&
         line.substr(0, 6).find_first_not_of(" 0123456789") == std::string::npos;
}

// The source's lines without CR LF line ends; none when it cannot be read.
std::vector<std::string> read_lines(const std::string& path) {
  // An unreadable source gives no lines and so no comment exclusions; paragraph patterns still
  // apply to it, as they need only the map.
  std::vector<std::string> lines = read_file_lines(path).value_or(std::vector<std::string>());
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

}  // namespace

// Returns the message for a bad pattern, or an empty string for a good one. It compiles with the
// same flag as add_exclusions, which does not catch the exception a bad pattern raises, so
// patterns have to pass here first.
std::string check_paragraph_pattern(const std::string& pattern) {
  if (pattern.empty()) return "the pattern is empty";
  try {
    std::regex(pattern, std::regex::icase);
  } catch (const std::regex_error& e) {
    return "'" + pattern + "' is not a regular expression (" + e.what() + ")";
  }
  return {};
}

std::vector<qbmap::Exclusion> comment_exclusions(const std::vector<std::string>& lines,
                                                 uint32_t source,
                                                 const std::vector<qbmap::Paragraph>& paragraphs) {
  std::vector<qbmap::Exclusion> found;
  // Only a paragraph's first line finds it; a marker on a later line of the paragraph excludes
  // just that line.
  auto paragraph_at = [&](uint32_t line) -> const qbmap::Paragraph* {
    for (const qbmap::Paragraph& p : paragraphs) {
      if (p.source == source && p.first_line == line) return &p;
    }
    return nullptr;
  };
  // Lines count from 1, so 0 can mean that no start is open.
  uint32_t open = 0;  // line of an unclosed "start"
  const uint32_t count = static_cast<uint32_t>(lines.size());
  for (uint32_t n = 1; n <= count; ++n) {
    Found f = marker_of(lines[n - 1]);
    switch (f.marker) {
      case Marker::none:
        break;
      case Marker::start:
        // A second start before the stop is ignored: starts at 10 and 12 with a stop at 20 give
        // one exclusion, 10 to 20, marker lines included.
        if (!open) open = n;
        break;
      case Marker::stop:
        // A stop with no open start adds nothing.
        if (open) found.push_back({source, open, n, "no cover start/stop"});
        open = 0;
        break;
      case Marker::line: {
        uint32_t target = n;
        if (f.alone) {  // a comment line of its own speaks for the next line with code
          target = n + 1;
          while (target <= count && blank_or_comment(lines[target - 1])) ++target;
          // This leaves the switch: a marker with no code after it excludes nothing.
          if (target > count) break;
        }
        if (const qbmap::Paragraph* p = paragraph_at(target)) {
          found.push_back(
              {source, p->first_line, p->last_line, "no cover comment on paragraph " + p->name});
        } else {
          found.push_back({source, target, target, "no cover comment"});
        }
        break;
      }
    }
  }
  // A start without its stop runs to the end of the file.
  if (open) found.push_back({source, open, count, "no cover start without a stop"});
  return found;
}

void add_exclusions(qbmap::BlockMap& map, const std::vector<std::string>& paragraph_patterns) {
  // `s` is the index that paragraphs carry in `source`, which is how a marker is matched to
  // paragraphs of its own file.
  for (uint32_t s = 0; s < map.sources.size(); ++s) {
    for (qbmap::Exclusion& e : comment_exclusions(read_lines(map.sources[s]), s, map.paragraphs)) {
      map.exclusions.push_back(std::move(e));
    }
  }
  for (const std::string& pattern : paragraph_patterns) {
    const std::regex re(pattern, std::regex::icase);
    for (const qbmap::Paragraph& p : map.paragraphs) {
      // The whole name must match, in either case: "INIT" leaves INIT-FILES covered, "INIT.*"
      // excludes it. A paragraph that matches two patterns gets two exclusions, each naming its
      // pattern.
      if (std::regex_match(p.name, re)) {
        map.exclusions.push_back(
            {p.source, p.first_line, p.last_line,
             "paragraph " + p.name + " matches --qb-exclude-paragraph=" + pattern});
      }
    }
  }
}

}  // namespace qb::qbcobc
