// qbr merge: several results files into one, written through a temporary file. An output
// that is one of the inputs (by name or through a link) is refused before anything is
// read, since replacing it would lose that input's own runs. An output reached through a
// link is written where the link leads.

#include <ostream>

#include "atomic_file.h"
#include "commands.h"
#include "merge.h"
#include "platform.h"
#include "results_input.h"

namespace qb::qbr {
namespace {

// The input that is the same file as the output (same device and inode), or nullptr
// when the output does not exist yet or is none of them.
const std::string* input_that_is_output(const MergeCommandOptions& options) {
  if (platform::file_kind(options.output) == platform::FileKind::missing) return nullptr;
  for (const std::string& input : options.inputs) {
    if (platform::same_file(input, options.output)) return &input;
  }
  return nullptr;
}

}  // namespace

int run_merge(const MergeCommandOptions& options, std::ostream& out, std::ostream& err) {
  if (const std::string* input = input_that_is_output(options)) {
    err << "qbr: the output " << options.output << " is the input " << *input
        << (*input == options.output ? "" : " (the same file)")
        << "; merging into it would replace its runs: name another output file\n";
    return EXIT_BAD_INPUT;
  }
  std::vector<ResultsFile> files(options.inputs.size());
  std::vector<const ResultsFile*> inputs;
  Damage damage = options.strict ? Damage::refuse : Damage::salvage;
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::string problem = load_results(options.inputs[i], &files[i], damage);
        !problem.empty()) {
      err << "qbr: " << problem << "\n";
      return EXIT_BAD_INPUT;
    }
    print_warnings(files[i], err);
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
  // Through a link, the file it names is replaced, not the link (as prune does).
  if (std::string problem = replace_file(link_target(options.output), merged.bytes);
      !problem.empty()) {
    err << "qbr: " << options.output << ": " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  out << "merged " << files.size() << " file" << (files.size() == 1 ? "" : "s") << " into "
      << options.output << ": " << written.entries.size() << " entries, " << written.run_count
      << " run" << (written.run_count == 1 ? "" : "s") << "\n";
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
