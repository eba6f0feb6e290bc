// Building, checking and applying the rollback journal of a results file.
#include "collector/results_journal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "runtime/services.h"

namespace qb::collector {
namespace {

constexpr uint64_t PRIME = 0x9E3779B97F4A7C15ull;

uint64_t fold(uint64_t sum, ConstBytes piece) {
  return ((sum ^ journal_checksum(piece)) * PRIME) ^ (sum >> 31);
}

uint64_t header_sum(std::array<uint8_t, JOURNAL_HEADER_SIZE> header) {
  store_be64(header, JH_CHECKSUM, 0);
  return fold(0, header);
}

}  // namespace

std::string journal_name(std::string_view results_name) {
  std::string name(results_name);
  name += JOURNAL_SUFFIX;
  return name;
}

uint64_t journal_checksum(ConstBytes bytes) {
  // Four lanes of multiply-and-rotate over little-endian words: fast enough to be lost
  // beside the write of the journal, and no torn or shifted piece passes it by chance.
  uint64_t lanes[4] = {1, 2, 3, 4};
  size_t i = 0;
  auto word = [&](size_t at) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + at, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  };
  for (; i + 32 <= bytes.size(); i += 32) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t v = (lanes[lane] ^ word(i + 8 * lane)) * PRIME;
      lanes[lane] = (v << 31) | (v >> 33);
    }
  }
  uint64_t h = bytes.size() * PRIME;
  for (uint64_t lane : lanes) h = ((h ^ lane) * PRIME) ^ (h >> 29);
  for (; i < bytes.size(); ++i) h = ((h ^ bytes[i]) * PRIME) ^ (h >> 29);
  return h ^ (h >> 32);
}

uint64_t JournalPlan::size() const {
  uint64_t total = JOURNAL_HEADER_SIZE + range_headers.size() * JOURNAL_RANGE_HEADER_SIZE;
  for (const SavedRange& r : content.ranges) total += r.bytes.size();
  return total;
}

JournalPlan plan_journal(ConstBytes original, std::span<const FileRange> ranges) {
  JournalPlan plan;
  plan.content.original_size = original.size();
  for (const FileRange& r : ranges) {
    if (r.offset >= original.size()) continue;
    uint32_t length =
        static_cast<uint32_t>(std::min<uint64_t>(r.length, original.size() - r.offset));
    std::array<uint8_t, JOURNAL_RANGE_HEADER_SIZE> range_header{};
    store_be64(range_header, JR_OFFSET, r.offset);
    store_be32(range_header, JR_LENGTH, length);
    plan.range_headers.push_back(range_header);
    plan.content.ranges.push_back({r.offset, original.subspan(r.offset, length)});
  }
  Bytes header(plan.header);
  store_text(header, JH_MAGIC, JOURNAL_MAGIC);
  store_be64(header, JH_ORIGINAL_SIZE, original.size());
  store_be32(header, JH_RANGE_COUNT, static_cast<uint32_t>(plan.range_headers.size()));
  store_be64(header, JH_BODY_SIZE, plan.size() - JOURNAL_HEADER_SIZE);
  store_be32(header, JH_RESERVED, 0);
  uint64_t sum = header_sum(plan.header);
  for (size_t i = 0; i < plan.range_headers.size(); ++i) {
    sum = fold(fold(sum, plan.range_headers[i]), plan.content.ranges[i].bytes);
  }
  store_be64(header, JH_CHECKSUM, sum);
  return plan;
}

std::vector<uint8_t> build_journal(ConstBytes original, std::span<const FileRange> ranges) {
  JournalPlan plan = plan_journal(original, ranges);
  std::vector<uint8_t> journal(plan.header.begin(), plan.header.end());
  for (size_t i = 0; i < plan.range_headers.size(); ++i) {
    journal.insert(journal.end(), plan.range_headers[i].begin(), plan.range_headers[i].end());
    ConstBytes bytes = plan.content.ranges[i].bytes;
    journal.insert(journal.end(), bytes.begin(), bytes.end());
  }
  return journal;
}

std::optional<JournalContent> decode_journal(ConstBytes journal) {
  if (journal.size() < JOURNAL_HEADER_SIZE) return std::nullopt;
  if (load_text(journal, JH_MAGIC) != JOURNAL_MAGIC) return std::nullopt;
  uint64_t body = load_be64(journal, JH_BODY_SIZE);
  if (body != journal.size() - JOURNAL_HEADER_SIZE) return std::nullopt;
  ConstBytes rest = journal.subspan(JOURNAL_HEADER_SIZE);
  if (load_be32(journal, JH_RESERVED) != 0) return std::nullopt;
  std::array<uint8_t, JOURNAL_HEADER_SIZE> header{};
  std::copy_n(journal.begin(), JOURNAL_HEADER_SIZE, header.begin());
  uint64_t sum = header_sum(header);
  JournalContent content;
  content.original_size = load_be64(journal, JH_ORIGINAL_SIZE);
  uint32_t count = load_be32(journal, JH_RANGE_COUNT);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (rest.size() - at < JOURNAL_RANGE_HEADER_SIZE) return std::nullopt;
    uint64_t offset = load_be64(rest, at + JR_OFFSET);
    uint32_t length = load_be32(rest, at + JR_LENGTH);
    sum = fold(sum, rest.subspan(at, JOURNAL_RANGE_HEADER_SIZE));
    at += JOURNAL_RANGE_HEADER_SIZE;
    if (rest.size() - at < length) return std::nullopt;
    sum = fold(sum, rest.subspan(at, length));
    if (offset > content.original_size || length > content.original_size - offset) {
      return std::nullopt;
    }
    content.ranges.push_back({offset, rest.subspan(at, length)});
    at += length;
  }
  if (at != rest.size() || sum != load_be64(journal, JH_CHECKSUM)) return std::nullopt;
  return content;
}

void apply_journal(const JournalContent& journal, std::vector<uint8_t>& file) {
  // Every saved range lies within the original size, so resizing first makes room.
  file.resize(journal.original_size);
  for (const SavedRange& r : journal.ranges) {
    std::copy(r.bytes.begin(), r.bytes.end(), file.begin() + static_cast<ptrdiff_t>(r.offset));
  }
}

std::string read_restored_view(const std::string& path, std::vector<uint8_t>* bytes,
                               JournalFinding* finding) {
  *finding = JournalFinding::none;
  bool absent = false;
  std::vector<uint8_t> journal;
  std::string journal_problem = rt::read_whole_file(journal_name(path), &journal, &absent);
  std::string problem = rt::read_whole_file(path, bytes, &absent);
  if (!journal_problem.empty()) return problem;  // no journal to be read: the file as it is
  std::optional<JournalContent> content = decode_journal(journal);
  if (!content) {
    *finding = JournalFinding::incomplete;
    return problem;
  }
  // A file that vanished after its journal was made reads as the empty file it restores to.
  if (!problem.empty() && !absent) return problem;
  apply_journal(*content, *bytes);
  *finding = JournalFinding::restored;
  return {};
}

}  // namespace qb::collector
