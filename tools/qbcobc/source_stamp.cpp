// Source stamps from the files the compiler read.
#include "source_stamp.h"

namespace qb::qbcobc {

void stamp_sources(qbmap::BlockMap& map) {
  map.source_stamps.clear();
  for (const std::string& source : map.sources) {
    map.source_stamps.push_back(qbmap::stamp_of_file(source).value_or(qbmap::SourceStamp{}));
  }
}

}  // namespace qb::qbcobc
