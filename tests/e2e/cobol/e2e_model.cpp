// The expected outcome of known runs: the test driver's programs, results-file bytes,
// summary lines and trace stream, written from the file formats, not from the library.
#include "e2e_model.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qb::e2e {

namespace {

// Results header and entry layout (binary big-endian unless noted).
constexpr size_t HEADER_SIZE = 22;
// The header begins with 6 characters of date and 8 of time, so this field starts at 14. It takes
// 4 bytes, and the two fields after it take 2 each, which ends the header at 22.
constexpr size_t H_END_OFFSET = 14;
constexpr size_t H_RUN_COUNT = 18;
constexpr size_t H_VERSION = 20;
// The fixed part of an entry, 50 bytes of fields plus 265 of file name; the coverage data follows
// directly.
constexpr size_t RECORD_SIZE = 315;
constexpr size_t E_LINK = 0;
constexpr size_t E_ALLOC_SIZE = 4;
constexpr size_t E_BUFFER_SIZE = 8;
constexpr size_t E_ITEM_COUNT = 12;
constexpr size_t E_ITEMS_EXECUTED = 16;
constexpr size_t E_CALL_COUNT = 20;  // little-endian
constexpr size_t E_MODE = 25;
constexpr size_t E_NAME_START = 26;
constexpr size_t E_NAME_LENGTH = 28;
constexpr size_t E_FILE_NAME_LENGTH = 30;
constexpr size_t E_TIMESTAMP = 32;
constexpr size_t E_FILE_NAME = 50;
constexpr size_t FILE_NAME_WIDTH = 265;
// The largest value a 3-byte cell can hold, 2^24 - 1. Counters stop here instead of wrapping to 0,
// which would make an executed block look unexecuted.
constexpr uint32_t COUNT_LIMIT = 16777215;

// Writes the most significant byte first: 327 in width 4 becomes 00 00 01 47. Bytes of value
// beyond width are dropped, and b must already be long enough.
void put_be(std::vector<uint8_t>& b, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i)
    b[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}
void put_le32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get_be(const std::vector<uint8_t>& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | b[at + i];
  return v;
}
void put_chars(std::vector<uint8_t>& b, size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Cells are numbered from 0 here, so cell 2 is bytes 6 to 8; blocks are numbered from 1 and
// converted by the callers.
uint32_t cell(const std::vector<uint8_t>& data, uint32_t i) { return get_be(data, 3 * i, 3); }
void set_cell(std::vector<uint8_t>& data, uint32_t i, uint32_t v) { put_be(data, 3 * i, v, 3); }

// Mode 1 keeps one bit per item, the others a 3-byte cell: 10 items need 10 / 8 + 2 = 3 bytes in
// mode 1, while 4 items need 12 bytes in mode 2.
uint32_t buffer_size(uint8_t mode, uint32_t items) {
  return (mode & 3) == 1 ? items / 8 + 2 : 3 * items;
}

ProgramRun make_program(const std::string& file, uint8_t mode, uint32_t items,
                        const std::string& stamp) {
  ProgramRun p;
  p.file_name = file;
  p.mode = mode;
  p.items = items;
  p.stamp = stamp;
  p.data.assign(buffer_size(mode, items), 0);
  return p;
}

// Accumulates a stored entry into this run's program, as the results file keeps it.
void merge(ProgramRun& now, const ProgramRun& stored) {
  switch (now.mode & 3) {
    case 1:
      // A block counts as executed if either run reached it. The stored data must be at least as
      // long as this run's.
      for (size_t i = 0; i < now.data.size(); ++i) now.data[i] |= stored.data[i];
      break;
    case 2:
      for (uint32_t i = 0; i < now.items; ++i) {
        // Two cells add up to less than 2^25, so the sum cannot overflow before it is capped.
        set_cell(now.data, i, std::min(COUNT_LIMIT, cell(now.data, i) + cell(stored.data, i)));
      }
      break;
    default:
      break;  // modes 0 and 3 keep this run's data only
  }
  now.calls += stored.calls;
}

// One 80-column report line, addressed by columns counted from 1. Nothing is clipped, so callers
// must keep each text inside the 80 columns.
class Line {
 public:
  Line() : text_(80, ' ') {}
  void put(size_t column, std::string_view s) {
    std::copy(s.begin(), s.end(), text_.begin() + static_cast<std::ptrdiff_t>(column - 1));
  }
  // Right-aligns the number so that it ends in last_column: count(24, 10) writes three blanks and
  // "10" in columns 20 to 24. The number must not have more digits than width.
  void count(size_t last_column, uint64_t v, size_t width = 5) {
    std::string s = std::to_string(v);
    put(last_column - width + 1, std::string(width - s.size(), ' ') + s);
  }
  // Cuts off rather than rounds: 2 of 3 gives 6666 hundredths, shown as " 66.6". The text is five
  // characters wide up to 100.0 and ends just before the percent sign. Zero items show 0.0.
  void percent(size_t percent_column, uint64_t executed, uint64_t items) {
    uint64_t hundredths = executed * 10000 / (items == 0 ? 1 : items);
    char s[8];
    std::snprintf(s, sizeof s, "%3u.%u", static_cast<unsigned>(hundredths / 100),
                  static_cast<unsigned>(hundredths % 100 / 10));
    put(percent_column - 5, s);
    put(percent_column, "%");
  }
  // Drops trailing blanks. On a blank line the search gives npos, and adding 1 wraps to 0, so the
  // result is empty.
  std::string text() const { return text_.substr(0, text_.find_last_not_of(' ') + 1); }
  std::string& raw() { return text_; }

 private:
  std::string text_;
};

}  // namespace

// Without a slash, npos + 1 is 0 and the whole string is the name.
std::string ProgramRun::name() const { return file_name.substr(file_name.rfind('/') + 1); }

// Counts distinct blocks, not executions: set bits in mode 1, nonzero cells otherwise. A block run
// five times adds 1.
uint32_t ProgramRun::executed() const {
  uint32_t n = 0;
  if ((mode & 3) == 1) {
    for (uint8_t b : data) n += static_cast<uint32_t>(std::popcount(b));
  } else {
    for (uint32_t i = 0; i < items; ++i) n += cell(data, i) != 0;
  }
  return n;
}

void ProgramRun::count(uint32_t block) {
  set_cell(data, block - 1, std::min(COUNT_LIMIT, cell(data, block - 1) + 1));
}

// The first block is the highest bit of the first byte: block 10 goes to byte 1 as 0x80 >> 1 =
// 0x40. Marking again changes nothing.
void ProgramRun::mark(uint32_t block) {
  data[(block - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((block - 1) % 8));
}

ProgramRun* DriverRun::find(std::string_view name) {
  for (auto& p : programs) {
    if (p.name() == name) return &p;
  }
  return nullptr;
}

// Reads operations as pairs of a letter and a digit. For "g0a1b2" the driver counts block 1 once,
// block 2 three times and block 4 once; E2CNT.so counts blocks 1 and 2, and E2BITS.so marks blocks
// 1 and 3.
DriverRun simulate_driver(const std::string& bin_dir, const std::string& operations) {
  DriverRun run;
  // Entering a program registers it on its first entry and counts every entry.
  auto enter = [&](const std::string& file, uint8_t mode, uint32_t items,
                   const std::string& stamp) -> ProgramRun& {
    ProgramRun* p = run.find(file);
    if (p == nullptr) {
      run.programs.push_back(make_program(bin_dir + "/" + file, mode, items, stamp));
      p = &run.programs.back();
    }
    ++p->calls;
    return *p;
  };
  enter("e2drive", 2, 4, "20260101000001").count(1);
  for (size_t at = 0; at + 1 < operations.size(); at += 2) {
    char op = operations[at];
    uint32_t n = static_cast<uint32_t>(operations[at + 1] - '0');
    // Looked up again for each operation, because entering a new program may grow the vector and
    // invalidate earlier references.
    run.find("e2drive")->count(2);
    switch (op) {
      case 'a': {
        ProgramRun& p = enter("E2CNT.so", 2, 4, "20260101000002");
        p.count(1);
        if (n == 1 || n == 3) p.count(2);
        if (n == 2 || n == 3) p.count(3);
        break;
      }
      case 'b': {
        ProgramRun& p = enter("E2BITS.so", 1, 10, "20260101000003");
        p.mark(1);
        // Digits 1 to 9 mark blocks 2 to 10; 0 marks only the first block.
        if (n >= 1 && n <= 9) p.mark(n + 1);
        break;
      }
      case 't': {
        ProgramRun& p = enter("E2TRACE.so", 3, 3, "20260101000004");
        p.count(1);
        // For "t2" the trace is 1002, 201, 202, 999: one value on entry, one per loop pass and one
        // at the end.
        run.trace_values.push_back(static_cast<uint16_t>(1000 + n));
        for (uint32_t i = 1; i <= n; ++i) {
          p.count(2);
          run.trace_values.push_back(static_cast<uint16_t>(n * 100 + i));
        }
        p.count(3);
        run.trace_values.push_back(999);
        break;
      }
      // These operations enter none of the modelled programs; they show only in the driver's block
      // 2, counted above.
      case 'c':
      case 'd':
      case 'g':
        break;
      default:
        throw std::invalid_argument("operation the model does not know");
    }
  }
  run.find("e2drive")->count(4);
  return run;
}

// Applies one end of run to the stored entries and returns the summary rows in the same order as
// the entries. Stored entries come first, with or without a run; programs new to the file follow.
std::vector<SummaryRow> ResultsModel::end_run(const std::vector<ProgramRun>& programs,
                                              bool timestamp) {
  std::vector<ProgramRun> run = programs;
  if (!timestamp) {
    // With blank stamps, entries are matched by name alone, and a stored entry with a real stamp
    // is then reported as a date mismatch.
    for (ProgramRun& p : run) p.stamp = std::string(14, ' ');
  }
  std::vector<SummaryRow> rows;
  std::vector<bool> merged(run.size(), false);
  if (!accumulate_) {
    // Without accumulation each run starts from an empty file, so the run count is always 1
    // afterwards.
    entries_.clear();
    runs_ = 0;
  }
  ++runs_;
  for (ProgramRun& stored : entries_) {
    SummaryRow row{stored.name(), stored.items};
    for (size_t i = 0; i < run.size(); ++i) {
      if (run[i].name() == stored.name() && (!timestamp || run[i].stamp == stored.stamp)) {
        ProgramRun now = run[i];
        row.ran = true;
        // The run's own figures must be taken before merge adds the stored ones to the same
        // object.
        row.run_calls = now.calls;
        row.run_executed = now.executed();
        row.date_mismatch = now.stamp != stored.stamp;
        merge(now, stored);
        // The entry keeps its place in the file but takes this run's file name, stamp and merged
        // data.
        stored = now;
        merged[i] = true;
        break;
      }
    }
    row.cumulative_calls = stored.calls;
    row.cumulative_executed = stored.executed();
    rows.push_back(row);
  }
  // New programs are appended last-entered first: a run that enters e2drive, E2CNT.so and
  // E2BITS.so stores them in the reverse order.
  for (size_t i = run.size(); i-- > 0;) {
    if (merged[i]) continue;
    const ProgramRun& p = run[i];
    // A new entry has no history, so its cumulative figures equal those of the run.
    rows.push_back({p.name(), p.items, true, p.calls, p.executed(), p.calls, p.executed()});
    entries_.push_back(p);
  }
  return rows;
}

std::vector<uint8_t> ResultsModel::bytes(std::string_view date, std::string_view time) const {
  std::vector<uint8_t> file(HEADER_SIZE, 0);
  put_chars(file, 0, date);
  put_chars(file, 6, time);
  for (const ProgramRun& p : entries_) {
    std::vector<uint8_t> e(RECORD_SIZE, 0);
    size_t slash = p.file_name.rfind('/');
    put_be(e, E_LINK, 0, 4);
    // Covers the fixed part and the data, 315 + 12 = 327 for four counters. compare_results steps
    // from entry to entry by this value.
    put_be(e, E_ALLOC_SIZE, RECORD_SIZE + p.data.size(), 4);
    put_be(e, E_BUFFER_SIZE, p.data.size(), 4);
    put_be(e, E_ITEM_COUNT, p.items, 4);
    put_be(e, E_ITEMS_EXECUTED, p.executed(), 4);
    put_le32(e, E_CALL_COUNT, p.calls);
    e[E_MODE] = p.mode;
    // The position of the bare name counts from 1: in "/seed/S10000.so" the last slash has index
    // 5, so the name starts at 7 and is 9 long.
    put_be(e, E_NAME_START, slash + 2, 2);
    put_be(e, E_NAME_LENGTH, p.file_name.size() - slash - 1, 2);
    put_be(e, E_FILE_NAME_LENGTH, p.file_name.size(), 2);
    put_chars(e, E_TIMESTAMP, p.stamp);
    std::string name = p.file_name;
    // Pads with blanks to the full field, and would cut a longer name; the length stored above is
    // the uncut one.
    name.resize(FILE_NAME_WIDTH, ' ');
    put_chars(e, E_FILE_NAME, name);
    file.insert(file.end(), e.begin(), e.end());
    file.insert(file.end(), p.data.begin(), p.data.end());
  }
  // Filled in last, when the total size is known.
  put_be(file, H_END_OFFSET, file.size(), 4);
  put_be(file, H_RUN_COUNT, runs_, 2);
  put_be(file, H_VERSION, 2, 2);
  return file;
}

// Expects date as year, month, day with two digits each, and time beginning with hour and minute.
// The cumulative columns appear from the second run on.
std::vector<std::string> summary_lines(std::string_view result_name, uint16_t run_count,
                                       std::string_view date, std::string_view time,
                                       const std::vector<SummaryRow>& rows) {
  static constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  bool cumulative = run_count > 1;
  std::vector<std::string> lines;
  lines.push_back(std::string(80, '='));
  Line run;
  // Cut to 50 characters so that a long path cannot reach "Run:" in column 52.
  run.put(1, result_name.substr(0, 50));
  run.put(52, "Run:");
  run.count(59, run_count, 4);
  run.put(64, date.substr(4, 2));
  int month = (date[2] - '0') * 10 + (date[3] - '0');
  run.put(67, months.substr(3 * (month - 1), 3));
  run.put(71, date.substr(0, 2));
  run.put(74, time.substr(0, 2));
  run.put(76, ":");
  run.put(77, time.substr(2, 2));
  lines.push_back(run.text());
  lines.push_back(std::string(80, '-'));
  Line heads;
  heads.put(23, "Basic Blocks");
  if (cumulative) heads.put(48, "Cumulative Result");
  lines.push_back(heads.text());
  Line columns;
  columns.put(1, "Program");
  columns.put(14, "Calls");
  columns.put(20, "Total");
  columns.put(27, "done");
  columns.put(33, "left");
  if (cumulative) {
    columns.put(49, "calls");
    columns.put(56, "done");
    columns.put(62, "left");
  }
  lines.push_back(columns.text());
  // Turns the heading just stored into its own underline, so the dashes match the words column for
  // column.
  for (char& c : columns.raw()) {
    if (c != ' ') c = '-';
  }
  lines.push_back(columns.text());
  uint64_t total_items = 0, total_executed = 0;
  for (const SummaryRow& r : rows) {
    Line l;
    l.put(1, r.name);
    l.count(24, r.items);
    // A stored program that did not run keeps its item total but leaves the run columns blank.
    if (r.ran) {
      l.count(18, r.run_calls);
      l.count(30, r.run_executed);
      l.count(36, r.items - r.run_executed);
      l.percent(44, r.run_executed, r.items);
    }
    if (cumulative) {
      l.count(53, r.cumulative_calls);
      l.count(59, r.cumulative_executed);
      l.count(65, r.items - r.cumulative_executed);
      l.percent(73, r.cumulative_executed, r.items);
    }
    total_items += r.items;
    // Sums the cumulative figure even on a first run, but the total is printed only in the
    // cumulative layout.
    total_executed += r.cumulative_executed;
    lines.push_back(l.text());
    if (r.date_mismatch) {
      lines.push_back("Date mismatch on above program - accumulation may be inaccurate");
    }
  }
  Line all;
  all.put(1, "All programs");
  all.count(24, total_items);
  if (cumulative) {
    all.count(59, total_executed);
    all.percent(73, total_executed, total_items);
  }
  lines.push_back(all.text());
  return lines;
}

// Returns an empty string on a match, otherwise the place of the first difference. expected is a
// copy because the fields the model cannot predict are overwritten with the actual ones before
// comparing.
std::string compare_results(const std::vector<uint8_t>& actual, std::vector<uint8_t> expected) {
  if (actual.size() < HEADER_SIZE) {
    return "results file has " + std::to_string(actual.size()) + " bytes, less than a header";
  }
  // The clock bytes are taken over unchecked; check_header_clock tests them separately.
  std::copy_n(actual.begin(), 14, expected.begin());
  size_t entry_number = 0;
  for (size_t at = HEADER_SIZE; at + RECORD_SIZE <= expected.size();
       at += get_be(expected, at + E_ALLOC_SIZE, 4), ++entry_number) {
    // Takes over the link field at the start of each entry, which the model writes as 0, so its
    // value is not compared.
    if (at + 4 <= actual.size()) std::copy_n(actual.begin() + at, 4, expected.begin() + at);
  }
  if (actual == expected) return "";
  size_t n = std::min(actual.size(), expected.size());
  // Only the common length is searched. If one file is the beginning of the other, first is the
  // shorter size, and the sizes in the message tell the rest.
  size_t first =
      std::mismatch(actual.begin(), actual.begin() + n, expected.begin()).first - actual.begin();
  std::string where;
  if (first < HEADER_SIZE) {
    where = "header offset " + std::to_string(first);
  } else {
    size_t at = HEADER_SIZE, entry = 0;
    while (at + get_be(expected, at + E_ALLOC_SIZE, 4) <= first) {
      at += get_be(expected, at + E_ALLOC_SIZE, 4);
      ++entry;
    }
    where = "entry " + std::to_string(entry) + " offset " + std::to_string(first - at);
  }
  char detail[96];
  std::snprintf(detail, sizeof detail, " (file size %zu, expected %zu; byte %02x, expected %02x)",
                actual.size(), expected.size(), first < actual.size() ? actual[first] : 0,
                first < expected.size() ? expected[first] : 0);
  return "results file differs at " + where + detail;
}

std::string check_header_clock(const std::vector<uint8_t>& file) {
  if (file.size() < HEADER_SIZE) return "no header";
  std::string clock(file.begin(), file.begin() + 14);
  // Must come before the conversions below, since std::stoi throws on text without digits.
  if (clock.find_first_not_of("0123456789") != std::string::npos) {
    return "date and time are not digits: \"" + clock + "\"";
  }
  int month = std::stoi(clock.substr(2, 2)), day = std::stoi(clock.substr(4, 2));
  int hour = std::stoi(clock.substr(6, 2)), minute = std::stoi(clock.substr(8, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) {
    return "date and time out of range: \"" + clock + "\"";
  }
  return "";
}

std::vector<uint8_t> trace_stream(const std::string& file_name,
                                  const std::vector<uint16_t>& values) {
  std::vector<uint8_t> s = {0xFF, 0xFF, static_cast<uint8_t>(file_name.size() >> 8)};
  s.insert(s.end(), file_name.begin(), file_name.end());
  // The padding makes the part before the values even in length: 3 + 4 + 3 = 10 for a 4-character
  // name, 3 + 5 + 4 = 12 for one of 5.
  s.insert(s.end(), file_name.size() % 2 == 0 ? 3 : 4, 0xFF);
  for (uint16_t v : values) {
    uint8_t native[2];
    // Copies the value in the byte order of the machine, unlike the big-endian fields of the
    // results file.
    std::memcpy(native, &v, 2);
    s.insert(s.end(), native, native + 2);
  }
  return s;
}

// Picks the summary numbered index, counting from 0, out of a program's whole output: from its
// line of 80 equals signs through the "All programs" line. Gives an empty list when there is no
// such summary or its last line is absent.
std::vector<std::string> summary_block(const std::vector<std::string>& lines, size_t index) {
  const std::string rule(80, '=');
  size_t seen = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != rule) continue;
    if (seen++ != index) continue;
    for (size_t j = i; j < lines.size(); ++j) {
      if (lines[j].rfind("All programs", 0) == 0) {
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                        lines.begin() + static_cast<std::ptrdiff_t>(j) + 1);
      }
    }
  }
  return {};
}

}  // namespace qb::e2e
