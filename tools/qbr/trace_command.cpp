// qbr trace: a trace file as lines, each header's file name followed by its values.
#include <ostream>

#include "commands.h"
#include "program_view.h"
#include "results_input.h"
#include "trace_format.h"

namespace qb::qbr {

int run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  std::string problem = read_whole_file(options.file, &bytes);
  TraceContents contents;
  if (problem.empty()) {
    contents = decode_trace(bytes);
    problem = contents.error;
  }
  if (!problem.empty()) {
    err << "qbr: " << options.file << ": " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  for (const TraceSegment& segment : contents.segments) {
    out << printable(segment.file_name) << "\n";
    for (uint16_t value : segment.values) out << "  " << value << "\n";
  }
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
