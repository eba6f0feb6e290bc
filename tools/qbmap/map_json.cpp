// The map's JSON form: encoding (through nlohmann), and a decoder over the map's own JSON
// reader that checks every reference so that a report never follows a block number or
// source index that is not there.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "block_map.h"
#include "json_document.h"
#include "json_text.h"

namespace qb::qbmap {
namespace {

using nlohmann::ordered_json;

// Every name goes through the lossless escape of bytes that are not UTF-8.
std::string text(const std::string& bytes) { return bytes_to_json_text(bytes); }

ordered_json encode_block(const Block& b) {
  ordered_json statements = ordered_json::array();
  for (const SourceLine& s : b.statements) statements.push_back({s.source, s.line});
  // A braced list whose entries are all pairs starting with a string becomes a JSON object, and
  // ordered_json keeps the members in this order. The kind is written by name and kind_field looks
  // that name up again, so a renamed kind makes maps already written unreadable.
  return {{"number", b.number},
          {"program", text(b.program)},
          {"section", text(b.section)},
          {"paragraph", text(b.paragraph)},
          {"kind", block_kind_name(b.kind)},
          {"source", b.source},
          {"first_line", b.first_line},
          {"last_line", b.last_line},
          {"statements", statements}};
}

// Decoding failures travel as this exception inside the decoder only; the caller gets text.
struct MapError {
  // Each within or within_block on the way out puts its place in front, so the final text reads
  // like: block 7: missing "kind".
  std::string what;
};

using json::Value;

// A name as stored: the JSON text with the byte escapes undone (most names hold none).
std::string bytes_of(std::string_view text) {
  // The characters that stand for bytes, U+10FF80 to U+10FFFF, all begin with the byte F4 in
  // UTF-8, so text without F4 can be copied as it is. For example, the byte E9 is stored as
  // U+10FFE9, spelt F4 8F BF A9, and takes the slower path below.
  if (text.find('\xF4') == std::string_view::npos) return std::string(text);
  return json_text_to_bytes(std::string(text));
}

Value field(const Value& object, const char* key) {
  // Tested before the lookup, so that a number or an array where an object belongs is reported as
  // such and not as a missing member.
  if (!object.is_object()) throw MapError{"expected an object"};
  Value v = object;
  if (!object.find(key, &v)) throw MapError{std::string("missing \"") + key + "\""};
  return v;
}

// Returns an owned string with the escapes undone, so decoded names do not refer back to the JSON
// text.
std::string text_field(const Value& object, const char* key) {
  const Value v = field(object, key);
  if (!v.is_string()) throw MapError{std::string("\"") + key + "\" is not a string"};
  return bytes_of(v.as_string());
}

uint32_t number_field(const Value& object, const char* key) {
  const Value v = field(object, key);
  // A value held as signed passes when it is not negative; fractions, negative numbers and strings
  // are refused.
  if (!v.is_unsigned() && !(v.is_integer() && v.as_integer() >= 0)) {
    throw MapError{std::string("\"") + key + "\" is not a whole number"};
  }
  const uint64_t n = v.as_unsigned();
  // The range is tested on the 64-bit value before narrowing; otherwise 4294967297 would turn into
  // 1 and could pass as a valid source index or block number.
  if (n > UINT32_MAX) throw MapError{std::string("\"") + key + "\" is too large"};
  return static_cast<uint32_t>(n);
}

// Loops over the result need no type check of their own; a missing member and one of another type
// both end as a MapError. An empty array is accepted.
Value array_field(const Value& object, const char* key) {
  const Value v = field(object, key);
  if (!v.is_array()) throw MapError{std::string("\"") + key + "\" is not an array"};
  return v;
}

BlockKind kind_field(const Value& object) {
  const Value v = field(object, "kind");
  if (!v.is_string()) throw MapError{"\"kind\" is not a string"};
  const std::string_view text = v.as_string();
  // Most names hold no escape: looked up as they stand, without building a string.
  if (text.find('\xF4') == std::string_view::npos) {
    // A failed lookup falls through to the code below, which repeats it with an owned name and
    // builds the error from that.
    if (auto kind = block_kind_from_name(text)) return *kind;
  }
  const std::string name = bytes_of(text);
  auto kind = block_kind_from_name(name);
  if (!kind) throw MapError{"unknown kind \"" + name + "\""};
  return *kind;
}

// Runs one element's decoding and puts "where" in front of any error.
template <typename F>
auto within(const std::string& where, F&& f) {
  try {
    // Returns whatever f returns, so a decoded element can be handed straight to push_back; when f
    // throws, nothing is added to the list.
    return f();
  } catch (const MapError& e) {
    throw MapError{where + ": " + e.what};
  }
}

// The same for block `number`, whose name is only built when it is needed.
template <typename F>
void within_block(size_t number, F&& f) {
  try {
    f();
  } catch (const MapError& e) {
    throw MapError{"block " + std::to_string(number) + ": " + e.what};
  }
}

void check_source(const BlockMap& map, uint32_t source) {
  // Indexes start at 0: with three sources, 0 to 2 pass and 3 is refused. The sources must
  // therefore be decoded before anything that refers to them.
  if (source >= map.sources.size()) {
    throw MapError{"source index " + std::to_string(source) + " is out of range"};
  }
}

void check_block_ref(const BlockMap& map, uint32_t block) {
  // Block numbers start at 1, so 0 is refused and item_count itself is valid. The bound stands for
  // the real number of blocks only after decode_checked has compared the two, which is why
  // paragraphs and branches are read after the blocks.
  if (block < 1 || block > map.item_count) {
    throw MapError{"block " + std::to_string(block) + " does not exist"};
  }
}

// Checks the form only, 14 decimal digits; whether they make a real date and time is not looked
// at.
bool is_timestamp(const std::string& s) {
  if (s.size() != 14) return false;
  for (char c : s) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char
    // above 7F can have.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The map's fields are read here, in the order of their checks, so that a map with several
// faults always names the same one. A member this decoder does not know is skipped: a new
// field is read by adding its line below (text_field, number_field or array_field on its
// object) and its member to BlockMap.
BlockMap decode_checked(const Value& j) {
  BlockMap map;
  // Format and version come first, so that a file of another kind or version is named as that and
  // not by some field it happens to lack.
  if (text_field(j, "format") != MAP_FORMAT_NAME) throw MapError{"not a block map"};
  map.format_version = static_cast<int>(number_field(j, "version"));
  if (map.format_version != MAP_FORMAT_VERSION) {
    throw MapError{"map format version " + std::to_string(map.format_version) +
                   " is not supported (this tool reads version " +
                   std::to_string(MAP_FORMAT_VERSION) + ")"};
  }
  map.module = text_field(j, "module");
  map.timestamp = text_field(j, "timestamp");
  if (!is_timestamp(map.timestamp)) throw MapError{"timestamp is not 14 digits"};
  const std::string mode = text_field(j, "mode");
  auto m = marker_mode_from_name(mode);
  if (!m) throw MapError{"unknown mode \"" + mode + "\""};
  map.mode = *m;
  map.item_count = number_field(j, "item_count");
  // Read ahead of programs, blocks, paragraphs, branches and exclusions, since check_source
  // compares their indexes with the size of this list.
  const Value sources = array_field(j, "sources");
  map.sources.reserve(sources.size());
  for (const Value s : sources) {
    if (!s.is_string()) throw MapError{"sources: not a string"};
    map.sources.push_back(bytes_of(s.as_string()));
  }
  for (const Value p : array_field(j, "programs")) {
    map.programs.push_back(within("program", [&] {
      // Braced initialisers are evaluated from left to right, so when several members are missing
      // the leftmost is the one reported. They also fill Program by position: changing the order
      // of its members means changing this list.
      Program program{text_field(p, "name"), text_field(p, "parent"), number_field(p, "source"),
                      number_field(p, "line")};
      check_source(map, program.source);
      return program;
    }));
  }
  const Value blocks = array_field(j, "blocks");
  // From here on item_count equals the number of blocks, which lets check_block_ref test against
  // it alone.
  if (blocks.size() != map.item_count) {
    throw MapError{"item_count is " + std::to_string(map.item_count) + " but there are " +
                   std::to_string(blocks.size()) + " blocks"};
  }
  map.blocks.reserve(blocks.size());
  for (const Value b : blocks) {
    // Decoded in place: a block is only moved when the map is.
    Block& block = map.blocks.emplace_back();
    // The new block is already in the list, so size() is its number counted from 1: the first
    // block is checked, and named in errors, as block 1. The reference stays valid because nothing
    // else is added to map.blocks while the block is decoded.
    within_block(map.blocks.size(), [&] {
      block.number = number_field(b, "number");
      // Numbers must run 1, 2, 3 without gaps or repeats, so that block n is found at blocks[n -
      // 1].
      if (block.number != map.blocks.size()) throw MapError{"blocks are not numbered in order"};
      block.program = text_field(b, "program");
      block.section = text_field(b, "section");
      block.paragraph = text_field(b, "paragraph");
      block.kind = kind_field(b);
      block.source = number_field(b, "source");
      check_source(map, block.source);
      block.first_line = number_field(b, "first_line");
      block.last_line = number_field(b, "last_line");
      // Both ends belong to the range: 12-12 is a single line, while 12-11 and anything starting
      // at 0 are refused.
      if (block.first_line == 0 || block.last_line < block.first_line) {
        throw MapError{"lines " + std::to_string(block.first_line) + "-" +
                       std::to_string(block.last_line) + " are not a range"};
      }
      const Value statements = array_field(b, "statements");
      block.statements.reserve(statements.size());
      for (const Value s : statements) {
        if (!s.is_array() || s.size() != 2 || !s[0].is_unsigned() || !s[1].is_unsigned() ||
            s[1].as_unsigned() == 0 || s[1].as_unsigned() > UINT32_MAX) {
          throw MapError{"a statement is not [source, line]"};
        }
        // The source index has had no upper check yet, so it is clamped before narrowing. A plain
        // cast would turn 4294967296 into 0, a valid index; clamped to 4294967295 it is left for
        // check_source to refuse.
        SourceLine at{static_cast<uint32_t>(std::min<uint64_t>(s[0].as_unsigned(), UINT32_MAX)),
                      static_cast<uint32_t>(s[1].as_unsigned())};
        check_source(map, at.source);
        block.statements.push_back(at);
      }
    });
  }
  for (const Value p : array_field(j, "paragraphs")) {
    map.paragraphs.push_back(within("paragraph", [&] {
      Paragraph paragraph{text_field(p, "program"),      text_field(p, "section"),
                          text_field(p, "name"),         number_field(p, "source"),
                          number_field(p, "first_line"), number_field(p, "last_line"),
                          number_field(p, "block")};
      check_source(map, paragraph.source);
      // Every paragraph must name an existing block; one with block 0 makes the whole map fail.
      check_block_ref(map, paragraph.block);
      return paragraph;
    }));
  }
  for (const Value br : array_field(j, "branches")) {
    map.branches.push_back(within("branch", [&] {
      Branch branch;
      branch.kind = text_field(br, "kind");
      branch.program = text_field(br, "program");
      branch.source = number_field(br, "source");
      check_source(map, branch.source);
      branch.line = number_field(br, "line");
      for (const Value a : array_field(br, "arms")) {
        // An arm's kind goes through kind_field and must be a known block kind, unlike the
        // branch's own kind, which is kept as free text.
        BranchArm arm{number_field(a, "block"), kind_field(a)};
        check_block_ref(map, arm.block);
        branch.arms.push_back(arm);
      }
      return branch;
    }));
  }
  // Optional: source stamps (one per source) and exclusions.
  Value stamps = j;
  // When the member is absent the list stays empty, which matches encode_map leaving out an empty
  // list. When present, its length must match: a stamp carries no source index, so its position
  // alone ties it to a source.
  if (j.find("source_stamps", &stamps)) {
    if (!stamps.is_array() || stamps.size() != map.sources.size()) {
      throw MapError{"source_stamps: not one per source"};
    }
    for (const Value st : stamps) {
      map.source_stamps.push_back(within("source stamp", [&] {
        const Value size = field(st, "size");
        // Read directly because number_field would refuse a size above 4294967295.
        if (!size.is_unsigned()) throw MapError{"\"size\" is not a whole number"};
        return SourceStamp{size.as_unsigned(), text_field(st, "hash")};
      }));
    }
  }
  Value exclusions = j;
  // Absent means no exclusions; a member that is present but not an array is an error and not
  // taken as empty.
  if (j.find("exclusions", &exclusions)) {
    if (!exclusions.is_array()) throw MapError{"exclusions: not an array"};
    for (const Value e : exclusions) {
      map.exclusions.push_back(within("exclusion", [&] {
        Exclusion exclusion{number_field(e, "source"), number_field(e, "first_line"),
                            number_field(e, "last_line"), text_field(e, "why")};
        check_source(map, exclusion.source);
        return exclusion;
      }));
    }
  }
  return map;
}

}  // namespace

std::string encode_map(const BlockMap& map) {
  ordered_json j;
  j["format"] = MAP_FORMAT_NAME;
  // The value comes from the map and not from the constant, while decode_checked accepts only
  // MAP_FORMAT_VERSION; a map meant to be read back must carry that version.
  j["version"] = map.format_version;
  j["module"] = text(map.module);
  j["timestamp"] = text(map.timestamp);
  j["mode"] = marker_mode_name(map.mode);
  // Derived from the mode for other readers of the JSON; decode_checked does not read it and
  // restores the mode from "mode" alone.
  j["results_mode"] = results_mode_of(map.mode);
  // Written as stored, not counted from the blocks. A map with item_count 12 and 11 blocks is
  // encoded without complaint but refused when read.
  j["item_count"] = map.item_count;
  j["sources"] = ordered_json::array();
  for (const std::string& source : map.sources) j["sources"].push_back(text(source));
  j["programs"] = ordered_json::array();
  for (const Program& p : map.programs) {
    j["programs"].push_back({{"name", text(p.name)},
                             {"parent", text(p.parent)},
                             {"source", p.source},
                             {"line", p.line}});
  }
  j["paragraphs"] = ordered_json::array();
  for (const Paragraph& p : map.paragraphs) {
    j["paragraphs"].push_back({{"program", text(p.program)},
                               {"section", text(p.section)},
                               {"name", text(p.name)},
                               {"source", p.source},
                               {"first_line", p.first_line},
                               {"last_line", p.last_line},
                               {"block", p.block}});
  }
  j["blocks"] = ordered_json::array();
  for (const Block& b : map.blocks) j["blocks"].push_back(encode_block(b));
  j["branches"] = ordered_json::array();
  for (const Branch& b : map.branches) {
    // Built before the branch itself, so that a branch without arms still gets an empty array,
    // which array_field requires on reading.
    ordered_json arms = ordered_json::array();
    for (const BranchArm& a : b.arms)
      arms.push_back({{"block", a.block}, {"kind", block_kind_name(a.kind)}});
    j["branches"].push_back({{"kind", text(b.kind)},
                             {"program", text(b.program)},
                             {"source", b.source},
                             {"line", b.line},
                             {"arms", arms}});
  }
  // What the sources were at compile time, and the user's exclusions: written only when
  // there are any, so that maps without them read as before.
  if (!map.source_stamps.empty()) {
    j["source_stamps"] = ordered_json::array();
    for (const SourceStamp& st : map.source_stamps) {
      j["source_stamps"].push_back({{"size", st.size}, {"hash", st.hash}});
    }
  }
  if (!map.exclusions.empty()) {
    j["exclusions"] = ordered_json::array();
    for (const Exclusion& e : map.exclusions) {
      j["exclusions"].push_back({{"source", e.source},
                                 {"first_line", e.first_line},
                                 {"last_line", e.last_line},
                                 {"why", text(e.why)}});
    }
  }
  // Every string is valid UTF-8 by now; replacing rather than throwing is only a guard.
  return j.dump(1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// Returns a map only when all checks pass, never a partly filled one. The error text is set on
// failure only, and error may be null.
std::optional<BlockMap> decode_map(const std::string& text, std::string* error) {
  json::Document document;
  if (!document.parse(text)) {
    if (error) *error = "not valid JSON";
    return std::nullopt;
  }
  try {
    return decode_checked(document.root());
  } catch (const MapError& e) {
    if (error) *error = e.what;
  }
  return std::nullopt;
}

bool write_map_file(const std::string& path, const BlockMap& map, std::string* error) {
  // A device or a FIFO at the name is written in place: renaming over it would replace it.
  struct stat existing {};
  // stat follows links, so a link to a regular file counts as regular. When nothing exists at
  // path, stat fails and the temporary file route below is taken.
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    std::ofstream out(path, std::ios::binary);
    out << encode_map(map);
    // Flushed before the stream is tested, so that an error in writing out the buffered end is
    // seen too.
    out.flush();
    if (!out && error) *error = "cannot write " + path;
    return static_cast<bool>(out);
  }
  // Beside the target, because rename does not work across file systems.
  const std::string temporary = path + ".tmp";
  bool written = false;
  try {
    // Encoded before the temporary file is opened, so an exception while encoding leaves no new
    // file behind. The stream is closed at the end of this block, ahead of the rename.
    const std::string encoded = encode_map(map);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << encoded;
    out.flush();
    written = static_cast<bool>(out);
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) {
    if (error) *error = "cannot write " + temporary;
    // The result is ignored: the file may never have been created, and the failure is already
    // reported.
    std::remove(temporary.c_str());
    return false;
  }
  // On POSIX the rename replaces an existing file in one step, so a reader sees the old map or the
  // new one. If it fails, path is unchanged and only the temporary file is removed.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    if (error) *error = "cannot rename " + temporary + " to " + path;
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<BlockMap> read_map_file(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Kept apart from the caller's error so that the path can be put in front, as in: a.json: not
  // valid JSON.
  std::string why;
  auto map = decode_map(text.str(), &why);
  if (!map && error) *error = path + ": " + why;
  return map;
}

}  // namespace qb::qbmap
