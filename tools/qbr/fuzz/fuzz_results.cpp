// Fuzz target: arbitrary bytes as a results file. Whatever the decoder accepts must be
// safe to list and to merge with itself, and the merge must give a file the decoder
// accepts again with the doubled run count.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "merge.h"
#include "program_view.h"
#include "ranges.h"
#include "results_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qb::qbr::ResultsFile file;
  file.path = "input";
  file.bytes.assign(data, data + size);
  if (!qb::qbr::decode_results(&file).empty()) return 0;
  for (const qb::qbr::EntryView& entry : file.entries) {
    qb::qbr::program_figures(entry);
    std::vector<uint32_t> never = qb::qbr::never_executed(entry);
    qb::qbr::compact_ranges(never);
    qb::qbr::executed_counts(entry);
  }
  const qb::qbr::ResultsFile* inputs[] = {&file, &file};
  qb::qbr::MergeResult merged = qb::qbr::merge_results(inputs, {});
  if (!merged.error.empty()) return 0;
  qb::qbr::ResultsFile again;
  again.bytes = merged.bytes;
  if (!qb::qbr::decode_results(&again).empty()) std::abort();
  if (again.run_count != 2 * file.run_count) std::abort();
  return 0;
}
