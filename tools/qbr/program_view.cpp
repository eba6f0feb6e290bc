// Per-program figures and item listings of stored entries.
#include "program_view.h"

#include <algorithm>

namespace qb::qbr {

using collector::CELL_SIZE;
using collector::MODE_MASK;

// Bits outside MODE_MASK are dropped here, so code that tells the modes apart compares this
// result, not the raw byte.
uint8_t counting_mode(uint8_t mode) { return mode & MODE_MASK; }

std::string_view mode_name(uint8_t mode) {
  switch (counting_mode(mode)) {
    case collector::MODE_BIT_MAP:
      return "bit map";
    case collector::MODE_COUNTS:
      return "counts";
    case collector::MODE_TRACE:
      return "trace";
    default:
      return "cells";
  }
}

ProgramFigures program_figures(const EntryView& entry) {
  const collector::EntryRecord& r = entry.fields;
  ProgramFigures p;
  p.program_name = std::string(r.program_name());
  // A stored length above the field's size yields the whole field; a length of 9 yields its first
  // nine bytes.
  p.file_name =
      std::string(r.file_name.substr(0, std::min<size_t>(r.file_name_length, r.file_name.size())));
  p.mode = r.mode;
  p.items = r.item_count;
  // The figure stored in the record, not a recount; never_executed reads the bits or cells
  // themselves.
  p.executed = r.items_executed;
  p.calls = r.call_count;
  p.buffer_size = r.buffer_size;
  p.timestamp = std::string(r.timestamp);
  p.offset = entry.offset;
  return p;
}

namespace {

bool item_ran(const EntryView& entry, uint32_t index) {  // index from 0
  if (counting_mode(entry.fields.mode) == collector::MODE_BIT_MAP) {
    // Items run from the high end of each byte down: index 10 is in byte 1, under FIRST_ITEM_BIT
    // shifted right by 2.
    return (entry.data[index / 8] & (FIRST_ITEM_BIT >> (index % 8))) != 0;
  }
  const uint8_t* cell = entry.data.data() + size_t{index} * CELL_SIZE;
  return (cell[0] | cell[1] | cell[2]) != 0;
}

}  // namespace

std::vector<uint32_t> never_executed(const EntryView& entry) {
  // The checked entry's buffer size fits its mode and item count, so every item has its
  // bit or cell.
  std::vector<uint32_t> items;
  for (uint32_t i = 0; i < entry.fields.item_count; ++i) {
    // Index 0 is reported as item 1, as in executed_counts.
    if (!item_ran(entry, i)) items.push_back(i + 1);
  }
  return items;
}

std::vector<std::pair<uint32_t, uint32_t>> executed_counts(const EntryView& entry) {
  std::vector<std::pair<uint32_t, uint32_t>> counts;
  // Other modes give an empty list, even where their cells are not zero.
  if (counting_mode(entry.fields.mode) != collector::MODE_COUNTS) return counts;
  for (uint32_t i = 0; i < entry.fields.item_count; ++i) {
    uint32_t count = load_be24(entry.data, size_t{i} * CELL_SIZE);
    if (count != 0) counts.emplace_back(i + 1, count);
  }
  return counts;
}

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative without the cast, count as below
    // 0x20 and be escaped; with it, such bytes go through unchanged.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qb::qbr
