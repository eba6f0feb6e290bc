// qbr merge: several results files into one, written through a temporary file.
#include <ostream>

#include "atomic_file.h"
#include "commands.h"
#include "merge.h"
#include "results_input.h"

namespace qb::qbr {

int run_merge(const MergeCommandOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ResultsFile> files(options.inputs.size());
  std::vector<const ResultsFile*> inputs;
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::string problem = load_results(options.inputs[i], &files[i]); !problem.empty()) {
      err << "qbr: " << problem << "\n";
      return EXIT_BAD_INPUT;
    }
    inputs.push_back(&files[i]);
  }
  MergeResult merged = merge_results(inputs, MergeOptions{options.ignore_timestamps});
  if (!merged.error.empty()) {
    err << "qbr: " << merged.error << "\n";
    return EXIT_BAD_INPUT;
  }
  for (const std::string& note : merged.notes) err << "qbr: " << note << "\n";
  // The output goes through the same checks as any input before it replaces anything.
  ResultsFile written;
  written.bytes = merged.bytes;
  if (std::string unsound = decode_results(&written); !unsound.empty()) {
    err << "qbr: " << options.output << ": internal error, the merged file is unsound: " << unsound
        << "\n";
    return EXIT_BAD_INPUT;
  }
  if (std::string problem = replace_file(options.output, merged.bytes); !problem.empty()) {
    err << "qbr: " << options.output << ": " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  out << "merged " << files.size() << " file" << (files.size() == 1 ? "" : "s") << " into "
      << options.output << ": " << written.entries.size() << " entries, " << written.run_count
      << " run" << (written.run_count == 1 ? "" : "s") << "\n";
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
