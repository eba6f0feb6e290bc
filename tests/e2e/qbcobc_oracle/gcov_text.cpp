// Reading gcov's text report into per-line counts.
#include "gcov_text.h"

#include <charconv>

namespace qb::oracle {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool parse_number(std::string_view s, T* out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc{} && end == s.data() + s.size();
}

// Lines gcov adds under a source line with -b, -f, -u or a template's instances: they do
// not start with a "count:line:" prefix.
bool is_annotation(std::string_view line) {
  for (std::string_view word : {"branch ", "call ", "function ", "unconditional "}) {
    if (line.starts_with(word)) return true;
  }
  if (line.starts_with("------------------")) return true;
  // A template instance's name line ends with ':' and has no second field.
  return !line.empty() && line.back() == ':' && line.find(':') == line.size() - 1;
}

}  // namespace

std::optional<std::vector<GcovSource>> parse_gcov_text(std::string_view text, std::string* error) {
  std::vector<GcovSource> sources;
  uint32_t number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view lead = trim(line);
    if (lead.empty() || is_annotation(lead)) continue;

    size_t first = line.find(':');
    if (first == std::string_view::npos) return fail("not a \"count:line:text\" line");
    // A block line of gcov -a: "count:  line-block N", a count of its own that does not
    // replace the line's.
    if (line.substr(first + 1).find("-block ") != std::string_view::npos &&
        line.find(':', first + 1) == std::string_view::npos) {
      continue;
    }
    size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return fail("not a \"count:line:text\" line");
    std::string_view count = trim(line.substr(0, first));
    std::string_view where = trim(line.substr(first + 1, second - first - 1));
    std::string_view rest = line.substr(second + 1);
    uint32_t line_number = 0;
    if (!parse_number(where, &line_number))
      return fail("line number \"" + std::string(where) + "\"");

    if (line_number == 0) {
      if (rest.starts_with("Source:")) {
        sources.push_back(GcovSource{std::string(rest.substr(7)), 0, {}});
      } else if (rest.starts_with("Runs:")) {
        if (sources.empty()) return fail("Runs: before any Source:");
        if (!parse_number(trim(rest.substr(5)), &sources.back().runs)) return fail("Runs: value");
      }
      continue;  // Graph:, Data: and others
    }
    if (sources.empty()) return fail("a source line before any Source: header");
    if (count == "-") continue;
    uint64_t value = 0;
    if (count == "#####" || count == "=====" || count == "%%%%%" || count == "$$$$$") {
      value = 0;
    } else {
      // "N*": executed, but some block on the line was not.
      if (count.ends_with('*')) count.remove_suffix(1);
      if (!parse_number(count, &value)) return fail("count \"" + std::string(count) + "\"");
    }
    auto [it, added] = sources.back().lines.emplace(line_number, value);
    if (!added) return fail("line " + std::to_string(line_number) + " appears twice");
  }
  return sources;
}

std::map<std::string, std::map<uint32_t, uint64_t>> merge_by_path(
    const std::vector<GcovSource>& sources) {
  std::map<std::string, std::map<uint32_t, uint64_t>> merged;
  for (const GcovSource& source : sources) {
    auto& lines = merged[source.path];
    for (auto [line, count] : source.lines) lines[line] += count;
  }
  return merged;
}

}  // namespace qb::oracle
