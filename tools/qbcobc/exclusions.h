// Lines the user takes out of coverage. The preprocessed text the instrumenter works on has
// lost every comment, so the exclusion comments are read from the user's own files, whose
// names and line numbers the map already holds (through cobc's #line directives):
//   *> qb: no cover           on a statement's line: that line; on a paragraph's header
//                             (or alone on the line before it): the whole paragraph
//   *> qb: no cover start     ... *> qb: no cover stop: every line between, both included
// and --qb-exclude-paragraph=REGEX takes out every paragraph whose name matches (whole
// name, any case). Copybooks are sources like any other: their comments count.
#pragma once

#include <string>
#include <vector>

#include "block_map.h"

namespace qb::qbcobc {

// Empty when pattern is a usable paragraph pattern, else what is wrong with it.
std::string check_paragraph_pattern(const std::string& pattern);

// Adds to map.exclusions what the comments of its sources and the patterns exclude.
void add_exclusions(qbmap::BlockMap& map, const std::vector<std::string>& paragraph_patterns);

// The exclusions of one source's lines (numbered from 1) with the paragraphs of that
// source, for the tests: each as (first line, last line, why).
std::vector<qbmap::Exclusion> comment_exclusions(const std::vector<std::string>& lines,
                                                 uint32_t source,
                                                 const std::vector<qbmap::Paragraph>& paragraphs);

}  // namespace qb::qbcobc
