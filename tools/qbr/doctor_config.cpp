// qbr doctor, the configuration: the variable QUILBRANE, the ini file and its section,
// each line of the section as the recorder's reader takes it, and the settings a run gets.
// The verdicts come from the reader's own code: the ini reader delivers the section's
// lines, apply_line judges each one, and a whole run of gntcfg gives the settings.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "config/apply_line.h"
#include "config/config_record.h"
#include "config/gntcfg.h"
#include "config/ini_request.h"
#include "config/line_scanner.h"
#include "doctor.h"
#include "ini/qzini.h"
#include "platform.h"
#include "runtime/services.h"

namespace qb::qbr::doctor {
namespace {

namespace cfg = qb::config;

// The words judge_line accepts before a key=value or misspelt line is explained. Their order
// matters only to nearest_key, where the earlier of two equally near keys wins.
constexpr const char* KEYS[] = {"RESULT",    "LOGNAME",      "ECHOLOG",        "DEBUG",
                                "TIMESTAMP", "COMMIT-TRACE", "STOREDPROCEDURE"};
// judge_line treats the lines of these keys alike. Each needs its own case in yes_no_field, apart
// from STOREDPROCEDURE, which is what that function falls back to.
constexpr const char* YES_NO_KEYS[] = {"ECHOLOG", "DEBUG", "TIMESTAMP", "COMMIT-TRACE",
                                       "STOREDPROCEDURE"};

// Anything unmatched gets the STOREDPROCEDURE flag, so callers must pass a word from YES_NO_KEYS.
// A key added there but not here would be reported with the wrong flag.
size_t yes_no_field(std::string_view key) {
  if (key == "ECHOLOG") return cfg::CFG_ECHOLOG;
  if (key == "DEBUG") return cfg::CFG_DEBUG;
  if (key == "TIMESTAMP") return cfg::CFG_TIMESTAMP;
  if (key == "COMMIT-TRACE") return cfg::CFG_COMMIT_TRACE;
  return cfg::CFG_STORED_PROCEDURE;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Drops blanks and tabs at both ends and a carriage return at the right end; blanks inside the
// text stay. Blank text gives an empty string.
std::string trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Levenshtein distance in a single row: after pass i, row[j] is the distance between the first i
// characters of a and the first j of b. Case counts, so callers pass upper-case text. "DEBG" to
// "DEBUG" is 1; two swapped letters, as in "RESLUT", cost 2.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous pass's value for column j - 1, which the row itself has already
    // overwritten; above saves column j for the next step.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known key nearest to word, when it is near enough to be a slip.
std::optional<std::string> nearest_key(const std::string& word) {
  std::optional<std::string> best;
  size_t best_distance = 0;
  for (const char* key : KEYS) {
    size_t d = edit_distance(word, key);
    if (!best || d < best_distance) {
      best = key;
      best_distance = d;
    }
  }
  // The allowance grows with the key: 2 edits for RESULT or DEBUG, 3 for TIMESTAMP, 5 for
  // STOREDPROCEDURE. Beyond it, judge_line lists the keys instead of suggesting one.
  if (best && best_distance <= std::max<size_t>(2, best->size() / 3)) return best;
  return std::nullopt;
}

std::string on_off(uint8_t flag) { return flag ? "ON" : "OFF"; }

std::string name_text(const cfg::ConfigRecord& record, Field field) {
  return trimmed(load_text(record, field));
}

// The process's run-time services, changed for the reader's runs and put back after: the
// console is captured, and no folder is created (a run creates the results and log folders
// when it starts; the doctor only looks).
class ReaderSandbox {
 public:
  // saved_ takes its copy before anything is replaced, as the destructor restores from it. The
  // display function holds this object's address, which is why copying the class is deleted.
  ReaderSandbox() : saved_(rt::services()) {
    rt::services().display = [this](std::string_view line) { shown.emplace_back(line); };
    auto outer = saved_.file_fault;
    // Only folder creation is refused. Other operations go to the handler that was in place
    // before, if there was one, so faults it reports still reach the reader.
    rt::services().file_fault = [outer](rt::FileOperation operation, std::string_view name) {
      if (operation == rt::FileOperation::create_dir) return rt::ACCESS_DENIED;
      return outer ? outer(operation, name) : rt::OK;
    };
    rt::define_program(cfg::program_definition());
    rt::define_program(ini::program_definition());
  }
  // Runs on each return from check_configuration once the sandbox exists. The programs are
  // cancelled while the replaced services are still in place; the saved ones come back last.
  ~ReaderSandbox() {
    rt::cancel_program(cfg::INI_READER_PROGRAM);
    rt::cancel_program("gntcfg");
    rt::services() = saved_;
  }
  ReaderSandbox(const ReaderSandbox&) = delete;
  ReaderSandbox& operator=(const ReaderSandbox&) = delete;

  // Lines the reader programs display, in order. judge_line compares the size before and after a
  // call to learn whether a line drew a message.
  std::vector<std::string> shown;

 private:
  rt::ReplaceableServices saved_;
};

// The lines of the section [QUILBRANE] as the ini reader delivers them to the
// configuration reader, each marked as the reader marks it.
struct SectionRead {
  // Kept apart from an empty lines: a file that cannot be opened ends the check, while an open
  // file without section lines leads to a search for misspelt headings.
  bool opened = false;
  std::vector<cfg::LineBuffer> lines;
};

// Drives the ini reader through one request block: open, first section line, next lines until a
// call fails or the status is not zero, then close. The function and text length are set again
// before each call. If the open fails, nothing is closed.
SectionRead read_section(const std::string& ini_value) {
  SectionRead read;
  cfg::IniRequest request{};
  std::array<char, cfg::INI_TAG_WIDTH> tag;
  tag.fill(' ');
  std::memcpy(tag.data(), cfg::CONFIG_SECTION.data(), cfg::CONFIG_SECTION.size());
  // The file name as the reader passes it: the value in quotation marks, 265 columns.
  std::array<char, cfg::INI_FILE_NAME_WIDTH> file_name;
  file_name.fill(' ');
  file_name[0] = '"';
  // One column is kept for the opening quotation mark, and the closing one is written only if a
  // column is left. "a.ini" puts marks at indexes 0 and 6; with 265 columns, a value of 263
  // characters still gets its closing mark and one of 264 does not. Without these limits the
  // writes would run past the array.
  size_t n = std::min(cfg::last_significant_column({ini_value.data(), ini_value.size()}),
                      cfg::INI_FILE_NAME_WIDTH - 1);
  std::memcpy(file_name.data() + 1, ini_value.data(), n);
  if (1 + n < cfg::INI_FILE_NAME_WIDTH) file_name[1 + n] = '"';

  // True says only that the call itself went through. The ini reader's own result is in the
  // request block, so callers check status() as well.
  auto call = [&](char* item) {
    void* parameters[] = {request.data(), tag.data(), item};
    return rt::call_program(cfg::INI_READER_PROGRAM, parameters) == rt::OK;
  };
  auto status = [&] { return load_native16(request, cfg::INI_STATUS); };
  store_native16(request, cfg::INI_REQUEST_LENGTH, cfg::INI_REQUEST_SIZE);
  store_native16(request, cfg::INI_FUNCTION, cfg::INI_OPEN_FOR_READING);
  request[cfg::INI_FILE_NUMBER] = 1;
  store_native16(request, cfg::INI_TEXT_LENGTH, cfg::INI_FILE_NAME_WIDTH);
  if (!call(file_name.data()) || status() != 0) return read;
  read.opened = true;
  cfg::LineBuffer line;
  uint16_t function = cfg::INI_FIRST_SECTION_LINE;
  for (;;) {
    store_native16(request, cfg::INI_FUNCTION, function);
    store_native16(request, cfg::INI_TEXT_LENGTH, cfg::LINE_BUFFER_WIDTH);
    store_native16(request, cfg::INI_TAG_LENGTH, cfg::CONFIG_SECTION.size());
    // Blanked each time so that nothing of the previous line can remain behind a shorter one.
    line.fill(' ');
    if (!call(line.data()) || status() != 0) break;
    cfg::mark_line_end(line);
    read.lines.push_back(line);
    function = cfg::INI_NEXT_SECTION_LINE;
  }
  store_native16(request, cfg::INI_FUNCTION, cfg::INI_CLOSE);
  store_native16(request, cfg::INI_TEXT_LENGTH, cfg::LINE_BUFFER_WIDTH);
  line.fill(' ');
  call(line.data());
  return read;
}

// A section heading of the file as written: its line and the name between the brackets.
struct Heading {
  // Counted from 1, so that 0 can mean no heading in check_configuration.
  size_t line;
  std::string name;
};

// Element i is line i + 1 of the file; empty lines are kept so the numbers stay true. The file is
// read as binary, so the carriage return of a CR LF ending is removed by hand. A file that does
// not open gives no lines.
std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The name runs to the first closing bracket and keeps its blanks: "[ QUILBRANE ]" gives "
// QUILBRANE ", which near_miss needs to see. Text after the bracket is ignored, and a line without
// one is no heading.
std::vector<Heading> headings_of(const std::vector<std::string>& lines) {
  std::vector<Heading> headings;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text = trimmed(lines[i]);
    size_t close = text.find(']');
    if (text.empty() || text[0] != '[' || close == std::string::npos) continue;
    headings.push_back({i + 1, text.substr(1, close - 1)});
  }
  return headings;
}

// Why a heading that is not the section could have been meant as it; empty when it looks
// like another section altogether.
std::string near_miss(const std::string& name) {
  std::string wanted(cfg::CONFIG_SECTION);
  // An exact match in any case is not a miss, so it gives no reason. It must be ruled out first,
  // as the tests below would accept it too.
  if (upper(name) == wanted) return {};
  if (upper(trimmed(name)) == wanted) {
    return "the blanks inside the brackets make it another section";
  }
  if (edit_distance(upper(trimmed(name)), wanted) <= 2) return "it is spelt differently";
  return {};
}

// The line of the file, at or after from, that holds text; 0 when none does.
size_t find_line(const std::vector<std::string>& lines, size_t from, std::string_view text) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (trimmed(lines[i]) == trimmed(text)) return i + 1;
  }
  return 0;
}

// Judges one section line: applies it to record (as the reader does) and says what it did.
void judge_line(const cfg::LineBuffer& line, size_t line_number, cfg::ConfigRecord& record,
                ReaderSandbox& sandbox, Settings& settings, Report& report) {
  cfg::LineScanner probe;
  probe.line = line;
  std::string text(probe.line_text());
  std::string where =
      (line_number ? "line " + std::to_string(line_number) : std::string("a line")) + " \"" + text +
      "\": ";
  probe.scan_position = 1;
  probe.next_keyword();
  std::string key(probe.token_text());
  // A line without a keyword gives no finding and is not applied to record.
  if (key.empty()) return;

  cfg::LineScanner scanner;
  scanner.line = line;
  size_t shown_before = sandbox.shown.size();
  // Kept because a refused yes/no line is reported with the value the setting had before it.
  cfg::ConfigRecord before = record;
  cfg::apply_line(scanner, record);
  // apply_line's verdict is read from its messages: a new captured line means it complained. The
  // yes/no keys below rely on this.
  bool reported = sandbox.shown.size() > shown_before;

  if (key == "RESULT") {
    cfg::LineScanner words;
    words.line = line;
    words.next_keyword();
    words.next_result_word();
    std::string value(words.token_text());
    words.next_keyword();
    std::string second(words.token_text());
    // Looked for in the line as written, because the settled name already has the process
    // identifier in place of <PID>.
    if (upper(value).find("<PID>") != std::string::npos) settings.pid_in_names = true;
    if (value.empty()) {
      report.problem(where + "RESULT without a file name: the results name is blank");
      return;
    }
    std::string stored = name_text(record, cfg::CFG_RESULT);
    std::string accumulate = record[cfg::CFG_ACCUMULATE] ? "ACCUMULATE on" : "ACCUMULATE off";
    if (!second.empty() && second != "ACCUMULATE") {
      report.problem(where + "the word " + second +
                     " after the name is not ACCUMULATE, so ACCUMULATE is off: every run "
                     "writes the file anew");
      return;
    }
    report.ok(where + "results file " + stored + ", " + accumulate);
    return;
  }
  if (key == "LOGNAME") {
    cfg::LineScanner words;
    words.line = line;
    words.next_keyword();
    words.next_word();
    if (upper(std::string(words.token_text())).find("<PID>") != std::string::npos) {
      settings.pid_in_names = true;
    }
    report.ok(where + "log file " + name_text(record, cfg::CFG_LOG_NAME) +
              (words.token_length == 0 ? " (the default name)" : ""));
    return;
  }
  for (const char* yes_no : YES_NO_KEYS) {
    if (key != yes_no) continue;
    size_t field = yes_no_field(key);
    if (reported) {
      cfg::LineScanner words;
      // The line is scanned again from its start: the first call passes the key, the second leaves
      // the refused word as the token, or an empty one if nothing follows.
      words.line = line;
      words.next_keyword();
      words.next_keyword();
      std::string word(words.token_text());
      report.problem(where + (word.empty() ? std::string("no word") : word) + " after " + key +
                     " is not YES, ON, NO or OFF: the line is ignored, " + key + " stays " +
                     on_off(before[field]));
    } else {
      report.ok(where + key + " " + on_off(record[field]));
    }
    return;
  }
  // Tested before nearest_key, which would measure the whole word: "DEBUG=1" is 2 edits from DEBUG
  // and would only be called a misspelling. For "ECHOLOG=OFF" the advice is to write "ECHOLOG
  // OFF".
  size_t equals = key.find('=');
  if (equals != std::string::npos) {
    std::string left = key.substr(0, equals);
    bool known = std::find(std::begin(KEYS), std::end(KEYS), left) != std::end(KEYS);
    report.problem(where + "key=value is not read: the line is ignored" +
                   (known ? "; write \"" + left + " " + text.substr(text.find('=') + 1) +
                                "\", the key and its words separated by blanks"
                          : std::string("; a key and its words are separated by blanks")));
    return;
  }
  std::optional<std::string> near = nearest_key(key);
  report.problem(where + key + " is not a key: the line is ignored" +
                 (near ? " (did you mean " + *near + "?)"
                       : " (the keys are RESULT, LOGNAME, ECHOLOG, DEBUG, TIMESTAMP, "
                         "COMMIT-TRACE and STOREDPROCEDURE)"));
}

// Copies the record left by the full reader run into s. numbered and pid_in_names are not taken
// from it; they must be set beforehand from the section's lines, since the texts below depend on
// them.
void report_settings(const cfg::ConfigRecord& r, Settings& s, Report& report) {
  s.disabled = r[cfg::CFG_DISABLED] != 0;
  s.result = name_text(r, cfg::CFG_RESULT);
  s.accumulate = r[cfg::CFG_ACCUMULATE] != 0;
  s.log_file = r[cfg::CFG_LOG_FILE] != 0;
  s.log_name = name_text(r, cfg::CFG_LOG_NAME);
  s.echolog = r[cfg::CFG_ECHOLOG] != 0;
  s.debug = r[cfg::CFG_DEBUG] != 0;
  s.timestamp = r[cfg::CFG_TIMESTAMP] != 0;
  s.commit_trace = r[cfg::CFG_COMMIT_TRACE] != 0;
  s.stored_procedure = r[cfg::CFG_STORED_PROCEDURE] != 0;
  // Returns before the settings are listed, since no run would use them.
  if (s.disabled) {
    report.problem("every run number of the RESULT name " + s.result +
                   " is in use: a run records nothing");
    return;
  }
  std::string results = "RESULT " + s.result + ", ACCUMULATE " + on_off(s.accumulate);
  if (s.numbered) results += " (the run number of the next run; each run takes the next free one)";
  report.add(Verdict::setting, results);
  report.add(Verdict::setting, s.log_file ? "LOGNAME " + s.log_name : "LOGNAME off (no log file)");
  report.add(Verdict::setting, "ECHOLOG " + on_off(s.echolog) + ", DEBUG " + on_off(s.debug) +
                                   ", TIMESTAMP " + on_off(s.timestamp) + ", COMMIT-TRACE " +
                                   on_off(s.commit_trace) + ", STOREDPROCEDURE " +
                                   on_off(s.stored_procedure));
  if (!s.timestamp) {
    report.warning(
        "TIMESTAMP OFF: entries are recorded without their compile time stamp, so qbr report "
        "and qbr annotate can match none of them with its block map: no source-level report "
        "is possible (the block figures of qbr summary and show are)");
  }
  if (s.pid_in_names) {
    report.note(
        "<PID> stands for each run's process identifier; the names above show this "
        "process's (" +
        std::to_string(rt::services().process_id()) + ")");
  }
}

}  // namespace

Settings check_configuration(Report& report) {
  // The defaults say not configured and disabled, so each early return below describes a run that
  // records nothing.
  Settings settings;
  const char* variable = std::getenv("QUILBRANE");
  if (variable == nullptr) {
    report.problem(
        "QUILBRANE is not set: the recorder records nothing and the application "
        "runs as without it");
    return settings;
  }
  // The name as the reader takes it: blanks after the last character do not count.
  std::string ini = variable;
  ini.resize(cfg::last_significant_column({ini.data(), ini.size()}));
  // Also catches a value of tabs alone, which is not empty but names no file.
  if (trimmed(ini).empty()) {
    report.problem("QUILBRANE is set but empty: no ini file can be opened, nothing is recorded");
    return settings;
  }
  std::string why = platform::access_problem(ini, platform::READ);
  if (why.empty() && platform::file_kind(ini) == platform::FileKind::directory) {
    why = "it is a directory";
  }
  if (!why.empty()) {
    report.problem("QUILBRANE names " + ini + ", which cannot be read (" + why +
                   "): the recorder shows \"Cannot open the ini file\" and records nothing");
    return settings;
  }
  report.ok("QUILBRANE names " + ini + ", which can be read");

  // Must exist before the first call of a reader program, so that messages are captured and no
  // folder is created.
  ReaderSandbox sandbox;
  SectionRead section = read_section(ini);
  // The file is also read as plain text, because the ini reader delivers the section's lines
  // without their line numbers or the heading as written.
  std::vector<std::string> lines = file_lines(ini);
  std::vector<Heading> headings = headings_of(lines);
  size_t heading_line = 0;
  std::string heading_name;
  for (const Heading& h : headings) {
    if (upper(h.name) == cfg::CONFIG_SECTION) {
      heading_line = h.line;
      heading_name = h.name;
      break;
    }
  }
  if (!section.opened) {
    report.problem("the ini reader cannot open " + ini + ": nothing is recorded");
    return settings;
  }
  if (section.lines.empty()) {
    bool near = false;
    for (const Heading& h : headings) {
      std::string why = near_miss(h.name);
      if (why.empty()) continue;
      near = true;
      report.problem("line " + std::to_string(h.line) + " \"[" + h.name + "]\" is not [" +
                     std::string(cfg::CONFIG_SECTION) + "]: " + why);
    }
    // A heading without lines is harmless and gets a note; a file without the section is a
    // problem, even though the defaults apply in both cases.
    if (heading_line != 0) {
      report.note("section [" + std::string(cfg::CONFIG_SECTION) + "] at line " +
                  std::to_string(heading_line) + " holds no settings: the defaults apply");
    } else {
      report.problem("no section [" + std::string(cfg::CONFIG_SECTION) + "] in " + ini +
                     (near ? "" : " (sections and keys match in any case)") +
                     ": nothing is read from the file, the defaults apply");
    }
  } else {
    report.ok("section [" + std::string(cfg::CONFIG_SECTION) + "] found" +
              (heading_line ? " at line " + std::to_string(heading_line) : std::string()) +
              (heading_name != cfg::CONFIG_SECTION && !heading_name.empty()
                   ? " (written [" + heading_name + "]; the name matches in any case)"
                   : std::string()) +
              ", " + std::to_string(section.lines.size()) + " line" +
              (section.lines.size() == 1 ? "" : "s") + " read");
  }

  // Only the first section of the name is read: a later one, often added to the end of
  // the file by someone who did not see the first, is ignored with all its lines.
  for (const Heading& h : headings) {
    if (h.line == heading_line || upper(h.name) != cfg::CONFIG_SECTION) continue;
    report.problem("line " + std::to_string(h.line) + " \"[" + h.name + "]\": a second section [" +
                   std::string(cfg::CONFIG_SECTION) + "]; the reader reads only the first (line " +
                   std::to_string(heading_line) + "), so the lines under this one are ignored");
  }

  // Each line as the reader applies it, in order, onto the initial settings.
  cfg::ConfigRecord record = cfg::initial_config_record();
  // As an index, the heading's line number points at the line below it. Moving on with each match
  // gives two identical lines their own numbers; a line not found leaves the cursor where it is
  // and is reported as "a line".
  size_t cursor = heading_line;
  for (const cfg::LineBuffer& line : section.lines) {
    cfg::LineScanner probe;
    probe.line = line;
    size_t number = find_line(lines, cursor, probe.line_text());
    if (number != 0) cursor = number;
    judge_line(line, number, record, sandbox, settings, report);
  }
  // Taken from the record built line by line, where the name can still hold its question marks;
  // the full run below puts the run number in their place.
  settings.numbered = record[cfg::CFG_ACCUMULATE] == 0 &&
                      name_text(record, cfg::CFG_RESULT).find('?') != std::string::npos;

  // The settings a run starts with: the reader itself, over the same file.
  cfg::ConfigRecord run = cfg::initial_config_record();
  void* parameters[] = {run.data()};
  // Cancelled first so that the reader starts in its initial state, as it does in a new run.
  rt::cancel_program("gntcfg");
  if (rt::call_program("gntcfg", parameters) != rt::OK) {
    report.problem("the configuration reader cannot be run");
    return settings;
  }
  // Says only that the reader ran; report_settings may still find the run disabled.
  settings.configured = true;
  report_settings(run, settings, report);
  return settings;
}

}  // namespace qb::qbr::doctor
