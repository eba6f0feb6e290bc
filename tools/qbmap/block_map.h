// The block map: what qbcobc knows about the blocks of one compiled module, and the one
// contract between the instrumenter and every report. A results entry names a module and a
// compile time stamp; its map says which program, paragraph and source lines each block
// number stands for, and which blocks are the arms of each branching statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::qbmap {

inline constexpr int MAP_FORMAT_VERSION = 1;
inline constexpr const char* MAP_FORMAT_NAME = "quilbrane-block-map";
inline constexpr const char* MAP_EXTENSION = ".qbmap";

// How the module's markers record: execution counts, "ran in this run" (a plain store of 1,
// so accumulated files count the runs in which a block ran), or one bit per block.
enum class MarkerMode { COUNTS, HITS, BITS };

// What a block starts at. An implicit arm is one the instrumenter added (an ELSE or WHEN
// OTHER or NOT AT END the source lacks) so that the outcome is counted.
enum class BlockKind {
  PARAGRAPH,
  SECTION,
  ENTRY,
  THEN,
  ELSE,
  IMPLICIT_ELSE,
  WHEN,
  OTHER,
  IMPLICIT_OTHER,
  PERFORM_BODY,
  SEARCH_WHEN,
  AT_END,
  NOT_AT_END,
  INVALID_KEY,
  NOT_INVALID_KEY,
  SIZE_ERROR,
  NOT_SIZE_ERROR,
  OVERFLOW,
  NOT_OVERFLOW,
  EXCEPTION,
  NOT_EXCEPTION,
  END_OF_PAGE,
  NOT_END_OF_PAGE,
  IMPLICIT_PHRASE,
  CONTINUATION,
};

// A place in a source file: an index into BlockMap::sources and a line (from 1).
struct SourceLine {
  uint32_t source = 0;
  uint32_t line = 0;
  bool operator==(const SourceLine&) const = default;
};

struct Block {
  uint32_t number = 0;    // from 1, as the coverage buffer numbers items
  std::string program;    // PROGRAM-ID of the program the block belongs to
  std::string section;    // empty outside sections
  std::string paragraph;  // empty before the first paragraph of a section or division
  BlockKind kind = BlockKind::PARAGRAPH;
  uint32_t source = 0;  // where the block starts
  uint32_t first_line = 0;
  uint32_t last_line = 0;
  // The start of every statement the block covers, in order: each runs exactly as often as
  // the block is entered. A block may hold no statement (an empty arm).
  std::vector<SourceLine> statements;
  bool operator==(const Block&) const = default;
};

// One outcome of a branching statement and the block counting it.
struct BranchArm {
  uint32_t block = 0;
  BlockKind kind = BlockKind::THEN;
  bool operator==(const BranchArm&) const = default;
};

// A statement with several outcomes (IF, EVALUATE, SEARCH, READ ... AT END, ...).
struct Branch {
  std::string kind;  // the verb in upper case: "IF", "EVALUATE", "READ", ...
  std::string program;
  uint32_t source = 0;
  uint32_t line = 0;
  std::vector<BranchArm> arms;
  bool operator==(const Branch&) const = default;
};

// A paragraph or section as a report lists it (LCOV's functions): its first block counts
// its entries.
struct Paragraph {
  std::string program;
  std::string section;
  std::string name;  // the paragraph's name, or the section's for a section's own entry
  uint32_t source = 0;
  uint32_t first_line = 0;
  uint32_t last_line = 0;
  uint32_t block = 0;
  bool operator==(const Paragraph&) const = default;
};

struct Program {
  std::string name;    // PROGRAM-ID
  std::string parent;  // the containing program of a nested one, else empty
  uint32_t source = 0;
  uint32_t line = 0;
  bool operator==(const Program&) const = default;
};

// What a source file was when the module was compiled, so that a report can tell a source
// edited since (its counts would land on the wrong lines).
struct SourceStamp {
  uint64_t size = 0;
  std::string hash;  // source_hash of its bytes
  bool operator==(const SourceStamp&) const = default;
};

// Lines the user took out of coverage, with a comment in the source ("*> qb: no cover", a
// start/stop range) or by paragraph name: their statements, branches and paragraphs count
// in no total and the reports show them as excluded.
struct Exclusion {
  uint32_t source = 0;
  uint32_t first_line = 0;
  uint32_t last_line = 0;
  std::string why;  // "no cover comment", "paragraph PARA matches --exclude-paragraph ..."
  bool operator==(const Exclusion&) const = default;
};

struct BlockMap {
  int format_version = MAP_FORMAT_VERSION;
  std::string module;     // the module's file name without directory, e.g. "LGCHECK.so"
  std::string timestamp;  // 14 characters, YYYYMMDDhhmmss, as the control block holds it
  MarkerMode mode = MarkerMode::COUNTS;
  uint32_t item_count = 0;
  std::vector<std::string> sources;  // absolute paths as the compiler saw them
  std::vector<Program> programs;
  std::vector<Paragraph> paragraphs;
  std::vector<Block> blocks;  // ordered by number, 1 .. item_count
  std::vector<Branch> branches;
  // Parallel to sources when recorded (maps of older instrumenters have none).
  std::vector<SourceStamp> source_stamps;
  std::vector<Exclusion> exclusions;
  bool operator==(const BlockMap&) const = default;
};

// The hash a stamp records: "fnv1a64:" and 16 hexadecimal digits of the bytes' 64-bit
// FNV-1a. It tells an edited file from the compiled one; it is no protection against
// deliberate collisions, and needs none.
std::string source_hash(std::string_view bytes);
// The stamp of a file as it is now; nothing when it cannot be read.
std::optional<SourceStamp> stamp_of_file(const std::string& path);

// The counting mode byte the module's control block registers with (results-file mode).
uint8_t results_mode_of(MarkerMode mode);

const char* marker_mode_name(MarkerMode mode);
std::optional<MarkerMode> marker_mode_from_name(const std::string& name);
const char* block_kind_name(BlockKind kind);
std::optional<BlockKind> block_kind_from_name(std::string_view name);

// The map's file beside a module file: the module's path with its extension (if any)
// replaced by ".qbmap": "bin/LGCHECK.so" -> "bin/LGCHECK.qbmap", "bin/ledger" ->
// "bin/ledger.qbmap".
std::string map_path_for_module(const std::string& module_path);

// Serialises a map as JSON text (stable key order, one block per line group). Names are
// bytes: those that are not UTF-8 are escaped losslessly (doc/map-format.md), and decode_map
// gives them back exactly.
std::string encode_map(const BlockMap& map);

// Parses and checks a map. On failure returns nothing and says why in *error (the problem
// and where: "block 7: first_line is 0"). Checks: format name and version, a 14-digit time
// stamp, blocks numbered 1..item_count in order, every source index in range, every arm and
// paragraph naming an existing block.
std::optional<BlockMap> decode_map(const std::string& text, std::string* error);

// File helpers: write atomically (temporary file and rename; on failure no temporary file
// is left and nothing is thrown); read and decode. Errors name the file.
bool write_map_file(const std::string& path, const BlockMap& map, std::string* error);
std::optional<BlockMap> read_map_file(const std::string& path, std::string* error);

}  // namespace qb::qbmap
