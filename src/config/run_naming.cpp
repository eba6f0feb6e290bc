// Results and log names: process-identifier expansion, "./" removal, run numbering and
// directory creation.
#include "config/run_naming.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/services.h"

namespace qb::config {

namespace {

// Turns a configured name into the one to use. expand_pid and remove_leading_dot_slash work on the
// text alone, while create_name_directory and number_results_name drive a NameSplitter: split
// fills its part fields, and directory creation, the default extension and join then work from
// those. The splitter's parameter block carries the part lengths between these steps, so split has
// to come first. The modulus limits the process identifier to eight digits: 123456789 becomes
// 23456789.
constexpr uint32_t PID_MODULUS = 100000000;

// Copies length characters from the 1-based offset of name into field, space-padded,
// keeping within both areas whatever the split reported.
void take_part(std::span<const char, NAME_WIDTH> name, uint16_t offset, uint16_t length,
               std::array<char, NAME_WIDTH>& field) {
  // Returning before the fill is what lets field keep its earlier text when a part is missing. The
  // offset test also keeps offset - 1 within the name.
  if (length == 0 || offset == 0 || offset > NAME_WIDTH) return;
  // A part at offset 260 with length 20 is cut to 6 characters, columns 260 to 265.
  size_t n = std::min<size_t>(length, NAME_WIDTH - (offset - 1));
  field.fill(' ');
  std::memcpy(field.data(), name.data() + offset - 1, n);
}

}  // namespace

ExpandedValue expand_pid(std::string_view value) {
  ExpandedValue result;
  result.text.fill(' ');
  size_t n = std::min(value.size(), NAME_WIDTH);
  result.cut = n < value.size();

  std::array<char, NAME_WIDTH> upper;
  upper.fill(' ');
  std::memcpy(upper.data(), value.data(), n);
  qb::rt::to_upper(upper.data(), NAME_WIDTH);
  std::string_view upper_view(upper.data(), n);

  if (upper_view.find(PID_MARKER) == std::string_view::npos) {
    std::memcpy(result.text.data(), value.data(), n);
    result.length = static_cast<uint16_t>(n);
    return result;
  }

  std::string digits = std::to_string(qb::rt::current_process_id() % PID_MODULUS);
  size_t out = 0;
  // Once out reaches 265, k is 0 and further text is dropped with cut set. With process identifier
  // 4711, run<PID>.qbr becomes run4711.qbr, length 11.
  auto append = [&](std::string_view text) {
    size_t k = std::min(text.size(), NAME_WIDTH - out);
    if (k < text.size()) result.cut = true;
    std::memcpy(result.text.data() + out, text.data(), k);
    out += k;
  };
  for (size_t i = 0; i < n;) {
    if (upper_view.substr(i, PID_MARKER.size()) == PID_MARKER) {
      append(digits);
      i += PID_MARKER.size();
    } else {
      append(value.substr(i, 1));
      ++i;
    }
  }
  result.length = static_cast<uint16_t>(out);
  return result;
}

void remove_leading_dot_slash(Bytes name_field) {
  if (name_field.size() < 2 || name_field[0] != '.' || name_field[1] != '/') return;
  // Source and target overlap, hence memmove. Given ././x, one call leaves ./x.
  std::memmove(name_field.data(), name_field.data() + 2, name_field.size() - 2);
  name_field[name_field.size() - 2] = ' ';
  name_field[name_field.size() - 1] = ' ';
}

NameSplitter::NameSplitter() {
  params_.fill(0);
  store_be16(params_, qb::rt::SJ_LENGTH, qb::rt::SJ_BLOCK_SIZE);
  params_[qb::rt::SJ_FLAG1] = 0;
  params_[qb::rt::SJ_FLAG2] = 4;
  store_be16(params_, qb::rt::SJ_SPLIT_BUFFER_LENGTH, NAME_WIDTH);
  store_be16(params_, qb::rt::SJ_JOIN_BUFFER_LENGTH, NAME_WIDTH);
  path_.fill(' ');
  base_.fill(' ');
  extension_.fill(' ');
}

uint16_t NameSplitter::path_length() const { return load_be16(params_, qb::rt::SJ_PATH_LENGTH); }
uint16_t NameSplitter::base_length() const { return load_be16(params_, qb::rt::SJ_BASE_LENGTH); }
uint16_t NameSplitter::extension_length() const {
  return load_be16(params_, qb::rt::SJ_EXT_LENGTH);
}

void NameSplitter::split(std::span<const char, NAME_WIDTH> name) {
  // Clearing before the call makes a length that the split does not write read as missing;
  // clearing again on failure discards anything written before it failed.
  store_be16(params_, qb::rt::SJ_PATH_LENGTH, 0);
  store_be16(params_, qb::rt::SJ_BASE_LENGTH, 0);
  store_be16(params_, qb::rt::SJ_EXT_LENGTH, 0);
  if (qb::rt::split_filename(params_.data(), name.data()) != qb::rt::OK) {
    store_be16(params_, qb::rt::SJ_PATH_LENGTH, 0);
    store_be16(params_, qb::rt::SJ_BASE_LENGTH, 0);
    store_be16(params_, qb::rt::SJ_EXT_LENGTH, 0);
    return;
  }
  take_part(name, load_be16(params_, qb::rt::SJ_PATH_OFFSET), path_length(), path_);
  take_part(name, load_be16(params_, qb::rt::SJ_BASE_OFFSET), base_length(), base_);
  take_part(name, load_be16(params_, qb::rt::SJ_EXT_OFFSET), extension_length(), extension_);
}

std::array<char, NAME_WIDTH> NameSplitter::quoted_directory() const {
  std::array<char, NAME_WIDTH> argument;
  argument.fill(' ');
  argument[0] = '"';
  size_t n = std::min<size_t>(path_length(), NAME_WIDTH - 1);
  std::memcpy(argument.data() + 1, path_.data(), n);
  if (1 + n < NAME_WIDTH) argument[1 + n] = '"';
  return argument;
}

void NameSplitter::create_directory() const {
  auto argument = quoted_directory();
  qb::rt::create_dir({argument.data(), argument.size()});
}

// The caller keeps extension within NAME_WIDTH characters, since it is copied whole. Its length
// goes into the parameter block for join.
void NameSplitter::default_extension(std::string_view extension) {
  size_t n = std::min<size_t>(extension_length(), NAME_WIDTH);
  bool blank =
      std::all_of(extension_.begin(), extension_.begin() + n, [](char c) { return c == ' '; });
  if (n != 0 && !blank) return;
  extension_.fill(' ');
  std::memcpy(extension_.data(), extension.data(), extension.size());
  store_be16(params_, qb::rt::SJ_EXT_LENGTH, static_cast<uint16_t>(extension.size()));
}

std::array<char, NAME_WIDTH> NameSplitter::join() {
  // Each part now starts at column 1 of its own field; the offsets left by split pointed into the
  // original name.
  store_be16(params_, qb::rt::SJ_PATH_OFFSET, 1);
  store_be16(params_, qb::rt::SJ_BASE_OFFSET, 1);
  store_be16(params_, qb::rt::SJ_EXT_OFFSET, 1);
  std::array<char, NAME_WIDTH> joined;
  joined.fill(' ');
  qb::rt::join_filename(params_.data(), joined.data(), path_.data(), base_.data(),
                        extension_.data());
  return joined;
}

void create_name_directory(NameSplitter& splitter, std::span<const char, NAME_WIDTH> name) {
  splitter.split(name);
  splitter.create_directory();
}

NumberingOutcome number_results_name(NameSplitter& splitter, std::span<char, NAME_WIDTH> name) {
  splitter.split(name);
  splitter.default_extension(DEFAULT_RESULTS_EXTENSION);
  splitter.create_directory();
  std::array<char, NAME_WIDTH> candidate = splitter.join();

  size_t last = NAME_WIDTH;
  while (last > 0 && candidate[last - 1] != '?') --last;
  if (last == 0) return NumberingOutcome::not_numbered;
  size_t first = last;
  while (first > 1 && candidate[first - 2] == '?') --first;
  size_t width = last - first + 1;

  // Every number from 1 to 9999 is tried at most once; a run narrower than four columns can
  // show only 10^width different names, so the search stops when those are used up. A run
  // wider than six columns gets the number with as many leading zeros as it needs.
  uint32_t distinct_names = 1;
  // Stopping at 9999 also keeps the product from overflowing for a wide run. Two columns give 100
  // attempts, the last of which shows as 00.
  for (size_t i = 0; i < width && distinct_names < HIGHEST_RUN_NUMBER; ++i) distinct_names *= 10;
  uint32_t attempts = std::min<uint32_t>(distinct_names, HIGHEST_RUN_NUMBER);

  for (uint32_t run_number = 1; run_number <= attempts; ++run_number) {
    uint32_t rest = run_number;
    // Digits go in from the right and every column of the run is rewritten, so nothing of the
    // previous number remains: 42 in three columns gives 042.
    for (size_t column = last; column >= first; --column) {
      candidate[column - 1] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    std::array<uint8_t, 16> details{};
    // Any status but OK counts as a free name. The caller's name is written here alone, so it
    // gains the default extension only together with a number.
    if (qb::rt::check_file_exist({candidate.data(), candidate.size()}, details.data()) !=
        qb::rt::OK) {
      std::copy(candidate.begin(), candidate.end(), name.begin());
      return NumberingOutcome::numbered;
    }
  }
  return NumberingOutcome::all_in_use;
}

}  // namespace qb::config
