// Section look-up by name: for each file of each open context, the first section records
// of each upper-cased name and of each name as written. Kept current as records are
// written (indexing appends them, updates append created sections and rewrite records in
// place with their names unchanged) and built from the index itself whenever it does not
// cover exactly the index as it stands.
#include <cstring>

#include "ini/reader.h"

namespace qb::ini {
namespace {

uint64_t names_key(uint32_t context, uint16_t file_number) {
  return (uint64_t{context} << 16) | file_number;
}

SectionNames& loaded_file_names(Reader& r) {
  return r.section_names[names_key(r.context, r.loaded_file)];
}

void keep_first(SectionNames::Firsts& firsts, uint32_t offset, bool created) {
  if (firsts.any == SectionNames::NONE) firsts.any = offset;
  if (!created && firsts.read_from_file == SectionNames::NONE) firsts.read_from_file = offset;
}

void add(SectionNames& names, uint32_t offset, const char* upper, const char* written,
         uint16_t length, bool created) {
  keep_first(names.upper[std::string(upper, length)], offset, created);
  keep_first(names.written[std::string(written, length)], offset, created);
}

// Reads the whole index, as the scan does: record after record up to its end, stopping
// at a record whose name length no record can have.
void build(Reader& r, SectionNames& names) {
  names = SectionNames{};
  uint32_t offset = 0;
  while (offset < r.file.section_end) {
    const uint8_t* p = window_at(r, Index::sections, offset, SR_HEADER_SIZE);
    uint16_t length = load_be16(ConstBytes(p, SR_HEADER_SIZE), SR_NAME_LENGTH.offset);
    uint32_t body_start = load_be32(ConstBytes(p, SR_HEADER_SIZE), SR_BODY_START.offset);
    if (length > MAX_NAME) break;  // a damaged index: nothing past here is found
    p = window_at(r, Index::sections, offset, SR_HEADER_SIZE + 2u * length);
    const char* upper = reinterpret_cast<const char*>(p + SR_HEADER_SIZE);
    add(names, offset, upper, upper + length, length, body_start == CREATED_BODY_START);
    offset += SR_HEADER_SIZE + 2u * length;
  }
  names.end = r.file.section_end;
  names.complete = true;
}

}  // namespace

void note_section_record(Reader& r, const SectionRecord& record) {
  if (r.loaded_file == 0) return;
  SectionNames& names = loaded_file_names(r);
  if (record.offset == 0) {
    names = SectionNames{};
    names.complete = true;
  }
  if (!names.complete) return;
  if (record.offset == names.end) {
    add(names, record.offset, record.upper, record.written, record.name_length, record.created());
    names.end += record.size();
  } else if (record.offset > names.end) {
    names.complete = false;  // not written in order: read the index again when needed
  }
}

bool look_up_section(Reader& r, bool case_sensitive, bool include_created, uint32_t* offset) {
  SectionNames& names = loaded_file_names(r);
  if (!names.complete || names.end != r.file.section_end) build(r, names);
  auto& by_name = case_sensitive ? names.written : names.upper;
  auto found = by_name.find(std::string(r.section_name, r.section_name_length));
  if (found == by_name.end()) return false;
  uint32_t first = include_created ? found->second.any : found->second.read_from_file;
  if (first == SectionNames::NONE) return false;
  *offset = first;
  return true;
}

void forget_section_names(Reader& r, uint32_t context) {
  std::erase_if(r.section_names, [context](const auto& entry) {
    return static_cast<uint32_t>(entry.first >> 16) == context;
  });
}

}  // namespace qb::ini
