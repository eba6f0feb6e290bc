// The figures of one stored entry as the tool presents them: names, mode, counts, and
// which items ran, numbered from 1 in the order of the coverage buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results_input.h"

namespace qb::qbr {

// Bit maps record item n in bit (n - 1) mod 8 of byte (n - 1) / 8, the first item in the
// high-order bit, as the instrumented programs set them.
inline constexpr uint8_t FIRST_ITEM_BIT = 0x80;

struct ProgramFigures {
  std::string program_name;  // base name and extension
  std::string file_name;     // PR-FILE-NAME-LENGTH characters of the file name
  uint8_t mode = 0;          // the whole mode byte
  uint32_t items = 0;
  uint32_t executed = 0;  // PR-ITEMS-EXECUTED as stored
  uint32_t calls = 0;
  uint32_t buffer_size = 0;
  std::string timestamp;  // 14 bytes as stored
  uint32_t offset = 0;    // position of the entry in its file
};

// Counting mode (low two bits) and its name: "cells", "bit map", "counts", "trace".
uint8_t counting_mode(uint8_t mode);
std::string_view mode_name(uint8_t mode);

ProgramFigures program_figures(const EntryView& entry);

// Items 1..PR-ITEM-COUNT whose bit or cell is zero, ascending.
std::vector<uint32_t> never_executed(const EntryView& entry);

// Counts mode only: (item, count) for every item whose count is not zero, ascending.
// Empty for the other modes.
std::vector<std::pair<uint32_t, uint32_t>> executed_counts(const EntryView& entry);

// ITEMS-LEFT as the summary computes it: items - executed, in 4-byte unsigned arithmetic.
inline uint32_t items_left(const ProgramFigures& p) { return p.items - p.executed; }

// The text with bytes below 0x20 and 0x7F shown as \xNN, so that a stored name cannot
// break an output line.
std::string printable(std::string_view text);

}  // namespace qb::qbr
