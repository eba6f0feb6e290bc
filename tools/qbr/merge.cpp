// The merge driver: ordering of the inputs, matching of entries, and assembly of the
// output file. The per-entry accumulation is the collector's own (merge_entry).
#include "merge.h"

#include <algorithm>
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

// The identity that the collector's look-up compares: program name (base name and
// extension, exact bytes) and, unless ignored, the 14-byte time stamp.
std::string program_key(const WorkEntry& e, bool ignore_timestamps) {
  collector::EntryRecord r = collector::decode_entry_record(e.record);
  std::string key(r.program_name());
  if (!ignore_timestamps) key.append(1, '\0').append(r.timestamp);
  return key;
}

std::string describe(const WorkEntry& e) {
  collector::EntryRecord r = collector::decode_entry_record(e.record);
  return "mode " + std::to_string(r.mode) + ", " + std::to_string(r.item_count) + " items";
}

// Accumulates one input into the output so far, as one end of run would.
void accumulate(std::vector<WorkEntry>& output, std::vector<WorkEntry> incoming,
                const std::string& incoming_path, const MergeOptions& options,
                std::vector<std::string>& notes) {
  // The first entry of the input for each program, as the collector's look-up finds it.
  std::unordered_map<std::string, size_t> first_of;
  for (size_t i = 0; i < incoming.size(); ++i) {
    first_of.emplace(program_key(incoming[i], options.ignore_timestamps), i);
  }
  for (WorkEntry& stored : output) {
    auto match = first_of.find(program_key(stored, options.ignore_timestamps));
    if (match == first_of.end()) continue;
    WorkEntry* found = &incoming[match->second];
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
