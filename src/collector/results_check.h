// Telling a results file from any other file before a run writes into it: a mistyped
// RESULT name must never have a user's data file taken for results and rewritten.
#pragma once

#include "runtime/bytes.h"

namespace qb::collector {

enum class FileKind {
  new_file,      // empty: the run starts it
  results_file,  // a results file, perhaps damaged in ways the first pass salvages
  foreign,       // anything else: left untouched
};

// Judges a whole file. A results file has run date and time of digits, a format version
// from 1 to 255 (every version so far reads with one layout) and entries that chain to the
// header: following the entry lengths from offset 22 reaches the end offset exactly, or at
// least the first entry is a sound one (a file whose tail or end offset was damaged).
// A file of 1 byte is what a create left when its run died before writing the header: it
// counts as a results file, to be started anew.
FileKind classify_results_file(ConstBytes file);

}  // namespace qb::collector
