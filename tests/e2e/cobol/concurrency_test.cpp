// Several COBOL processes at once: results named by process identifier, and one
// accumulated results file that four runs end into at the same moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "e2e_fixture.h"
#include "e2e_model.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using ConcurrencyTest = CobolTest;

// Starts the processes, each waiting for a "go" file, then lets them all go at once.
std::vector<Finished> run_together(const Sandbox& box, const std::vector<Launch>& launches,
                                   std::vector<pid_t>* pids = nullptr) {
  std::vector<Process> processes;
  for (const Launch& l : launches) processes.emplace_back(l);
  if (pids != nullptr) {
    for (const Process& p : processes) pids->push_back(p.pid());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ofstream(box.path("go")) << "go\n";
  std::vector<Finished> finished;
  for (Process& p : processes) finished.push_back(p.finish());
  return finished;
}

TEST_F(ConcurrencyTest, PidMarkerNamesOneResultsFilePerProcess) {
  std::string ini = box().write_ini("qb.ini", {"RESULT " + box().path("pid/r-<PID>.qbr")});
  const std::string operations = "g0a1b2";
  std::vector<pid_t> pids;
  std::vector<Finished> finished =
      run_together(box(), {driver(box(), operations, ini), driver(box(), operations, ini)}, &pids);
  ASSERT_EQ(pids.size(), 2u);
  std::vector<std::string> expected_names;
  for (pid_t pid : pids) expected_names.push_back("r-" + std::to_string(pid) + ".qbr");
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(list_dir(box().path("pid")), expected_names);

  for (size_t i = 0; i < pids.size(); ++i) {
    SCOPED_TRACE("process " + std::to_string(pids[i]));
    EXPECT_EQ(finished[i].exit_status, 3) << finished[i].out << finished[i].err;
    std::string file_name = box().path("pid/r-" + std::to_string(pids[i]) + ".qbr");
    std::vector<uint8_t> file = read_bytes(file_name);
    ASSERT_EQ(check_header_clock(file), "");
    std::string date(file.begin(), file.begin() + 6), time(file.begin() + 6, file.begin() + 14);
    ResultsModel model(/*accumulate=*/false);
    std::vector<SummaryRow> rows = model.end_run(simulate_driver(box().bin(), operations).programs);
    EXPECT_EQ(compare_results(file, model.bytes(date, time)), "");
    // Each process's summary names its own file.
    EXPECT_EQ(summary_block(finished[i].out_lines()),
              summary_lines(file_name, 1, date, time, rows));
  }
}

TEST_F(ConcurrencyTest, FourRunsEndingAtOnceAccumulateExactly) {
  std::string results = box().path("shared.qbr");
  std::string ini = box().write_ini("qb.ini", {"RESULT " + results + " ACCUMULATE"});
  // The file starts with many entries of other programs, so that each end of run reads
  // and reports for a while and the four overlap.
  std::vector<ProgramRun> stored;
  for (int i = 0; i < 2000; ++i) {
    ProgramRun p;
    p.file_name = "/seed/S" + std::to_string(10000 + i) + ".so";
    p.mode = 2;
    p.items = 2;
    p.stamp = "20251231235959";
    p.calls = 1;
    p.data = {0, 0, 1, 0, 0, 0};
    stored.push_back(p);
  }
  ResultsModel model(/*accumulate=*/true);
  model.seed(stored, 1);
  {
    std::vector<uint8_t> seeded = model.bytes("251231", "23595900");
    std::ofstream(results, std::ios::binary)
        .write(reinterpret_cast<const char*>(seeded.data()),
               static_cast<std::streamsize>(seeded.size()));
  }
  const std::string operations = "g0a1a2b3b4";
  const size_t runs = 4;
  std::vector<Launch> launches(runs, driver(box(), operations, ini));
  std::vector<Finished> finished = run_together(box(), launches);

  std::vector<uint16_t> run_numbers;
  for (const Finished& f : finished) {
    EXPECT_EQ(f.exit_status, 3) << f.err;
    std::vector<std::string> summary = summary_block(f.out_lines());
    ASSERT_GE(summary.size(), 2u) << f.err;
    run_numbers.push_back(static_cast<uint16_t>(std::stoi(summary[1].substr(55, 4))));
  }
  // Each run counted once: the summaries show runs 2 to 5, in some order.
  std::sort(run_numbers.begin(), run_numbers.end());
  EXPECT_EQ(run_numbers, (std::vector<uint16_t>{2, 3, 4, 5}));

  for (size_t i = 0; i < runs; ++i) {
    model.end_run(simulate_driver(box().bin(), operations).programs);
  }
  std::vector<uint8_t> file = read_bytes(results);
  ASSERT_EQ(check_header_clock(file), "");
  EXPECT_EQ(compare_results(file, model.bytes("", "")), "");
}

}  // namespace
}  // namespace qb::e2e
