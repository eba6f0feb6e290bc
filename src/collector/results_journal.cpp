// Building, checking and applying the rollback journal of a results file.
#include "collector/results_journal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "runtime/services.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qb::collector {
namespace {

// Builds, checks and applies a rollback record holding a file's original size and the old bytes of
// the ranges that change. ChangedRanges compares writes with the original as they arrive and sums
// the old bytes on the way; plan_journal turns the ranges into headers and pieces, reusing those
// sums when given them. decode_journal recomputes the checksum and yields content only if it
// agrees, and apply_journal then copies the old bytes back. Writer and reader must fold the same
// pieces in the same order, or a sound journal is rejected.
constexpr uint64_t PRIME = 0x9E3779B97F4A7C15ull;

// Takes a finished piece sum, so plan_with can use sums made earlier and still reach the value
// decode_journal gets by folding the bytes themselves.
uint64_t fold_sum(uint64_t sum, uint64_t piece_sum) {
  return ((sum ^ piece_sum) * PRIME) ^ (sum >> 31);
}

uint64_t fold(uint64_t sum, ConstBytes piece) { return fold_sum(sum, journal_checksum(piece)); }

// The largest range the journal joins (a 4-byte length, and one transfer of the file).
constexpr uint64_t LARGEST_RANGE = uint64_t{1} << 30;

uint64_t header_sum(std::array<uint8_t, JOURNAL_HEADER_SIZE> header) {
  // The checksum cannot cover itself, so its field counts as zero when writing and when reading.
  // The array is a copy; the caller's header is unchanged.
  store_be64(header, JH_CHECKSUM, 0);
  return fold(0, header);
}

}  // namespace

std::string journal_name(std::string_view results_name) {
  std::string name(results_name);
  name += JOURNAL_SUFFIX;
  return name;
}

std::string spare_journal_name(std::string_view results_name) {
  std::string name(results_name);
  name += SPARE_SUFFIX;
  return name;
}

// Four lanes of multiply-and-rotate over little-endian words: fast enough to be lost
// beside the write of the journal, and no torn or shifted piece passes it by chance. The
// four lanes fit one 256-bit vector where the processor multiplies 64-bit lanes (chosen
// once, at the first call): the same sums, in well under half the time.
namespace {

void absorb_blocks_portable(uint64_t* lanes, const uint8_t* bytes, size_t blocks) {
  for (size_t b = 0; b < blocks; ++b, bytes += 32) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t w;
      // The bytes may lie at any alignment, so the word is copied out; the swap below gives
      // big-endian machines the same value.
      std::memcpy(&w, bytes + 8 * lane, sizeof w);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      uint64_t v = (lanes[lane] ^ w) * PRIME;
      lanes[lane] = (v << 31) | (v >> 33);
    }
  }
}

using AbsorbBlocks = void (*)(uint64_t*, const uint8_t*, size_t);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Must give exactly the sums of the portable routine, since a journal may be checked on another
// processor than the one that made it. No byte swap is needed because x86-64 is little-endian.
__attribute__((target("avx512f,avx512dq,avx512vl"))) void absorb_blocks_vector(uint64_t* lanes,
                                                                               const uint8_t* bytes,
                                                                               size_t blocks) {
  const __m256i prime = _mm256_set1_epi64x(static_cast<long long>(PRIME));
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
  for (size_t b = 0; b < blocks; ++b, bytes += 32) {
    __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    v = _mm256_rol_epi64(_mm256_mullo_epi64(_mm256_xor_si256(v, words), prime), 31);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v);
}

AbsorbBlocks chosen_absorb_blocks() {
  __builtin_cpu_init();
  // The target attribute permits instructions from all three sets, so a processor lacking one must
  // get the portable routine.
  bool vector = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                __builtin_cpu_supports("avx512vl");
  return vector ? absorb_blocks_vector : absorb_blocks_portable;
}
#else
AbsorbBlocks chosen_absorb_blocks() { return absorb_blocks_portable; }
#endif

}  // namespace

// The sum does not depend on how the bytes are split over calls, because an unfinished 32-byte
// block waits in carry_. After 20 bytes, a call with 50 takes 12 to fill that block, absorbs one
// whole block from the 38 left and carries 6.
template <typename Blocks>
void ChecksumStream::update_with(ConstBytes bytes, Blocks blocks) {
  if (bytes.empty()) return;  // (an empty span may have no address to copy from)
  total_ += bytes.size();
  size_t i = 0;
  if (carried_ > 0) {
    size_t take = std::min(sizeof carry_ - carried_, bytes.size());
    std::memcpy(carry_ + carried_, bytes.data(), take);
    carried_ += take;
    i = take;
    // Without this return the code below would set carried_ to 0 and lose the bytes just added.
    if (carried_ < sizeof carry_) return;
    blocks(lanes_, carry_, 1);
    carried_ = 0;
  }
  size_t whole = (bytes.size() - i) / 32;
  blocks(lanes_, bytes.data() + i, whole);
  i += 32 * whole;
  carried_ = bytes.size() - i;
  if (carried_ > 0) std::memcpy(carry_, bytes.data() + i, carried_);
}

void ChecksumStream::update(ConstBytes bytes) {
  static const AbsorbBlocks blocks = chosen_absorb_blocks();
  update_with(bytes, blocks);
}

void ChecksumStream::update_portable(ConstBytes bytes) {
  update_with(bytes, absorb_blocks_portable);
}

// Changes no state, so a sum can be taken midway and updates can go on, as range_sums relies on.
// The total length and the carried tail are mixed in here because the lanes hold whole blocks
// only.
uint64_t ChecksumStream::finish() const {
  uint64_t h = total_ * PRIME;
  for (uint64_t lane : lanes_) h = ((h ^ lane) * PRIME) ^ (h >> 29);
  for (size_t i = 0; i < carried_; ++i) h = ((h ^ carry_[i]) * PRIME) ^ (h >> 29);
  return h ^ (h >> 32);
}

uint64_t journal_checksum(ConstBytes bytes) {
  ChecksumStream sum;
  sum.update(bytes);
  return sum.finish();
}

void ChangedRanges::start(ConstBytes original) {
  original_ = original;
  ranges_.clear();
  closed_sums_.clear();
  open_sum_ = ChecksumStream();
  written_to_ = 0;
  in_order_ = true;
}

void ChangedRanges::add(uint64_t offset, ConstBytes bytes) {
  if (!in_order_) return;
  // Ranges and sums grow only at the end, so a write that starts before the end of the last one
  // cannot be placed. Recording then stops until the next start.
  if (offset < written_to_) {
    in_order_ = false;
    return;
  }
  written_to_ = offset + bytes.size();
  // Bytes past the original end need no saving: restoring the original size cuts them off.
  uint64_t end = std::min<uint64_t>(written_to_, original_.size());
  for (uint64_t at = offset; at < end;) {
    // Blocks are aligned to the file, not to the write. Were JOURNAL_BLOCK 4096, a write from 5000
    // to 9000 would be compared in two pieces, split at 8192.
    uint64_t block_end = std::min(end, (at / JOURNAL_BLOCK + 1) * JOURNAL_BLOCK);
    size_t length = static_cast<size_t>(block_end - at);
    const uint8_t* now = bytes.data() + (at - offset);
    ConstBytes before = original_.subspan(static_cast<size_t>(at), length);
    if (std::memcmp(now, before.data(), length) != 0) {
      FileRange* last = ranges_.empty() ? nullptr : &ranges_.back();
      if (last != nullptr && last->offset + last->length == at &&
          last->length + length <= LARGEST_RANGE) {
        last->length += static_cast<uint32_t>(length);
      } else {
        // The finished range's sum is put away before the stream is reset, which keeps
        // closed_sums_ one shorter than ranges_; range_sums supplies the last.
        if (last != nullptr) closed_sums_.push_back(open_sum_.finish());
        open_sum_ = ChecksumStream();
        ranges_.push_back({at, static_cast<uint32_t>(length)});
      }
      // Sums the old bytes, not the new ones, because the old ones are what the journal saves.
      open_sum_.update(before);
    }
    at = block_end;
  }
}

std::vector<uint64_t> ChangedRanges::range_sums() const {
  std::vector<uint64_t> sums = closed_sums_;
  if (!ranges_.empty()) sums.push_back(open_sum_.finish());
  return sums;
}

uint64_t JournalPlan::size() const {
  uint64_t total = JOURNAL_HEADER_SIZE + range_headers.size() * JOURNAL_RANGE_HEADER_SIZE;
  for (const SavedRange& r : content.ranges) total += r.bytes.size();
  return total;
}

namespace {

// The plan's pieces and header; the checksum of range i's saved bytes is sum_of(i, bytes).
template <typename SumOf>
JournalPlan plan_with(ConstBytes original, std::span<const FileRange> ranges, SumOf sum_of) {
  JournalPlan plan;
  plan.content.original_size = original.size();
  std::vector<uint64_t> sums;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const FileRange& r = ranges[i];
    // A range wholly in the appended part has no old bytes to save. Skipping it lets the plan's
    // indexes fall behind i, so sums are collected to match the plan while sum_of still gets the
    // index in ranges.
    if (r.offset >= original.size()) continue;
    // With an original of 1000 bytes, a range at 900 of length 300 is cut to 100.
    uint32_t length =
        static_cast<uint32_t>(std::min<uint64_t>(r.length, original.size() - r.offset));
    std::array<uint8_t, JOURNAL_RANGE_HEADER_SIZE> range_header{};
    store_be64(range_header, JR_OFFSET, r.offset);
    store_be32(range_header, JR_LENGTH, length);
    plan.range_headers.push_back(range_header);
    ConstBytes saved = original.subspan(r.offset, length);
    plan.content.ranges.push_back({r.offset, saved});
    sums.push_back(sum_of(i, saved));
  }
  Bytes header(plan.header);
  store_text(header, JH_MAGIC, JOURNAL_MAGIC);
  store_be64(header, JH_ORIGINAL_SIZE, original.size());
  store_be32(header, JH_RANGE_COUNT, static_cast<uint32_t>(plan.range_headers.size()));
  store_be64(header, JH_BODY_SIZE, plan.size() - JOURNAL_HEADER_SIZE);
  store_be32(header, JH_RESERVED, 0);
  // Taken after the other header fields are stored, since it covers them.
  uint64_t sum = header_sum(plan.header);
  for (size_t i = 0; i < plan.range_headers.size(); ++i) {
    sum = fold_sum(fold(sum, plan.range_headers[i]), sums[i]);
  }
  store_be64(header, JH_CHECKSUM, sum);
  return plan;
}

}  // namespace

JournalPlan plan_journal(ConstBytes original, std::span<const FileRange> ranges) {
  return plan_with(original, ranges,
                   [](size_t, ConstBytes saved) { return journal_checksum(saved); });
}

JournalPlan plan_journal(ConstBytes original, std::span<const FileRange> ranges,
                         std::span<const uint64_t> range_sums) {
  assert(range_sums.size() == ranges.size());
  return plan_with(original, ranges, [&](size_t i, ConstBytes saved) {
    // A range cut at the end of the original is not what was summed: sum it here.
    return saved.size() == ranges[i].length ? range_sums[i] : journal_checksum(saved);
  });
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
  // Rejects a journal cut short or followed by extra bytes; the size test above keeps the
  // subtraction from wrapping.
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
    // The position never passes the end of rest, so these subtractions cannot wrap, and a falsely
    // huge range count stops here when the bytes run out.
    if (rest.size() - at < JOURNAL_RANGE_HEADER_SIZE) return std::nullopt;
    uint64_t offset = load_be64(rest, at + JR_OFFSET);
    uint32_t length = load_be32(rest, at + JR_LENGTH);
    sum = fold(sum, rest.subspan(at, JOURNAL_RANGE_HEADER_SIZE));
    at += JOURNAL_RANGE_HEADER_SIZE;
    if (rest.size() - at < length) return std::nullopt;
    sum = fold(sum, rest.subspan(at, length));
    // Written as a subtraction because offset + length could wrap. With original size 1000, offset
    // 990 and length 20 are refused; apply_journal copies without checking and depends on this.
    if (offset > content.original_size || length > content.original_size - offset) {
      return std::nullopt;
    }
    // A view into journal, whose bytes must stay in place while the content is used.
    content.ranges.push_back({offset, rest.subspan(at, length)});
    at += length;
  }
  if (at != rest.size() || sum != load_be64(journal, JH_CHECKSUM)) return std::nullopt;
  return content;
}

void apply_journal(const JournalContent& journal, std::vector<uint8_t>& file) {
  // Every saved range lies within the original size, so resizing first makes room.
  file.resize(journal.original_size);
  // Fixed bytes go to fixed offsets, so applying the same journal again gives the same file.
  for (const SavedRange& r : journal.ranges) {
    std::copy(r.bytes.begin(), r.bytes.end(), file.begin() + static_cast<ptrdiff_t>(r.offset));
  }
}

// Restores in memory only; the results file and its journal are not written.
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
