// Building, checking and applying the rollback journal of a results file.
#include "collector/results_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace qb::collector {
namespace {

// Reads a whole file; ENOENT is reported through *absent.
std::string read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes, bool* absent) {
  bytes->clear();
  *absent = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *absent = errno == ENOENT;
    return std::string("cannot open: ") + std::strerror(errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return "is a directory";
  }
  bytes->resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  for (;;) {
    if (done == bytes->size()) bytes->resize(done + (1 << 16));  // the file may have grown
    ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      return std::string("cannot read: ") + std::strerror(error);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes->resize(done);
  ::close(fd);
  return {};
}

}  // namespace

// The checksum of a whole journal: its header with the checksum field as zeros, then its
// body, so that no field of either goes unchecked.
uint64_t whole_checksum(ConstBytes journal) {
  std::array<uint8_t, JOURNAL_HEADER_SIZE> header{};
  std::copy_n(journal.begin(), JOURNAL_HEADER_SIZE, header.begin());
  store_be64(header, JH_CHECKSUM, 0);
  uint64_t h = journal_checksum(header);
  return (h * 0x9E3779B97F4A7C15ull) ^ journal_checksum(journal.subspan(JOURNAL_HEADER_SIZE));
}

std::string journal_name(std::string_view results_name) {
  std::string name(results_name);
  name += JOURNAL_SUFFIX;
  return name;
}

uint64_t journal_checksum(ConstBytes bytes) {
  // Four lanes of multiply-and-rotate over little-endian words: fast enough to be lost
  // beside the write of the journal, and no torn or shifted body passes it by chance.
  constexpr uint64_t PRIME = 0x9E3779B97F4A7C15ull;
  uint64_t lanes[4] = {1, 2, 3, 4};
  size_t i = 0;
  auto word = [&](size_t at) {
    uint64_t w = 0;
    for (int k = 7; k >= 0; --k) w = (w << 8) | bytes[at + static_cast<size_t>(k)];
    return w;
  };
  for (; i + 32 <= bytes.size(); i += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t v = lanes[lane] ^ word(i + 8 * static_cast<size_t>(lane));
      v *= PRIME;
      lanes[lane] = (v << 31) | (v >> 33);
    }
  }
  uint64_t h = bytes.size() * PRIME;
  for (uint64_t lane : lanes) h = ((h ^ lane) * PRIME) ^ (h >> 29);
  for (; i < bytes.size(); ++i) h = ((h ^ bytes[i]) * PRIME) ^ (h >> 29);
  return h ^ (h >> 32);
}

std::vector<uint8_t> build_journal(ConstBytes original, std::span<const FileRange> ranges) {
  size_t body = 0;
  uint32_t count = 0;
  for (const FileRange& r : ranges) {
    if (r.offset >= original.size()) continue;
    body += JOURNAL_RANGE_HEADER_SIZE + std::min<uint64_t>(r.length, original.size() - r.offset);
    ++count;
  }
  std::vector<uint8_t> journal(JOURNAL_HEADER_SIZE + body);
  Bytes out(journal);
  size_t at = JOURNAL_HEADER_SIZE;
  for (const FileRange& r : ranges) {
    if (r.offset >= original.size()) continue;
    uint32_t length =
        static_cast<uint32_t>(std::min<uint64_t>(r.length, original.size() - r.offset));
    store_be64(out, at + JR_OFFSET, r.offset);
    store_be32(out, at + JR_LENGTH, length);
    at += JOURNAL_RANGE_HEADER_SIZE;
    std::memcpy(journal.data() + at, original.data() + r.offset, length);
    at += length;
  }
  store_text(out, JH_MAGIC, JOURNAL_MAGIC);
  store_be64(out, JH_ORIGINAL_SIZE, original.size());
  store_be32(out, JH_RANGE_COUNT, count);
  store_be64(out, JH_BODY_SIZE, body);
  store_be32(out, JH_RESERVED, 0);
  store_be64(out, JH_CHECKSUM, whole_checksum(journal));
  return journal;
}

std::optional<JournalContent> decode_journal(ConstBytes journal) {
  if (journal.size() < JOURNAL_HEADER_SIZE) return std::nullopt;
  if (load_text(journal, JH_MAGIC) != JOURNAL_MAGIC) return std::nullopt;
  uint64_t body = load_be64(journal, JH_BODY_SIZE);
  if (body != journal.size() - JOURNAL_HEADER_SIZE) return std::nullopt;
  ConstBytes rest = journal.subspan(JOURNAL_HEADER_SIZE);
  if (load_be32(journal, JH_RESERVED) != 0) return std::nullopt;
  if (load_be64(journal, JH_CHECKSUM) != whole_checksum(journal)) return std::nullopt;
  JournalContent content;
  content.original_size = load_be64(journal, JH_ORIGINAL_SIZE);
  uint32_t count = load_be32(journal, JH_RANGE_COUNT);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (rest.size() - at < JOURNAL_RANGE_HEADER_SIZE) return std::nullopt;
    uint64_t offset = load_be64(rest, at + JR_OFFSET);
    uint32_t length = load_be32(rest, at + JR_LENGTH);
    at += JOURNAL_RANGE_HEADER_SIZE;
    if (rest.size() - at < length) return std::nullopt;
    if (offset > content.original_size || length > content.original_size - offset) {
      return std::nullopt;
    }
    content.ranges.push_back({offset, rest.subspan(at, length)});
    at += length;
  }
  if (at != rest.size()) return std::nullopt;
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
  std::string journal_problem = read_file_bytes(journal_name(path), &journal, &absent);
  std::string problem = read_file_bytes(path, bytes, &absent);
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
