// qbr summary: the run-summary lines of stored results, sorted on request, with an
// optional coverage threshold for builds.
#include <algorithm>
#include <map>
#include <ostream>

#include "collector/summary_format.h"
#include "commands.h"
#include "input_set.h"
#include "program_view.h"
#include "results_input.h"
#include "summary_lines.h"
#include "threshold_text.h"

namespace qb::qbr {
namespace {

// Prints the summary lines of each input file, an overall line when there are several, and checks
// the coverage threshold. run_summary first orders and composes every file, adding up the totals,
// and only then prints, so the threshold is judged over all files together. The ordered lists hold
// pointers into the loaded files, which must stay in place meanwhile. Percentages are whole
// hundredths rounded down: 1 of 3 items gives 10000 / 3 = 3333, and no items give 0.
uint64_t hundredths_of(uint64_t executed, uint64_t items) {
  return executed * 10000 / (items == 0 ? 1 : items);
}

// Drops the blanks in front of the edited number, so it can stand within a sentence.
std::string percent_text(uint64_t hundredths) {
  std::string text = collector::edit_percent(hundredths);
  return text.substr(text.find_first_not_of(' ')) + "%";
}

// Sorts pointers and leaves file.entries as it is. The sorts are stable, so entries that compare
// equal, such as several compilations of one program, keep their file order.
std::vector<const EntryView*> ordered_entries(const ResultsFile& file, SummarySort sort) {
  std::vector<const EntryView*> order;
  for (const EntryView& e : file.entries) order.push_back(&e);
  auto name_of = [](const EntryView* e) { return e->fields.program_name(); };
  switch (sort) {
    case SummarySort::file_order:
      break;
    case SummarySort::name:
      std::stable_sort(order.begin(), order.end(),
                       [&](auto* a, auto* b) { return name_of(a) < name_of(b); });
      break;
    case SummarySort::coverage:  // lowest first: the programs that need tests come first
      std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) {
        // Coverage is compared in whole hundredths, so 1 of 3 and 3333 of 10000 both give 3333 and
        // are then ordered by name.
        uint64_t pa = hundredths_of(a->fields.items_executed, a->fields.item_count);
        uint64_t pb = hundredths_of(b->fields.items_executed, b->fields.item_count);
        return pa != pb ? pa < pb : name_of(a) < name_of(b);
      });
      break;
    case SummarySort::blocks:  // largest first
      std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) {
        return a->fields.item_count != b->fields.item_count
                   ? a->fields.item_count > b->fields.item_count
                   : name_of(a) < name_of(b);
      });
      break;
  }
  return order;
}

// "20261222090000" -> "2026-12-22T09:00:00" (ISO 8601); "none" for a blank stamp.
std::string stamp_text(std::string_view stamp) {
  // Only the length and the digits are checked, not whether they form a real date. Any other stamp
  // that is not blank is shown as it stands, through printable.
  if (stamp.size() != 14 || stamp.find_first_not_of("0123456789") != std::string_view::npos) {
    return stamp.find_first_not_of(' ') == std::string_view::npos ? "none" : printable(stamp);
  }
  std::string s(stamp);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + "T" + s.substr(8, 2) + ":" +
         s.substr(10, 2) + ":" + s.substr(12, 2);
}

// A program rebuilt between runs of an accumulated file has an entry per compilation, and
// its summary lines look the same: they are told apart by their compile time stamps. False
// when every program is there once.
bool list_compilations(const ResultsFile& file, std::ostream& out) {
  // The map lists the programs by name whatever sort was chosen; the entries under one name keep
  // their file order.
  std::map<std::string, std::vector<const EntryView*>, std::less<>> by_name;
  for (const EntryView& e : file.entries)
    by_name[std::string(e.fields.program_name())].push_back(&e);
  bool any = false;
  for (const auto& [name, entries] : by_name) {
    if (entries.size() < 2) continue;
    // The heading waits for the first program with several entries, so a file without one prints
    // nothing here.
    if (!any) out << "Programs with an entry per compilation (compile time stamps):\n";
    any = true;
    for (const EntryView* e : entries) {
      out << "  " << printable(name) << "  compiled " << stamp_text(e->fields.timestamp) << ", "
          << e->fields.items_executed << " of " << e->fields.item_count << " blocks executed\n";
    }
  }
  return any;
}

}  // namespace

int run_summary(const SummaryOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ResultsFile> files;
  if (std::string problem = gather_inputs(options.input, err, &files); !problem.empty()) {
    err << "qbr: " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  std::vector<SummaryBlock> blocks(files.size());
  uint64_t total_items = 0;
  uint64_t total_executed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // The order is needed only while composing, since the block keeps finished lines and totals.
    std::vector<const EntryView*> order = ordered_entries(files[i], options.sort);
    compose_summary(files[i], order, &blocks[i]);
    total_items += blocks[i].total_items;
    total_executed += blocks[i].total_executed;
  }
  bool rebuilt = false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (const std::string& line : blocks[i].lines) out << line << "\n";
    // The call must stand to the left of ||. The other way round, the first file with recompiled
    // programs would keep the lists of all later files from being printed.
    rebuilt = list_compilations(files[i], out) || rebuilt;
  }
  if (rebuilt) {
    // Goes to err, so that out carries only the summary itself.
    err << "qbr: some programs were recompiled between runs, so each compilation has its own "
           "entry and counts in the totals: --latest counts only each program's newest, and "
           "qbr prune --keep-latest removes the older ones from the file\n";
  }
  // This rounded figure is for display only; the threshold test works on the totals.
  uint64_t total = hundredths_of(total_executed, total_items);
  if (files.size() > 1) {
    out << "All " << files.size() << " files: " << total_executed << " of " << total_items
        << " basic blocks executed, " << percent_text(total) << "\n";
  }
  // Exact comparison: executed / items below threshold / 100 %, with no rounding.
  if (options.has_threshold && total_executed * 10000 < uint64_t{options.threshold_hundredths} *
                                                            (total_items == 0 ? 1 : total_items)) {
    // For 2 of 3 items and a threshold of 66.67 %, 20000 is below 6667 * 3 = 20001 and the build
    // fails; at 66.66 % the product is 19998 and it passes. With no items at all, any threshold
    // above zero fails.
    err << "qbr: total coverage " << percent_text(total) << " is below the required "
        << threshold_text(options.threshold_hundredths) << "\n";
    return EXIT_BELOW_THRESHOLD;
  }
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
