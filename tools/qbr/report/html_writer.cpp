// The HTML report: an index of source files and programs, and one page per source file.
// Plain HTML and CSS with a few lines of inline script for sorting; nothing is fetched.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>

#include "common_folder.h"
#include "output_file.h"
#include "writers.h"

namespace qb::qbr::report {
namespace {

namespace fs = std::filesystem;

// The class names and ids are shared with the markup below: source_page puts hit, miss, part and
// excl on its rows, and share_cell nests a green span in the red .bar, so the red left showing is
// the uncovered share. The pre-wrap on #tests makes the line ends in the script's text show as
// separate lines.
constexpr const char* kStyle = R"(body{font:14px/1.4 system-ui,sans-serif;margin:1.5em;color:#222}
h1{font-size:1.4em;margin:0 0 .2em}h2{font-size:1.1em;margin:1.4em 0 .4em}
.sub{color:#666;margin:0 0 1em}a{color:#0645ad}
table{border-collapse:collapse}th,td{padding:.2em .6em;text-align:left}table.list{width:100%}
td.path{word-break:break-all}
th{background:#eee;border-bottom:1px solid #bbb}table.sortable th{cursor:pointer}
table.list td{border-bottom:1px solid #eee}td.num{text-align:right;white-space:nowrap}
.bar{display:inline-block;width:80px;height:.8em;background:#e55;vertical-align:middle;margin-right:.4em}
.bar span{display:block;height:100%;background:#4a4}
.totals td{padding-right:1.5em}.never{color:#b00}
table.source{font:13px/1.35 monospace;width:100%}table.source td{padding:0 .5em}
table.source td.ln,table.source td.cnt,table.source td.br{text-align:right;color:#666;white-space:nowrap}
table.source td.src{white-space:pre}
tr.hit td.cnt{background:#cfc}tr.miss td{background:#fdd}tr.miss td.cnt{color:#b00;font-weight:bold}
tr.part td.br{background:#fe9;color:#222}tr.excl td{color:#999;background:#f4f4f4}
tr[data-tests]{cursor:pointer}tr.picked td{outline:1px solid #36c}
#tests{position:fixed;right:1em;top:1em;max-width:40%;background:#fff;border:1px solid #999;
padding:.5em .8em;box-shadow:0 2px 6px rgba(0,0,0,.2);font:13px/1.4 system-ui,sans-serif;white-space:pre-wrap})";

// Clicking a line with contexts shows, in the box, the tests that ran it and its arms.
constexpr const char* kTestsScript =
    R"(var box = document.getElementById('tests');
document.querySelectorAll('tr[data-tests]').forEach(function (row) {
  row.addEventListener('click', function () {
    document.querySelectorAll('tr.picked').forEach(function (r) { r.classList.remove('picked'); });
    row.classList.add('picked');
    var text = 'Line ' + row.id.substring(1) + ' run by: ' + (row.getAttribute('data-tests') || 'no test');
    var arms = row.getAttribute('data-arms');
    if (arms) text += '\n' + arms;
    box.textContent = text;
  });
});
// A link to a line (#L14, or ?line=14 to stay at the top) opens with its tests shown.
var asked = /[?&]line=([0-9]+)/.exec(location.search);
var linked = document.getElementById(asked ? 'L' + asked[1] : location.hash.substring(1));
if (linked && linked.hasAttribute('data-tests')) linked.click();)";

// Sorts on a cell's data-value when it has one, else on its text. The first click on a heading
// sorts upwards because data-order is not set yet, and later clicks alternate. appendChild moves
// the existing rows rather than copying them, so links and attributes survive. The heading's
// position serves as the cell index, so each heading needs exactly one cell below it.
constexpr const char* kSortScript =
    R"(document.querySelectorAll('table.sortable').forEach(function (table) {
  table.querySelectorAll('th').forEach(function (th, column) {
    th.addEventListener('click', function () {
      var up = th.getAttribute('data-order') !== 'up';
      th.setAttribute('data-order', up ? 'up' : 'down');
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      var numeric = th.getAttribute('data-type') === 'num';
      rows.sort(function (a, b) {
        var x = a.cells[column].getAttribute('data-value') || a.cells[column].textContent;
        var y = b.cells[column].getAttribute('data-value') || b.cells[column].textContent;
        var order = numeric ? parseFloat(x) - parseFloat(y) : x.localeCompare(y);
        return up ? order : -order;
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
});)";

// Leaves body open: each caller writes its content and then the closing body and html tags itself.
// The title is escaped here, so callers pass it raw.
std::string head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         xml_escape(title) + "</title>\n<style>\n" + kStyle + "\n</style>\n</head>\n<body>\n";
}

// A cell with a bar, the percentage and the figures; sorted by the percentage.
std::string share_cell(uint64_t hit, uint64_t found) {
  // 101 is above any real percentage, so rows with nothing to cover sort after the fully covered
  // ones instead of mixing with 0% or 100%.
  if (found == 0) return "<td class=\"num\" data-value=\"101\">n/a (0/0)</td>";
  // With 2 of 3 hit, h is 6666: the sort value becomes "66.66", the bar is 66% wide and the text
  // reads "66.6% (2/3)". Sorting on hundredths still separates rows whose shown tenths are equal.
  uint64_t h = hundredths(hit, found);
  char value[16];
  // The remainder is padded to two digits, so 505 gives "5.05" and not "5.5", which would sort as
  // a larger share.
  std::snprintf(value, sizeof value, "%u.%02u", static_cast<unsigned>(h / 100),
                static_cast<unsigned>(h % 100));
  return "<td class=\"num\" data-value=\"" + std::string(value) +
         "\"><span class=\"bar\"><span style=\"width:" + std::to_string(h / 100) +
         "%\"></span></span>" + percent_text(hit, found) + " (" + std::to_string(hit) + "/" +
         std::to_string(found) + ")</td>";
}

// Used by the index and by every source page. The ids stay unique because each page calls this
// once.
std::string totals_table(const Totals& t) {
  // what, id and verb go into the markup unescaped, so they must remain plain literals like those
  // passed below.
  auto row = [](const char* what, const char* id, uint64_t hit, uint64_t found, const char* verb) {
    return std::string("<tr><th>") + what + "</th><td id=\"" + id + "\">" +
           percent_text(hit, found) + "</td><td>" + std::to_string(hit) + " of " +
           std::to_string(found) + " " + verb + "</td></tr>\n";
  };
  return "<table class=\"totals\">\n" +
         row("Lines", "total-lines", t.lines_hit, t.lines, "executed") +
         row("Branch arms", "total-branches", t.arms_hit, t.arms, "taken") +
         row("Paragraphs", "total-paragraphs", t.paragraphs_hit, t.paragraphs, "entered") +
         "</table>\n";
}

// The position in coverage.files leads the name, so copies of one file name in different folders
// get different pages: index 0 with "/src/pay roll.cbl" gives "0001-pay_roll.cbl.html". The result
// holds no character that needs escaping in a link, which write_html relies on.
std::string page_name(size_t index, const std::string& path) {
  std::string base = fs::path(path).filename().string();
  for (char& c : base) {
    // The cast matters for bytes above 127: isalnum is undefined for a negative char.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  }
  char number[16];
  // Four digits is a minimum width, not a limit; the 10000th file simply gets five.
  std::snprintf(number, sizeof number, "%04zu-", index + 1);
  return number + base + ".html";
}

// The folder every source lies in (whole path components), for shorter paths in the
// tables: empty when they share none but the root.
std::string common_root(const Coverage& coverage) {
  // Stays unset when the report has no files, which gives the same empty root as files that share
  // nothing.
  std::optional<fs::path> common;
  for (const FileCoverage& file : coverage.files) narrow_common_folder(&common, file.path);
  const std::string root = common ? common->string() : "";
  return root == "/" ? "" : root;
}

// A path as the tables show it: below the common root, without it.
std::string shown_path(const std::string& path, const std::string& root) {
  // The separator test keeps root "/src/app" from cutting "/src/application/A.cbl", while
  // "/src/app/pay/A.cbl" becomes "pay/A.cbl". The size test comes first so that path[root.size()]
  // exists and something is left to show after the cut.
  if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/') {
    return path;
  }
  return path.substr(root.size() + 1);
}

// The labels of the contexts by their indices, joined.
std::string context_list(const std::vector<uint32_t>* indices,
                         const std::vector<std::string>& labels) {
  // A null or empty list gives an empty string, which callers word as "no test". Indices are used
  // unchecked, so each must lie within labels. The labels come back unescaped and the caller
  // escapes the joined text.
  std::string names;
  if (indices) {
    for (uint32_t i : *indices) names += (names.empty() ? "" : ", ") + labels[i];
  }
  return names;
}

// source is null when the text could not be read; the page then lists just the lines that have a
// count or are excluded. An empty contexts turns off the test attributes, the box and its script
// together.
void source_page(const FileCoverage& file, const std::vector<std::string>* source,
                 const HtmlSettings& settings, const std::vector<std::string>& contexts,
                 const std::string& root, std::ostream& out) {
  out << head(file.path + " - coverage");
  // Pages lie in the files folder, one level below the index, hence the "../". The heading shows
  // the shortened path and keeps the full one as its hover text.
  out << "<h1 title=\"" + xml_escape(file.path) + "\">" + xml_escape(shown_path(file.path, root)) +
             "</h1>\n<p class=\"sub\"><a href=\"../index.html\">" + "Index</a> &middot; " +
             xml_escape(settings.title) + "</p>\n";
  if (!file.programs.empty()) {
    std::string names;
    for (const auto& [module, program] : file.programs) {
      names += (names.empty() ? "" : ", ") + xml_escape(program) + " (" + xml_escape(module) + ")";
    }
    out << "<p class=\"sub\">Code of " + names + "</p>\n";
  }
  if (!file.modes.empty()) {
    out << "<p class=\"sub\" id=\"counts\">Counts: " + xml_escape(counts_note(file)) + "</p>\n";
  }
  out << totals_table(file.totals);
  // Collected first so that the heading and list are left out when every paragraph was entered.
  // The pointers refer into file.paragraphs, which does not change while the page is written.
  std::vector<const ParagraphCoverage*> never;
  for (const ParagraphCoverage& p : file.paragraphs) {
    if (p.count == 0) never.push_back(&p);
  }
  if (!never.empty()) {
    out << "<h2>Paragraphs never entered</h2>\n<ul class=\"never\">\n";
    for (const ParagraphCoverage* p : never) {
      // The "L" and line number must match the row ids written in the source table below.
      out << "<li><a href=\"#L" + std::to_string(p->first_line) + "\">" +
                 xml_escape(p->qualified_name()) + "</a> (line " + std::to_string(p->first_line) +
                 ")</li>\n";
    }
    out << "</ul>\n";
  }
  if (!file.excluded_lines.empty()) {
    out << "<p class=\"sub\" id=\"excluded\">Excluded from coverage: " << file.excluded_lines.size()
        << " lines with code (grey, &ldquo;excl&rdquo;)";
    for (size_t i = 0; i < file.excluded_paragraphs.size(); ++i) {
      out << (i == 0 ? "; paragraphs " : ", ") << xml_escape(file.excluded_paragraphs[i]);
    }
    out << ". They count in no figure.</p>\n";
  }
  if (!source) out << "<p class=\"never\">The source text could not be read; counts only.</p>\n";
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> arms;  // line -> (arms, taken)
  std::map<uint32_t, std::string> arm_notes;
  std::map<uint32_t, std::string> arm_tests;  // with contexts: the tests of each arm
  for (const BranchCoverage& b : file.branches) {
    // Several branches on one line are added together: two IFs of two arms each, one with a single
    // arm taken and one with both, show as 3/4. Their separate summaries are joined in the cell's
    // hover text.
    arms[b.line].first += b.arms.size();
    arms[b.line].second += b.arms_taken();
    std::string& note = arm_notes[b.line];
    note += (note.empty() ? "" : "; ") + b.kind + " " + arm_summary(b);
    if (contexts.empty()) continue;
    std::string& tests = arm_tests[b.line];
    for (size_t i = 0; i < b.arms.size(); ++i) {
      // arm_contexts can be shorter than arms, so an arm without an entry is treated as taken by
      // no test instead of being read past the end.
      const std::string names =
          context_list(i < b.arm_contexts.size() ? &b.arm_contexts[i] : nullptr, contexts);
      tests += (tests.empty() ? "" : "\n") + b.kind + " " + b.arms[i].kind + ": " +
               (names.empty() ? "no test" : names);
    }
  }
  if (!contexts.empty()) {
    out << "<p class=\"sub\" id=\"contexts\">Tests: " << contexts.size()
        << " (click a line, or hover its count, to see which ran it).</p>\n";
  }
  out << "<h2>Source</h2>\n<table class=\"source\">\n<thead><tr><th>Line</th><th>Count</th>"
         "<th>Arms</th><th>Text</th></tr></thead>\n<tbody>\n";
  uint32_t last = source ? static_cast<uint32_t>(source->size()) : 0;
  if (!file.lines.empty()) last = std::max(last, file.lines.rbegin()->first);
  for (uint32_t n = 1; n <= last; ++n) {
    auto it = file.lines.find(n);
    const bool excluded = file.excluded_lines.count(n) != 0;
    // With no text to show, rows without a count or an exclusion would be blank, so they are
    // skipped.
    if (!source && it == file.lines.end() && !excluded) continue;
    auto a = arms.find(n);
    std::string cls;
    std::string count;
    if (it != file.lines.end()) {
      cls = it->second == 0 ? "miss" : "hit";
      count = it->second == 0 ? "#####" : std::to_string(it->second);
    }
    // Comes after the hit or miss choice so that exclusion wins over it.
    if (excluded) {
      cls = "excl";
      count = "excl";
    }
    std::string arm_cell;
    if (a != arms.end()) {
      // "part" is added to the class already chosen, so a line that ran with one of its two arms
      // taken is "hit part": a green count beside a yellow arms cell.
      if (a->second.second < a->second.first) cls += cls.empty() ? "part" : " part";
      arm_cell = "<td class=\"br\" title=\"" + xml_escape(arm_notes[n]) + "\">" +
                 std::to_string(a->second.second) + "/" + std::to_string(a->second.first) + "</td>";
    } else {
      arm_cell = "<td class=\"br\"></td>";
    }
    // Line numbers start at 1 and the vector at 0.
    const std::string text = source && n <= source->size() ? (*source)[n - 1] : "";
    std::string tests_attributes;
    std::string count_title;
    // A counted line that no test ran still gets an empty data-tests attribute. The script selects
    // rows by the attribute's presence, so the row stays clickable and reports "no test".
    if (!contexts.empty() && it != file.lines.end() && !excluded) {
      auto ran = file.line_contexts.find(n);
      const std::string names =
          context_list(ran == file.line_contexts.end() ? nullptr : &ran->second, contexts);
      tests_attributes = " data-tests=\"" + xml_escape(names) + "\"";
      if (auto t = arm_tests.find(n); t != arm_tests.end()) {
        // One arm a line: the line end kept in the attribute as a character reference.
        std::string arms_text = xml_escape(t->second);
        // Runs after the escaping, which would otherwise turn the & of the reference into text.
        // The loop ends because the replacement holds no line end itself.
        for (size_t at; (at = arms_text.find('\n')) != std::string::npos;) {
          arms_text.replace(at, 1, "&#10;");
        }
        tests_attributes += " data-arms=\"" + arms_text + "\"";
      }
      count_title =
          " title=\"" + xml_escape(names.empty() ? "Run by no test" : "Run by: " + names) + "\"";
    }
    out << "<tr id=\"L" + std::to_string(n) + "\"" + (cls.empty() ? "" : " class=\"" + cls + "\"") +
               tests_attributes + "><td class=\"ln\">" + std::to_string(n) +
               "</td><td class=\"cnt\"" + count_title + ">" + count + "</td>" + arm_cell +
               "<td class=\"src\">" + xml_escape(text) + "</td></tr>\n";
  }
  out << "</tbody>\n</table>\n";
  // Both the box and the script come after the table: the script runs as soon as it is parsed and
  // looks up the box and the rows at once.
  if (!contexts.empty()) {
    out << "<div id=\"tests\">Click a line to see the tests that ran it.</div>\n<script>\n"
        << kTestsScript << "\n</script>\n";
  }
  out << "</body>\n</html>\n";
}

// A page written as it is made, replaced as a whole (see OutputFile); empty or what failed.
template <typename Write>
std::string write_page(const fs::path& path, Write&& write) {
  // Whether or not write ran, the text from commit alone decides what the caller is told.
  OutputFile page(path.string(), nullptr);
  if (page.ok()) write(page.stream());
  std::string problem = page.commit();
  return problem.empty() ? "" : path.string() + ": " + problem;
}

}  // namespace

// Returns an empty string on success, else the first problem, which ends the report there; pages
// finished before it are not removed. A source that cannot be read is no failure: its page shows
// counts alone and its path is added to unreadable, which may be null.
std::string write_html(const Coverage& coverage, const std::string& folder,
                       const HtmlSettings& settings, std::vector<std::string>* unreadable) {
  std::error_code ec;
  // A path that does not exist passes this test and is created below; an existing folder is
  // reused.
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
    return folder + ": not a folder (the html format writes a folder of pages)";
  }
  fs::create_directories(fs::path(folder) / "files", ec);
  if (ec) return folder + ": " + ec.message();
  // Opened before any page is written, so a failure to open it ends the report early, but
  // committed last, once every page it links to is in place.
  OutputFile index_file((fs::path(folder) / "index.html").string(), nullptr);
  if (!index_file.ok()) return folder + "/index.html: " + index_file.problem();
  std::ostream& index = index_file.stream();
  index << head("Coverage - " + settings.title);
  index << "<h1>Coverage report</h1>\n<p class=\"sub\">" + xml_escape(settings.title) + "</p>\n";
  // Worked out once over all files and handed to each page, so headings there match the paths in
  // the index.
  const std::string root = common_root(coverage);
  if (!root.empty()) {
    index << "<p class=\"sub\" id=\"root\">Sources under " << xml_escape(root) << "</p>\n";
  }
  if (!coverage.measured) {
    index << "<p class=\"never\" id=\"nothing-measured\">" << xml_escape(NOTHING_MEASURED)
          << ".</p>\n";
  }
  index << totals_table(coverage.totals);
  index << "<h2>Source files</h2>\n<table class=\"sortable list\" id=\"files\">\n<thead><tr>"
           "<th data-type=\"text\">File</th><th data-type=\"num\">Lines</th>"
           "<th data-type=\"num\">Branch arms</th><th data-type=\"num\">Paragraphs</th>"
           "</tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < coverage.files.size(); ++i) {
    const FileCoverage& file = coverage.files[i];
    const std::string name = page_name(i, file.path);
    std::vector<std::string> lines;
    // lines belongs to one turn of the loop, so the text of one source at a time is held in
    // memory.
    const bool readable = read_source_lines(file.path, &lines);
    if (!readable && unreadable) unreadable->push_back(file.path);
    if (std::string problem = write_page(fs::path(folder) / "files" / name,
                                         [&](std::ostream& page) {
                                           source_page(file, readable ? &lines : nullptr, settings,
                                                       coverage.contexts, root, page);
                                         });
        !problem.empty()) {
      return problem;
    }
    const Totals& t = file.totals;
    // name goes into the link unescaped, which page_name's restricted character set allows; the
    // paths do need escaping.
    index << "<tr><td class=\"path\" title=\"" + xml_escape(file.path) + "\"><a href=\"files/" +
                 name + "\">" + xml_escape(shown_path(file.path, root)) + "</a></td>" +
                 share_cell(t.lines_hit, t.lines) + share_cell(t.arms_hit, t.arms) +
                 share_cell(t.paragraphs_hit, t.paragraphs) + "</tr>\n";
  }
  index << "</tbody>\n</table>\n";
  index << "<h2>Programs</h2>\n<table class=\"sortable list\" id=\"programs\">\n<thead><tr>"
           "<th data-type=\"text\">Module</th><th data-type=\"text\">Program</th>"
           "<th data-type=\"num\">Lines</th><th data-type=\"num\">Branch arms</th>"
           "<th data-type=\"num\">Paragraphs</th><th data-type=\"text\">Counts</th></tr></thead>\n"
           "<tbody>\n";
  for (const ProgramCoverage& p : coverage.programs) {
    const Totals& t = p.totals;
    index << "<tr><td>" + xml_escape(p.module) + "</td><td>" + xml_escape(p.program) +
                 (p.ran ? "" : " <span class=\"never\">(never run)</span>") + "</td>" +
                 share_cell(t.lines_hit, t.lines) + share_cell(t.arms_hit, t.arms) +
                 share_cell(t.paragraphs_hit, t.paragraphs) + "<td title=\"" +
                 count_meaning(p.mode) + "\">" + qb::qbmap::marker_mode_name(p.mode) +
                 "</td></tr>\n";
  }
  index << "</tbody>\n</table>\n";
  // What each mode in the Counts column means, for the modes there.
  std::map<qb::qbmap::MarkerMode, bool> modes;
  // The map serves as an ordered set and its bool is not used: two programs in one mode and a
  // third in another give two legend entries.
  for (const ProgramCoverage& p : coverage.programs) modes[p.mode] = true;
  std::string legend;
  for (const auto& [mode, present] : modes) {
    legend += std::string(legend.empty() ? "" : "; ") + qb::qbmap::marker_mode_name(mode) + " = " +
              count_meaning(mode);
  }
  if (!legend.empty())
    index << "<p class=\"sub\" id=\"counts\">Counts column: " + legend + ".</p>\n";
  // This section and the next appear only when they have rows. Their tables lack the sortable
  // class, so the script leaves them in the order given.
  if (!coverage.changed_sources.empty()) {
    index << "<h2>Sources changed since compiled</h2>\n<p class=\"sub\">Their counts would "
             "land on the wrong lines, so none is shown or counted: recompile and rerun the "
             "tests.</p>\n<table class=\"list\" id=\"changed\">\n<thead><tr><th>Source</th>"
             "<th>Module</th><th>Why</th></tr></thead>\n<tbody>\n";
    for (const ChangedSource& c : coverage.changed_sources) {
      index << "<tr><td>" << xml_escape(c.path) << "</td><td>" << xml_escape(c.module)
            << "</td><td>" << xml_escape(c.why) << "</td></tr>\n";
    }
    index << "</tbody>\n</table>\n";
  }
  if (!coverage.notes.empty()) {
    index << "<h2>Modules not counted as recorded</h2>\n<table class=\"list\" id=\"not-counted\">\n"
             "<thead><tr><th>Module</th><th>Status</th><th>Why</th></tr></thead>\n<tbody>\n";
    for (const ModuleNote& n : coverage.notes) {
      index << "<tr><td>" << xml_escape(n.module) << "</td><td>"
            << (n.counted_as_never_run ? "counted as never run" : "left out") << "</td><td>"
            << xml_escape(n.why) << "</td></tr>\n";
    }
    index << "</tbody>\n</table>\n";
  }
  // Placed after all tables because the script attaches its click handlers as soon as it is
  // parsed.
  index << "<script>\n" + std::string(kSortScript) + "\n</script>\n</body>\n</html>\n";
  std::string problem = index_file.commit();
  return problem.empty() ? "" : folder + "/index.html: " + problem;
}

}  // namespace qb::qbr::report
