// Feature sets written as text, as the seeds file and the command line give them: "suite"
// (the test suite's default) or "all", then ",-name" to switch a feature off and ",+name"
// to switch it on: "all,-go-to".
#pragma once

#include <optional>
#include <string>

#include "generator.h"

namespace qb::gen {

std::optional<Features> parse_features(const std::string& feature_list, std::string* error);

// The features of `wanted` that the suite keeps off today, with their reasons, one per
// line; empty when the suite can run it.
std::string pending_in(const Features& wanted);

}  // namespace qb::gen
