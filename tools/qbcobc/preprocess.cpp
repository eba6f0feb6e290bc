// `cobc -E` on every source, directives carried.
#include "preprocess.h"

#include "directives.h"
#include "files.h"
#include "process.h"

namespace qb::qbcobc {

std::optional<std::vector<PreprocessedSource>> preprocess_sources(const Invocation& inv,
                                                                  const std::string& temp_dir) {
  std::vector<PreprocessedSource> out;
  const bool fixed = starts_fixed(inv);
  for (size_t s = 0; s < inv.cobol_sources.size(); ++s) {
    std::string file = temp_dir + "/" + std::to_string(s) + ".i";
    std::vector<std::string> argv = {inv.qb.cobc};
    for (std::string& a : preprocess_args(inv, inv.cobol_sources[s], file))
      argv.push_back(std::move(a));
    // What >>DISPLAY prints now is printed again by the compile of the rewritten text.
    RunResult pre = run_process(argv, true, true);
    if (pre.status != 0) return std::nullopt;
    std::optional<std::string> text = read_whole_file(file);
    if (!text) return std::nullopt;
    CarriedDirectives carried = carry_directives(*text, fixed, read_file_lines);
    out.push_back({std::move(carried.text), std::move(carried.directives),
                   std::move(carried.turning), std::move(pre.err)});
  }
  return out;
}

}  // namespace qb::qbcobc
