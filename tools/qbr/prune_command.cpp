// qbr prune [--keep-latest]: drops from a results file the entries of every program's
// older compilations, so that the totals count each program once. The file is read
// strictly (a damaged file is refused: rewriting it would lose what a salvage drops) and
// replaced as a whole through a temporary file, all under the hold a recorder takes while
// its run ends, so that a run ending meanwhile is neither read half written nor lost.
#include <ostream>

#include "atomic_file.h"
#include "commands.h"
#include "file_hold.h"
#include "latest.h"
#include "program_view.h"
#include "results_input.h"

namespace qb::qbr {

int run_prune(const PruneOptions& options, std::ostream& out, std::ostream& err) {
  // Through a link, the file it names is replaced, not the link.
  std::string target = link_target(options.file);
  FileHold hold(target);
  if (hold.in_use()) {
    err << "qbr: " << options.file << ": " << hold.problem() << "\n";
    return EXIT_BAD_INPUT;
  }
  ResultsFile file;
  if (std::string problem = load_results(options.file, &file); !problem.empty()) {
    err << "qbr: " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  std::vector<size_t> kept = latest_entries(file);
  size_t dropped = file.entries.size() - kept.size();
  for (size_t i = 0, k = 0; i < file.entries.size(); ++i) {
    if (k < kept.size() && kept[k] == i) {
      ++k;
      continue;
    }
    const EntryView& e = file.entries[i];
    std::string stamp(e.fields.timestamp);
    out << "dropped " << printable(e.fields.program_name()) << " (time stamp "
        << (stamp.find_first_not_of(' ') == std::string::npos ? "none" : printable(stamp))
        << ", entry at offset " << e.offset << ")\n";
  }
  if (dropped == 0) {
    out << options.file << ": every entry is its program's latest; file left as it was\n";
    return EXIT_SUCCESS_STATUS;
  }
  ResultsFile pruned = with_entries(file, kept);
  if (std::string problem = replace_file(target, pruned.bytes); !problem.empty()) {
    err << "qbr: " << options.file << ": " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  out << options.file << ": kept " << kept.size() << " entr" << (kept.size() == 1 ? "y" : "ies")
      << ", dropped " << dropped << "\n";
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
