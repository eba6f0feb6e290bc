// What a run writes besides the results file: "trace.out" of a trace-mode COBOL program,
// and the log file with DEBUG and LOGNAME.
#include <gtest/gtest.h>

#include <ostream>

#include "e2e_fixture.h"
#include "e2e_model.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

struct TraceCase {
  const char* label;
  std::string operations;
  bool commit_trace;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.label << " " << c.operations; }

class TraceFileTest : public CobolTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceFileTest, HoldsTheProgramHeaderAndEveryValueInOrder) {
  const TraceCase& c = GetParam();
  std::vector<std::string> lines = {"RESULT " + box().path("t.qbr")};
  if (c.commit_trace) lines.push_back("COMMIT-TRACE ON");
  std::string ini = box().write_ini("qb.ini", lines);
  Finished f = run(driver(box(), c.operations, ini));
  ASSERT_EQ(f.exit_status, 3) << f.out << f.err;
  DriverRun expected = simulate_driver(box().bin(), c.operations);
  EXPECT_EQ(read_bytes(box().path("trace.out")),
            trace_stream(box().bin() + "/E2TRACE.so", expected.trace_values));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TraceFileTest,
    ::testing::Values(
        // A few values, written at the end of the run.
        TraceCase{"Buffered", "t2t0", false},
        // 12 entries of 11 values: the 128-value buffer is written once in the middle.
        TraceCase{"PastOneBuffer", "t9t9t9t9t9t9t9t9t9t9t9t9", false},
        // Every value written as it comes; other programs run in between.
        TraceCase{"Committed", "t3a1b2t1", true}),
    [](const auto& info) { return std::string(info.param.label); });

using LogFileTest = CobolTest;

// The first 60 characters of a file name, as the program lines of the log show it.
std::string name60(const std::string& path) { return path.substr(0, 60); }
std::string labelled(const std::string& label, const std::string& path) {
  std::string line = label;
  line.resize(20, ' ');
  return line + name60(path);
}

TEST_F(LogFileTest, DebugLinesAndSummaryGoToTheLogFileOnly) {
  std::string results = box().path("d.qbr");
  std::string log = box().path("logs/run.log");
  std::string ini =
      box().write_ini("qb.ini", {"RESULT " + results, "DEBUG ON", "ECHOLOG OFF", "LOGNAME " + log});
  // New, Old (entered again), Reload (after CANCEL) for E2CNT.
  const std::string operations = "a1a2c0a3";
  Finished f = run(driver(box(), operations, ini));
  ASSERT_EQ(f.exit_status, 3) << f.out << f.err;
  // With ECHOLOG off the console holds only the program's own lines.
  EXPECT_EQ(f.out_lines(), (std::vector<std::string>{"op a1", "op a2", "op c0", "op a3"}));

  std::string main = box().bin() + "/e2drive", sub = box().bin() + "/E2CNT.so";
  std::vector<std::string> expected = {
      "QUILBRANE Initialized, prog-id     1", labelled("New program", main),
      labelled("New program", sub),           labelled("Old program", sub),
      labelled("Reload program", sub),        "STOP RUN",
  };
  std::vector<uint8_t> file = read_bytes(results);
  ASSERT_EQ(check_header_clock(file), "");
  std::string date(file.begin(), file.begin() + 6), time(file.begin() + 6, file.begin() + 14);
  ResultsModel model(/*accumulate=*/false);
  std::vector<SummaryRow> rows = model.end_run(simulate_driver(box().bin(), operations).programs);
  for (const std::string& line : summary_lines(results, 1, date, time, rows)) {
    expected.push_back(line);
  }
  EXPECT_EQ(split_lines(read_text(log)), expected);
}

TEST_F(LogFileTest, GrowsRunByRun) {
  std::string log = box().path("grow.log");
  std::string ini = box().write_ini(
      "qb.ini", {"RESULT " + box().path("g.qbr") + " ACCUMULATE", "LOGNAME " + log});
  Finished first = run(driver(box(), "a1", ini));
  Finished second = run(driver(box(), "a2", ini));
  ASSERT_EQ(first.exit_status, 3);
  ASSERT_EQ(second.exit_status, 3);
  // The log holds both summaries, as the console showed them, in order.
  std::vector<std::string> expected = summary_block(first.out_lines());
  std::vector<std::string> again = summary_block(second.out_lines());
  ASSERT_FALSE(expected.empty());
  ASSERT_FALSE(again.empty());
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(split_lines(read_text(log)), expected);
}

}  // namespace
}  // namespace qb::e2e
