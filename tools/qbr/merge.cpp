// The merge driver: ordering of the inputs, matching of entries, and assembly of the
// output file. The per-entry accumulation is the collector's own (merge_entry).
#include "merge.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "program_view.h"

namespace qb::qbr {
namespace {

// An entry being built: its record and coverage data, owned.
struct WorkEntry {
  std::vector<uint8_t> record;
  std::vector<uint8_t> data;
  bool merged = false;  // matched with an entry already in the output
};

WorkEntry copy_entry(const EntryView& e) {
  WorkEntry w;
  w.record.assign(e.record.begin(), e.record.end());
  w.data.assign(e.data.begin(), e.data.end());
  return w;
}

std::string_view program_name(const WorkEntry& e) {
  return collector::decode_entry_record(e.record).program_name();
}

std::string describe(const WorkEntry& e) {
  collector::EntryRecord r = collector::decode_entry_record(e.record);
  return "mode " + std::to_string(r.mode) + ", " + std::to_string(r.item_count) + " items";
}

// Accumulates one input into the output so far, as one end of run would.
void accumulate(std::vector<WorkEntry>& output, std::vector<WorkEntry> incoming,
                const std::string& incoming_path, const MergeOptions& options,
                std::vector<std::string>& notes) {
  // The input's entries by program name, in input order, so that each stored entry is
  // compared only with its namesakes; the first of them that is the same program (by the
  // collector's own test) is the one the collector's look-up would find.
  bool compare_timestamps = !options.ignore_timestamps;
  std::unordered_map<std::string_view, std::vector<size_t>> namesakes;
  for (size_t i = 0; i < incoming.size(); ++i) namesakes[program_name(incoming[i])].push_back(i);
  for (WorkEntry& stored : output) {
    auto candidates = namesakes.find(program_name(stored));
    if (candidates == namesakes.end()) continue;
    WorkEntry* found = nullptr;
    for (size_t i : candidates->second) {
      if (collector::same_program(incoming[i].record, stored.record, compare_timestamps)) {
        found = &incoming[i];
        break;
      }
    }
    if (found == nullptr) continue;
    if (collector::merge_entry(found->record, found->data, stored.record, stored.data) ==
        collector::MergeOutcome::mismatch) {
      collector::EntryRecord r = collector::decode_entry_record(found->record);
      notes.push_back(printable(r.program_name()) + " in " + incoming_path + " (" +
                      describe(*found) + ") differs from the entry before it (" + describe(stored) +
                      "): can't accumulate, kept apart");
      continue;
    }
    found->merged = true;
    stored.record = found->record;
    stored.data = found->data;
  }
  for (WorkEntry& e : incoming) {
    if (!e.merged) output.push_back(std::move(e));
  }
}

}  // namespace

MergeResult merge_results(std::span<const ResultsFile* const> inputs, const MergeOptions& options) {
  MergeResult result;
  if (inputs.empty()) {
    result.error = "no input files";
    return result;
  }
  std::vector<const ResultsFile*> ordered(inputs.begin(), inputs.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const ResultsFile* a, const ResultsFile* b) {
    return a->run_date + a->run_time < b->run_date + b->run_time;
  });

  std::vector<WorkEntry> output;
  uint32_t run_count = 0;
  for (const ResultsFile* file : ordered) {
    std::vector<WorkEntry> entries;
    for (const EntryView& e : file->entries) entries.push_back(copy_entry(e));
    accumulate(output, std::move(entries), file->path, options, result.notes);
    run_count += file->run_count;
  }
  if (run_count > UINT16_MAX) {
    result.error = "the inputs record " + std::to_string(run_count) +
                   " runs, more than a results file can count (65535)";
    return result;
  }

  uint64_t end_offset = collector::RESULTS_HEADER_SIZE;
  for (const WorkEntry& e : output) end_offset += e.record.size() + e.data.size();
  if (end_offset > UINT32_MAX) {
    result.error = "the merged entries would make a file of " + std::to_string(end_offset) +
                   " bytes, beyond the 4-byte end offset";
    return result;
  }
  result.bytes.resize(collector::RESULTS_HEADER_SIZE);
  const ResultsFile* latest = ordered.back();
  collector::store_results_header(result.bytes, latest->run_date, latest->run_time,
                                  static_cast<uint32_t>(end_offset),
                                  static_cast<uint16_t>(run_count));
  result.bytes.reserve(end_offset);
  for (WorkEntry& e : output) {
    e.record[collector::PR_MERGED_FLAG] = 0;
    result.bytes.insert(result.bytes.end(), e.record.begin(), e.record.end());
    result.bytes.insert(result.bytes.end(), e.data.begin(), e.data.end());
  }
  return result;
}

}  // namespace qb::qbr
