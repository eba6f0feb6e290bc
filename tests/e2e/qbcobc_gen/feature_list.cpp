// Feature sets from text.
#include "feature_list.h"

#include <sstream>

namespace qb::gen {

// Builds a feature set from a comma-separated list, applied left to right so that later items
// override earlier ones, and names the wanted features still marked pending. The words all and
// suite are accepted only as the first item; without them the list edits the suite's default,
// which an empty list returns unchanged.
std::optional<Features> parse_features(const std::string& feature_list, std::string* error) {
  std::istringstream in(feature_list);
  std::string item;
  Features f = Features::suite_default();
  bool first = true;
  while (std::getline(in, item, ',')) {
    if (first && (item == "all" || item == "suite")) {
      f = item == "all" ? Features::all() : Features::suite_default();
    } else if (item.size() > 1 && (item[0] == '-' || item[0] == '+')) {
      auto feature = feature_from_name(item.substr(1));
      if (!feature) {
        *error = "unknown feature '" + item.substr(1) + "'";
        return std::nullopt;
      }
      f.set(*feature, item[0] == '+');
    } else {
      *error = "'" + item + "' is not all, suite, -feature or +feature";
      return std::nullopt;
    }
    first = false;
  }
  return f;
}

std::string pending_in(const Features& wanted) {
  std::string out;
  // The result stays empty when no wanted feature is pending.
  for (const FeatureInfo& info : all_features())
    if (info.pending && wanted.has(info.feature))
      out += std::string(info.name) + ": " + info.pending + "\n";
  return out;
}

}  // namespace qb::gen
