// Fuzz target: arbitrary bytes as a results file. Whatever the decoder salvages must be
// safe to list, to select the latest entries of, and to merge with itself, and the merge
// must give a file the strict decoder accepts with the doubled run count.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "latest.h"
#include "merge.h"
#include "program_view.h"
#include "ranges.h"
#include "results_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qb::qbr::ResultsFile file;
  file.path = "input";
  file.bytes.assign(data, data + size);
  if (!qb::qbr::decode_results(&file, qb::qbr::Damage::salvage).empty()) return 0;
  qb::qbr::latest_only(file);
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
