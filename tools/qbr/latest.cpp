// Selection of each program's newest entries, and a results file rebuilt from a
// selection of entries.
#include "latest.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qb::qbr {

std::vector<size_t> latest_entries(const ResultsFile& file) {
  std::map<std::string_view, std::string_view> newest;  // program name -> its newest stamp
  for (const EntryView& e : file.entries) {
    auto [at, inserted] = newest.emplace(e.fields.program_name(), e.fields.timestamp);
    if (!inserted && at->second < e.fields.timestamp) at->second = e.fields.timestamp;
  }
  std::vector<size_t> kept;
  for (size_t i = 0; i < file.entries.size(); ++i) {
    const EntryView& e = file.entries[i];
    if (newest.at(e.fields.program_name()) == e.fields.timestamp) kept.push_back(i);
  }
  return kept;
}

ResultsFile with_entries(const ResultsFile& file, std::span<const size_t> kept) {
  ResultsFile result;
  result.path = file.path;
  uint64_t end = collector::RESULTS_HEADER_SIZE;
  for (size_t i : kept) end += file.entries.at(i).fields.alloc_size;
  if (end > UINT32_MAX) throw std::length_error("the selected entries exceed a results file");
  result.bytes.resize(collector::RESULTS_HEADER_SIZE);
  collector::store_results_header(result.bytes, file.run_date, file.run_time,
                                  static_cast<uint32_t>(end), file.run_count);
  result.bytes.reserve(end);
  for (size_t i : kept) {
    const EntryView& e = file.entries[i];
    result.bytes.insert(result.bytes.end(), e.record.begin(), e.record.end());
    result.bytes.insert(result.bytes.end(), e.data.begin(), e.data.end());
  }
  // The entries were checked when file was read, so the rebuilt file is sound.
  if (std::string problem = decode_results(&result); !problem.empty()) {
    throw std::logic_error("rebuilt results file is unsound: " + problem);
  }
  return result;
}

ResultsFile latest_only(const ResultsFile& file) {
  std::vector<size_t> kept = latest_entries(file);
  return with_entries(file, kept);
}

}  // namespace qb::qbr
