// Reading, merging and selecting the inputs of summary, show and export.
#include "input_set.h"

#include <ostream>

#include "latest.h"
#include "merge.h"

namespace qb::qbr {

std::string merged_name(const std::vector<std::string>& files) {
  return std::to_string(files.size()) + " files merged";
}

std::string gather_inputs(const InputOptions& options, std::ostream& err,
                          std::vector<ResultsFile>* presented) {
  // Cleared first and filled only by the last loop, so presented is empty after an error return.
  presented->clear();
  std::vector<ResultsFile> files(options.files.size());
  Damage damage = options.strict ? Damage::refuse : Damage::salvage;
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::string problem = load_results(options.files[i], &files[i], damage); !problem.empty()) {
      return problem;
    }
    print_warnings(files[i], err);
  }
  if (files.size() > 1 && !options.per_file) {
    // These pointers go into files, which must keep its size and elements until merge_results has
    // copied the entries into its own bytes.
    std::vector<const ResultsFile*> inputs;
    for (const ResultsFile& f : files) inputs.push_back(&f);
    MergeResult merged = merge_results(inputs, MergeOptions{});
    if (!merged.error.empty()) return merged.error;
    for (const std::string& note : merged.notes) err << "qbr: warning: " << note << "\n";
    ResultsFile one;
    one.path = merged_name(options.files);
    one.bytes = std::move(merged.bytes);
    if (std::string unsound = decode_results(&one); !unsound.empty()) {
      return "internal error, the merged file is unsound: " + unsound;
    }
    files.clear();
    files.push_back(std::move(one));
  }
  // Selection comes after merging, so the newest stamp is sought across all inputs: a program with
  // an older stamp in one file and a newer one in another keeps just the newer. With per_file each
  // file is judged alone and both stay.
  for (ResultsFile& f : files) presented->push_back(options.latest ? latest_only(f) : std::move(f));
  return {};
}

}  // namespace qb::qbr
