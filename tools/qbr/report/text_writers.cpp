// The plain text formats: LCOV, SonarQube generic coverage, JSON and the annotated source.
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "writers.h"

namespace qb::qbr::report {

// Turns a finished coverage model into LCOV, SonarQube XML, JSON and annotated source text. Each
// writer walks the model's files in their stored order and sends text to the caller's stream as it
// goes; totals are taken from the model, not added up again here. Small helpers build the shared
// pieces: escaped XML text, arm summaries, arms per line, and JSON indented to its depth.
// Annotation handles one file per call and takes the source lines that read_source_lines fills in,
// or null when there is no text. The functions share no state, so they can be called in any order.
std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default: {
        // Control characters other than tab and line ends are not allowed in XML, nor in
        // HTML text: a stray one in a source or a file name becomes U+FFFD.
        const unsigned char u = static_cast<unsigned char>(c);
        // The unsigned copy matters: where char is signed, the bytes of a UTF-8 letter such as
        // 0xC3 are negative and would pass for control characters below 0x20.
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

std::string arm_summary(const BranchCoverage& branch) {
  // Arms of one kind (the WHENs of an EVALUATE) are told apart by their place.
  std::map<std::string, int> of_kind;
  // Counting comes first because the first arm of a kind must already know whether another
  // follows; a kind that occurs once gets no number.
  for (const ArmCoverage& arm : branch.arms) ++of_kind[arm.kind];
  std::map<std::string, int> seen;
  std::string arms;
  for (const ArmCoverage& arm : branch.arms) {
    if (!arms.empty()) arms += ", ";
    arms += arm.kind;
    if (of_kind[arm.kind] > 1) arms += " " + std::to_string(++seen[arm.kind]);
    arms += ": " + (arm.count == 0 ? std::string("never") : std::to_string(arm.count));
  }
  return arms;
}

// Turns the module-to-mode pairs round into one list of names per mode. The map orders the groups
// by the mode's enumerator value, while names within a group keep the order of file.modes.
std::string counts_note(const FileCoverage& file) {
  std::map<qb::qbmap::MarkerMode, std::string> modules;
  for (const auto& [module, mode] : file.modes) {
    std::string& names = modules[mode];
    names += (names.empty() ? "" : ", ") + module;
  }
  std::string note;
  for (const auto& [mode, names] : modules) {
    note += (note.empty() ? "" : "; ") + std::string(count_meaning(mode)) + " (" +
            qb::qbmap::marker_mode_name(mode) + " mode: " + names + ")";
  }
  // Runs of several modules are not added up: one run may run a line in each.
  size_t runs_modules = 0;
  // Adds 1 for each module whose mode is not COUNTS.
  for (const auto& [module, mode] : file.modes)
    runs_modules += mode != qb::qbmap::MarkerMode::COUNTS;
  // The sentence appears only when every module counts runs and there are at least two. Two hits
  // modules give 2 and the sentence; add a counts module and the figure is still 2, but the
  // sentence is left out.
  if (runs_modules > 1 && modules.count(qb::qbmap::MarkerMode::COUNTS) == 0) {
    note += "; a line of several modules shows the largest of their figures";
  }
  return note;
}

void write_lcov(const Coverage& coverage, const std::string& test_name, std::ostream& out) {
  for (const FileCoverage& file : coverage.files) {
    out << "TN:" + test_name + "\nSF:" + file.path + "\n";
    // Function names must be unique within a record; a name met again gets its line.
    std::set<std::string> names;
    std::vector<std::string> unique;
    for (const ParagraphCoverage& p : file.paragraphs) {
      std::string name = p.qualified_name();
      if (!names.insert(name).second) name += "@" + std::to_string(p.first_line);
      // Records the suffixed form as well, so that a later paragraph with that very name is seen
      // as a repeat. For a name that was new this changes nothing.
      names.insert(name);
      unique.push_back(name);
      out << "FN:" + std::to_string(p.first_line) + "," + name + "\n";
    }
    // Uses the names stored by the loop above, index for index, because FNDA must carry exactly
    // the name its FN line declared.
    for (size_t i = 0; i < file.paragraphs.size(); ++i) {
      out << "FNDA:" + std::to_string(file.paragraphs[i].count) + "," + unique[i] + "\n";
    }
    out << "FNF:" + std::to_string(file.totals.paragraphs) + "\n";
    out << "FNH:" + std::to_string(file.totals.paragraphs_hit) + "\n";
    for (size_t b = 0; b < file.branches.size(); ++b) {
      const BranchCoverage& branch = file.branches[b];
      const bool ran = branch.executions() != 0;
      for (size_t a = 0; a < branch.arms.size(); ++a) {
        out << "BRDA:" + std::to_string(branch.line) + "," + std::to_string(b) + "," +
                   std::to_string(a) + "," + (ran ? std::to_string(branch.arms[a].count) : "-") +
                   "\n";
      }
    }
    out << "BRF:" + std::to_string(file.totals.arms) + "\n";
    out << "BRH:" + std::to_string(file.totals.arms_hit) + "\n";
    for (const auto& [line, count] : file.lines) {
      out << "DA:" + std::to_string(line) + "," + std::to_string(count) + "\n";
    }
    out << "LF:" + std::to_string(file.totals.lines) + "\n";
    out << "LH:" + std::to_string(file.totals.lines_hit) + "\n";
    out << "end_of_record\n";
  }
}

namespace {

// Arms to cover and arms taken per line.
std::map<uint32_t, std::pair<uint64_t, uint64_t>> arms_by_line(const FileCoverage& file) {
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> arms;
  for (const BranchCoverage& branch : file.branches) {
    // A new entry starts as a pair of zeros, so several branches on one line add up: 2 arms with 1
    // taken and 3 arms with 2 taken give 5 and 3.
    arms[branch.line].first += branch.arms.size();
    arms[branch.line].second += branch.arms_taken();
  }
  return arms;
}

}  // namespace

// The lines of the file drive the output, so arms are reported only on a line that has an entry in
// file.lines.
void write_sonar(const Coverage& coverage, std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Goes after the XML declaration, which must be the first thing in the document. The text may
  // not contain two hyphens in a row, since XML forbids them inside a comment.
  if (!coverage.measured) out << "<!-- " << NOTHING_MEASURED << " -->\n";
  out << "<coverage version=\"1\">\n";
  for (const FileCoverage& file : coverage.files) {
    out << "  <file path=\"" + xml_escape(file.path) + "\">\n";
    auto arms = arms_by_line(file);
    for (const auto& [line, count] : file.lines) {
      out << "    <lineToCover lineNumber=\"" + std::to_string(line) + "\" covered=\"" +
                 (count != 0 ? "true" : "false") + "\"";
      // The element is still open here; a line without branches gets neither attribute rather than
      // a pair of zeros.
      if (auto it = arms.find(line); it != arms.end()) {
        out << " branchesToCover=\"" + std::to_string(it->second.first) + "\" coveredBranches=\"" +
                   std::to_string(it->second.second) + "\"";
      }
      out << "/>\n";
    }
    out << "  </file>\n";
  }
  out << "</coverage>\n";
}

namespace {

// ordered_json keeps keys in the order they are inserted, so the order of these assignments is the
// order in the output.
nlohmann::ordered_json totals_json(const Totals& t) {
  nlohmann::ordered_json j;
  j["lines"] = t.lines;
  j["lines_hit"] = t.lines_hit;
  j["branch_arms"] = t.arms;
  j["branch_arms_taken"] = t.arms_hit;
  j["paragraphs"] = t.paragraphs;
  j["paragraphs_entered"] = t.paragraphs_hit;
  return j;
}

}  // namespace

namespace {

// A value's pretty-printed JSON placed at a depth of indent spaces, as one document's
// dump(2) would place it.
std::string nested(const nlohmann::ordered_json& value, size_t indent) {
  std::string text = value.dump(2);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Padding after every newline cannot alter a value: dump escapes newlines inside strings, so
    // those left in the text are all layout.
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out;
}

// The labels of the contexts by their indices.
nlohmann::ordered_json context_names(const std::vector<uint32_t>& indices,
                                     const std::vector<std::string>& labels) {
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  // The index is not checked against the labels, so every one must be below labels.size().
  for (uint32_t i : indices) names.push_back(labels[i]);
  return names;
}

nlohmann::ordered_json file_json(const FileCoverage& file,
                                 const std::vector<std::string>& contexts) {
  nlohmann::ordered_json f;
  f["path"] = file.path;
  // Each list starts as an explicit array so that an empty one is written as [] and not as null.
  f["programs"] = nlohmann::ordered_json::array();
  for (const auto& [module, program] : file.programs) {
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array of
    // arrays.
    f["programs"].push_back({{"module", module}, {"program", program}});
  }
  f["totals"] = totals_json(file.totals);
  f["lines"] = nlohmann::ordered_json::array();
  for (const auto& [line, count] : file.lines) {
    nlohmann::ordered_json entry = {{"line", line}, {"count", count}};
    if (!contexts.empty()) {  // which tests ran the line
      // With contexts in use, a line that has none recorded gets an empty array; without them the
      // key is absent altogether.
      auto it = file.line_contexts.find(line);
      entry["contexts"] = it == file.line_contexts.end() ? nlohmann::ordered_json::array()
                                                         : context_names(it->second, contexts);
    }
    f["lines"].push_back(std::move(entry));
  }
  f["branches"] = nlohmann::ordered_json::array();
  for (const BranchCoverage& b : file.branches) {
    nlohmann::ordered_json arms = nlohmann::ordered_json::array();
    for (size_t i = 0; i < b.arms.size(); ++i) {
      nlohmann::ordered_json arm = {{"kind", b.arms[i].kind}, {"count", b.arms[i].count}};
      if (!contexts.empty()) {
        // arm_contexts may be shorter than arms, even empty; arms beyond its end get an empty
        // array.
        arm["contexts"] = i < b.arm_contexts.size() ? context_names(b.arm_contexts[i], contexts)
                                                    : nlohmann::ordered_json::array();
      }
      arms.push_back(std::move(arm));
    }
    f["branches"].push_back({{"line", b.line}, {"kind", b.kind}, {"arms", std::move(arms)}});
  }
  // Lines with code that the user excluded, and the excluded paragraphs: in no figure.
  f["excluded_lines"] = nlohmann::ordered_json::array();
  for (uint32_t line : file.excluded_lines) f["excluded_lines"].push_back(line);
  f["excluded_paragraphs"] = file.excluded_paragraphs;
  f["paragraphs"] = nlohmann::ordered_json::array();
  for (const ParagraphCoverage& p : file.paragraphs) {
    f["paragraphs"].push_back({{"program", p.program},
                               {"section", p.section},
                               {"name", p.name},
                               {"first_line", p.first_line},
                               {"last_line", p.last_line},
                               {"count", p.count}});
  }
  return f;
}

}  // namespace

// One file's object at a time: the document of a large report is never held whole.
void write_json(const Coverage& coverage, std::ostream& out) {
  // Holds every member except the files, which are usually the bulk of the document and are
  // streamed after it.
  nlohmann::ordered_json head;
  head["format"] = "quilbrane-coverage";
  head["version"] = 1;
  head["measured"] = coverage.measured;
  if (!coverage.measured) head["note"] = NOTHING_MEASURED;
  head["totals"] = totals_json(coverage.totals);
  head["programs"] = nlohmann::ordered_json::array();
  for (const ProgramCoverage& p : coverage.programs) {
    nlohmann::ordered_json j;
    j["module"] = p.module;
    j["program"] = p.program;
    j["ran"] = p.ran;
    j["mode"] = qb::qbmap::marker_mode_name(p.mode);  // what its counts are
    j["totals"] = totals_json(p.totals);
    head["programs"].push_back(std::move(j));
  }
  head["modules_not_counted"] = nlohmann::ordered_json::array();
  for (const ModuleNote& n : coverage.notes) {
    head["modules_not_counted"].push_back(
        {{"module", n.module},
         {"status", n.counted_as_never_run ? "counted as never run" : "left out"},
         {"why", n.why}});
  }
  if (!coverage.contexts.empty()) head["contexts"] = coverage.contexts;
  head["sources_changed_since_compiled"] = nlohmann::ordered_json::array();
  for (const ChangedSource& c : coverage.changed_sources) {
    head["sources_changed_since_compiled"].push_back(
        {{"path", c.path}, {"module", c.module}, {"why", c.why}});
  }
  // From here the outer object is written by hand. Every head member can end in a comma because
  // "files" always follows as the last one.
  out << "{";
  for (const auto& [key, value] : head.items()) {
    // Dumping the key as a JSON string gives it its quotes and any escapes it needs.
    out << "\n  " << nlohmann::ordered_json(key).dump() << ": " << nested(value, 2) << ",";
  }
  out << "\n  \"files\": ";
  if (coverage.files.empty()) {
    out << "[]";
  } else {
    out << "[";
    for (size_t i = 0; i < coverage.files.size(); ++i) {
      // The separator goes before each element, so no comma trails the last. The 4 spaces here
      // place the opening brace, and nested indents the object's remaining lines to match.
      out << (i == 0 ? "\n    " : ",\n    ")
          << nested(file_json(coverage.files[i], coverage.contexts), 4);
    }
    out << "\n  ]";
  }
  out << "\n}\n";
}

bool read_source_lines(const std::string& path, std::vector<std::string>* lines) {
  // A folder opens as a stream that reads nothing; it is no source text.
  std::error_code ec;
  // The error_code overload does not throw; if the path cannot be examined it returns false, and
  // the attempt to open the file decides. On either failure *lines is left as it was, since it is
  // cleared only after a successful open.
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  lines->clear();
  for (std::string line; std::getline(in, line);) {
    // The stream is binary, so the carriage return of a CRLF line end is still there on every
    // platform and is removed here. A newline at the end of the file adds no empty last line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
  }
  return true;
}

void annotate_file(const FileCoverage& file, const std::vector<std::string>* source,
                   std::ostream& out, const LinePicker& picked) {
  // Holds pointers into file.branches, grouped by line in the file's order, so that several
  // branches on one line are each printed below it.
  std::map<uint32_t, std::vector<const BranchCoverage*>> branches;
  for (const BranchCoverage& b : file.branches) branches[b.line].push_back(&b);
  auto margin = [](const std::string& text) {
    // Pads to 9 columns on the left and never cuts longer text. The size test keeps the unsigned
    // subtraction from wrapping round.
    return std::string(text.size() < 9 ? 9 - text.size() : 0, ' ') + text;
  };
  auto line_number = [](uint32_t n) {
    std::string text = std::to_string(n);
    return std::string(text.size() < 5 ? 5 - text.size() : 0, ' ') + text;
  };
  // The heading lines carry line number 0, as in gcov's output, which keeps them apart from source
  // lines, numbered from 1.
  out << margin("-") + ":" + line_number(0) + ":Source:" + file.path + "\n";
  out << margin("-") + ":" + line_number(0) + ":Lines:" + std::to_string(file.totals.lines_hit) +
             " of " + std::to_string(file.totals.lines) + " executed, " +
             percent_text(file.totals.lines_hit, file.totals.lines) + "\n";
  if (!file.modes.empty()) {
    out << margin("-") + ":" + line_number(0) + ":Counts:" + counts_note(file) + "\n";
  }
  if (file.totals.arms != 0) {
    out << margin("-") + ":" + line_number(0) +
               ":Branch arms:" + std::to_string(file.totals.arms_hit) + " of " +
               std::to_string(file.totals.arms) + " taken, " +
               percent_text(file.totals.arms_hit, file.totals.arms) + "\n";
  }
  if (!file.excluded_lines.empty()) {
    out << margin("-") + ":" + line_number(0) +
               ":Excluded:" + std::to_string(file.excluded_lines.size()) +
               " lines with code (\"excl\" in the margin), in no figure\n";
  }
  if (!source) out << margin("-") + ":" + line_number(0) + ":Source text not found\n";
  uint32_t last = source ? static_cast<uint32_t>(source->size()) : 0;
  if (!file.lines.empty()) last = std::max(last, file.lines.rbegin()->first);
  if (!file.excluded_lines.empty()) last = std::max(last, *file.excluded_lines.rbegin());
  bool gap = false;
  bool shown_any = false;
  for (uint32_t n = 1; n <= last; ++n) {
    auto it = file.lines.find(n);
    const bool excluded = file.excluded_lines.count(n) != 0;
    // Comes before the picker so that lines passed over for want of source text do not count as a
    // gap.
    if (!source && it == file.lines.end() && !excluded) continue;
    // An empty picker tests false, and then every line is shown.
    if (picked && !picked(n)) {
      gap = true;
      continue;
    }
    // The mark waits until another picked line turns up, so none stands before the first run or
    // after the last. Picking 3, 4 and 9 prints 3, 4, the mark, then 9.
    if (gap && shown_any) out << margin("") + " " + line_number(0).replace(0, 5, "  ...") + "\n";
    gap = false;
    shown_any = true;
    // Exclusion is tested first, so an excluded line shows "excl" even if it also has a count.
    std::string count = excluded                 ? "excl"
                        : it == file.lines.end() ? "-"
                        : it->second == 0        ? "#####"
                                                 : std::to_string(it->second);
    // Line numbers start at 1 and the vector at 0; the bound covers lines past the end of the
    // text.
    const std::string text = source && n <= source->size() ? (*source)[n - 1] : "";
    out << margin(count) + ":" + line_number(n) + ":" + text + "\n";
    // Reached only for a line that was printed, so a branch whose line the picker rejects is left
    // out with it.
    if (auto b = branches.find(n); b != branches.end()) {
      for (const BranchCoverage* branch : b->second) {
        out << margin("") + " " + line_number(n) + "-branch " + branch->kind + ": " +
                   arm_summary(*branch) + "\n";
      }
    }
  }
}

}  // namespace qb::qbr::report
