// Names of the map's enumerations, the map file's place beside its module, and source
// stamps.
#include "block_map.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace qb::qbmap {
namespace {

// Translates marker modes and block kinds to and from their names, derives a map's path from its
// module's, and fingerprints source files. Each enumeration has a single table that name_in and
// value_in search in opposite directions, so a listed name reads back as the value it came from.
constexpr std::array<std::pair<MarkerMode, const char*>, 3> MODE_NAMES{{
    {MarkerMode::COUNTS, "counts"},
    {MarkerMode::HITS, "hits"},
    {MarkerMode::BITS, "bits"},
}};

// A new BlockKind needs a row here and a larger array size. Without the row it still compiles, but
// its name is "?", which does not read back.
constexpr std::array<std::pair<BlockKind, const char*>, 25> KIND_NAMES{{
    {BlockKind::PARAGRAPH, "paragraph"},
    {BlockKind::SECTION, "section"},
    {BlockKind::ENTRY, "entry"},
    {BlockKind::THEN, "then"},
    {BlockKind::ELSE, "else"},
    {BlockKind::IMPLICIT_ELSE, "implicit else"},
    {BlockKind::WHEN, "when"},
    {BlockKind::OTHER, "other"},
    {BlockKind::IMPLICIT_OTHER, "implicit other"},
    {BlockKind::PERFORM_BODY, "perform body"},
    {BlockKind::SEARCH_WHEN, "search when"},
    {BlockKind::AT_END, "at end"},
    {BlockKind::NOT_AT_END, "not at end"},
    {BlockKind::INVALID_KEY, "invalid key"},
    {BlockKind::NOT_INVALID_KEY, "not invalid key"},
    {BlockKind::SIZE_ERROR, "size error"},
    {BlockKind::NOT_SIZE_ERROR, "not size error"},
    {BlockKind::OVERFLOW, "overflow"},
    {BlockKind::NOT_OVERFLOW, "not overflow"},
    {BlockKind::EXCEPTION, "exception"},
    {BlockKind::NOT_EXCEPTION, "not exception"},
    {BlockKind::END_OF_PAGE, "end of page"},
    {BlockKind::NOT_END_OF_PAGE, "not end of page"},
    {BlockKind::IMPLICIT_PHRASE, "implicit phrase"},
    {BlockKind::CONTINUATION, "continuation"},
}};

template <typename Table, typename Value>
const char* name_in(const Table& table, Value value) {
  for (const auto& [v, name] : table) {
    if (v == value) return name;
  }
  return "?";
}

// Value comes first so that callers can name it and leave Table to be deduced.
template <typename Value, typename Table>
std::optional<Value> value_in(const Table& table, std::string_view name) {
  for (const auto& [v, n] : table) {
    if (name == n) return v;
  }
  return std::nullopt;
}

}  // namespace

// COUNTS and HITS share mode 2, so this byte alone does not tell them apart.
uint8_t results_mode_of(MarkerMode mode) { return mode == MarkerMode::BITS ? 1 : 2; }

const char* marker_mode_name(MarkerMode mode) { return name_in(MODE_NAMES, mode); }

std::optional<MarkerMode> marker_mode_from_name(const std::string& name) {
  return value_in<MarkerMode>(MODE_NAMES, name);
}

const char* block_kind_name(BlockKind kind) { return name_in(KIND_NAMES, kind); }

std::optional<BlockKind> block_kind_from_name(std::string_view name) {
  return value_in<BlockKind>(KIND_NAMES, name);
}

std::string map_path_for_module(const std::string& module_path) {
  const size_t slash = module_path.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // Only the last dot counts. In "a.b/ledger" it is at 1, before the base at 4, so the extension
  // is appended: "a.b/ledger.qbmap".
  const size_t dot = module_path.find_last_of('.');
  // A dot in a directory name or a leading dot (a hidden file) is not an extension.
  if (dot == std::string::npos || dot <= base) return module_path + MAP_EXTENSION;
  return module_path.substr(0, dot) + MAP_EXTENSION;
}

std::string source_hash(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // The bytes must be unsigned: a negative char would be sign-extended and flip the upper bits of
  // the hash. The multiplication wraps modulo 2^64, as FNV-1a expects.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char text[32];
  // Zero padding keeps the width fixed: 8 characters of prefix, 16 digits and the terminator take
  // 25 of the 32 bytes.
  std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::optional<SourceStamp> stamp_of_file(const std::string& path) {
  // Binary mode keeps line ends untranslated, so size and hash describe the bytes as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is normal, but a read error would leave a partial text, which
  // must not be stamped. An empty file gets a stamp of size 0.
  if (in.bad()) return std::nullopt;
  return SourceStamp{bytes.size(), source_hash(bytes)};
}

}  // namespace qb::qbmap
