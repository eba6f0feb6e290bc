// The registry index: each program name maps to its records in the order they were
// chained, so the newest match is found from the back of one short list.
#include "collector/registry_index.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "collector/program_record.h"
#include "collector/registry.h"
#include "collector/results_format.h"

namespace qb::collector {
namespace {

struct Index {
  uint32_t head = 0;    // the chain's head as the index last saw it
  uint32_t oldest = 0;  // the last record of the chain
  std::unordered_map<std::string, std::vector<uint32_t>> by_name;  // oldest first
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
bool name_of(ConstBytes record, std::string* name) {
  uint16_t start = load_be16(record, PR_NAME_START);
  uint16_t length = load_be16(record, PR_NAME_LENGTH);
  if (!SameProgramAs::program_name_located(start, length)) return false;
  name->assign(reinterpret_cast<const char*>(record.data()) + PR_FILE_NAME.offset + (start - 1),
               length);
  return true;
}

void add(Index& ix, uint32_t address) {
  std::string name;
  if (name_of(record_bytes(address), &name)) ix.by_name[name].push_back(address);
}

void rebuild(Index& ix, uint32_t head) {
  ix.by_name.clear();
  ix.head = head;
  ix.oldest = 0;
  std::vector<uint32_t> chain;
  for (uint32_t a = head; a != 0; a = load_native32(record_bytes(a), PR_NEXT)) chain.push_back(a);
  if (!chain.empty()) ix.oldest = chain.back();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) add(ix, *it);
}

}  // namespace

RegistryMatch find_in_registry(uint32_t head, ConstBytes key, bool compare_timestamps) {
  Index& ix = index();
  if (ix.head != head) rebuild(ix, head);
  RegistryMatch match{0, ix.oldest};
  std::string name;
  if (!name_of(key, &name)) return match;
  auto bucket = ix.by_name.find(name);
  if (bucket == ix.by_name.end()) return match;
  SameProgramAs same_as_key(key, compare_timestamps);
  for (auto it = bucket->second.rbegin(); it != bucket->second.rend(); ++it) {
    if (same_as_key(record_bytes(*it))) {
      match.found = *it;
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
