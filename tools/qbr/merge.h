// Combining results files by the accumulation rules of end-of-run processing: the
// inputs are taken in the order of their header date and time, and each one is
// accumulated into what the earlier ones gave, as if its run had ended against that
// file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "results_input.h"

namespace qb::qbr {

struct MergeOptions {
  // Match entries by program name alone, as the collector does with TIMESTAMP off; by
  // default the stored time stamps must be equal too.
  bool ignore_timestamps = false;
};

struct MergeResult {
  std::vector<uint8_t> bytes;      // the complete output file
  std::vector<std::string> notes;  // one line per program that could not be accumulated
  std::string error;               // empty on success; then bytes is a valid results file
};

// Merges the inputs (at least one). For each later input, in turn: every entry so far,
// in file order, is matched with the first entry of the input for the same program;
// matched pairs are accumulated (bit maps ORed, counts added and held at 16777215, modes
// 0 and 3 keeping the later input's data, call counts added, executed items counted
// again) and the result takes the earlier entry's place; the input's unmatched entries
// are appended in their order. A program whose mode or item count differ is reported in
// notes and both entries are kept. Run counts are added; the header takes the latest
// date and time.
MergeResult merge_results(std::span<const ResultsFile* const> inputs, const MergeOptions& options);

}  // namespace qb::qbr
