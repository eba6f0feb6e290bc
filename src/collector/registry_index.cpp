// The registry index: each program name maps to its newest record, and each record links
// to the record of the same name chained before it, so the newest match is found by
// walking one short list.
#include "collector/registry_index.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collector/program_record.h"
#include "collector/registry.h"
#include "collector/results_format.h"

namespace qb::collector {
namespace {

constexpr uint32_t NONE = UINT32_MAX;

struct Entry {
  uint32_t address;
  uint32_t earlier;  // the entry of the same name's record chained before, or NONE
};

struct Index {
  uint32_t head = 0;    // the chain's head as the index last saw it
  uint32_t oldest = 0;  // the last record of the chain
  std::vector<Entry> entries;
  // name -> its newest entry; NONE for a name looked up that no record has (yet).
  std::unordered_map<std::string, uint32_t> newest;
  // The name of the last look-up, which is most often the name of the record added next
  // (a New program is looked up first): the addition then needs no second hash.
  std::pair<const std::string, uint32_t>* last_looked_up = nullptr;
};

Index& index() {
  static auto* the_index = new Index;
  return *the_index;
}

ConstBytes record_bytes(uint32_t address) {
  return ConstBytes(record_area(address), PROGRAM_RECORD_SIZE);
}

// The program-name bytes that the comparison looks at; false when they do not lie within
// the file-name field (such a record is never the same program as anything).
bool name_of(ConstBytes record, std::string_view* name) {
  uint16_t start = load_be16(record, PR_NAME_START);
  uint16_t length = load_be16(record, PR_NAME_LENGTH);
  if (!SameProgramAs::program_name_located(start, length)) return false;
  *name = std::string_view(
      reinterpret_cast<const char*>(record.data()) + PR_FILE_NAME.offset + (start - 1), length);
  return true;
}

void add(Index& ix, uint32_t address) {
  std::string_view name;
  if (!name_of(record_bytes(address), &name)) return;
  std::pair<const std::string, uint32_t>* slot = ix.last_looked_up;
  if (slot == nullptr || slot->first != name) {
    slot = &*ix.newest.try_emplace(std::string(name), NONE).first;
  }
  ix.entries.push_back({address, slot->second});
  slot->second = static_cast<uint32_t>(ix.entries.size() - 1);
}

void rebuild(Index& ix, uint32_t head) {
  ix.entries.clear();
  ix.newest.clear();
  ix.last_looked_up = nullptr;
  ix.head = head;
  ix.oldest = 0;
  std::vector<uint32_t> chain;
  for (uint32_t a = head; a != 0; a = load_native32(record_bytes(a), PR_NEXT)) chain.push_back(a);
  if (!chain.empty()) ix.oldest = chain.back();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) add(ix, *it);
}

bool same_file_name(ConstBytes record, ConstBytes key) {
  uint16_t length = load_be16(record, PR_FILE_NAME_LENGTH);
  if (length != load_be16(key, PR_FILE_NAME_LENGTH) || length > PR_FILE_NAME.width) return false;
  return std::equal(record.begin() + PR_FILE_NAME.offset,
                    record.begin() + PR_FILE_NAME.offset + length,
                    key.begin() + PR_FILE_NAME.offset);
}

}  // namespace

RegistryMatch find_in_registry(uint32_t head, ConstBytes key, bool compare_timestamps,
                               bool key_named_by_compilation) {
  Index& ix = index();
  if (ix.head != head) rebuild(ix, head);
  RegistryMatch match{0, ix.oldest};
  std::string_view name;
  if (!name_of(key, &name)) return match;
  // Elements of the map keep their address when it grows, so the pointer stays good.
  ix.last_looked_up = &*ix.newest.try_emplace(std::string(name), NONE).first;
  SameProgramAs same_as_key(key, compare_timestamps);
  for (uint32_t e = ix.last_looked_up->second; e != NONE; e = ix.entries[e].earlier) {
    uint32_t address = ix.entries[e].address;
    if (same_as_key(record_bytes(address)) &&
        (!(key_named_by_compilation || named_by_compilation(address)) ||
         same_file_name(record_bytes(address), key))) {
      match.found = address;
      break;
    }
  }
  return match;
}

void record_added(uint32_t new_head) {
  Index& ix = index();
  if (load_native32(record_bytes(new_head), PR_NEXT) != ix.head) {
    rebuild(ix, new_head);
    return;
  }
  if (ix.head == 0) ix.oldest = new_head;
  ix.head = new_head;
  add(ix, new_head);
}

}  // namespace qb::collector
