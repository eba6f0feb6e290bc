// Operations on file names: delete, rename, check-exist, ensure-exists, create-directory
// and writing a directory through. The system calls are the platform's (file_ops_io.h).
#include <cstddef>
#include <string>

#include "runtime/bytes.h"
#include "runtime/file_ops_io.h"
#include "runtime/name_field.h"
#include "runtime/platform.h"
#include "runtime/real_services.h"

namespace qb::rt {
namespace {

// The 16-byte details block of check_file_exist.
constexpr size_t FD_SIZE = 0;  // 8-byte big-endian file size
constexpr size_t FD_DAY = 8;
constexpr size_t FD_MONTH = 9;
// The year is the one date part wider than a byte: it fills offsets 10 and 11, so the hours start
// at 12.
constexpr size_t FD_YEAR = 10;  // 2-byte big-endian
constexpr size_t FD_HOURS = 12;
constexpr size_t FD_MINUTES = 13;
constexpr size_t FD_SECONDS = 14;
constexpr size_t FD_HUNDREDTHS = 15;
constexpr size_t FD_BLOCK_SIZE = 16;

// Fills all 16 bytes, so the caller's buffer must hold at least FD_BLOCK_SIZE; no length is passed
// to check against. The year 2024 (0x07E8) is stored as 07 at offset 10 and E8 at offset 11.
void store_details(uint8_t* details, const FileDetails& info) {
  Bytes block(details, FD_BLOCK_SIZE);
  store_be64(block, FD_SIZE, info.size);
  block[FD_DAY] = info.day;
  block[FD_MONTH] = info.month;
  store_be16(block, FD_YEAR, info.year);
  block[FD_HOURS] = info.hours;
  block[FD_MINUTES] = info.minutes;
  block[FD_SECONDS] = info.seconds;
  block[FD_HUNDREDTHS] = info.hundredths;
}

}  // namespace

// The injected fault is asked for before the empty-name check, so a test can fail the call
// whatever the name. OK converts to false, so only a real fault returns early.
Status delete_file(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::remove, name)) return fault;
  if (name.empty()) return FILE_NOT_FOUND;
  return delete_named_file(name);
}

// Faults are matched on the old name alone. An empty old name counts as a missing file, an empty
// new name as a bad argument.
Status rename_file(std::string_view old_name_field, std::string_view new_name_field) {
  std::string old_name = parse_name_field(old_name_field);
  std::string new_name = parse_name_field(new_name_field);
  if (Status fault = injected_fault(FileOperation::rename, old_name)) return fault;
  if (old_name.empty()) return FILE_NOT_FOUND;
  if (new_name.empty()) return BAD_PARAMETER;
  return rename_named_file(old_name, new_name);
}

// A null details pointer asks only whether the file exists. On failure the caller's block is left
// unwritten.
Status check_file_exist(std::string_view name_field, uint8_t* details) {
  std::string name = parse_name_field(name_field);
  if (name.empty()) return FILE_NOT_FOUND;
  FileDetails info;
  if (Status status = named_file_details(name, &info)) return status;
  if (details != nullptr) store_details(details, info);
  return OK;
}

// An empty name is a bad parameter here, not a missing file as in delete_file, since there is
// nothing to create.
Status ensure_file_exists(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::create, name)) return fault;
  if (name.empty()) return BAD_PARAMETER;
  return create_named_file_if_missing(name);
}

// An empty name is passed on rather than refused; having no separator, it stands for the current
// directory.
Status flush_directory_of(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::flush, name)) return fault;
  return flush_directory_of_name(name);
}

// Trailing separators go before the fault check, so the fault and the platform see the same name:
// "logs//" becomes "logs". The last character is kept, so "/" stays the root.
Status create_dir(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  while (name.size() > 1 && is_path_separator(name.back())) name.pop_back();
  if (Status fault = injected_fault(FileOperation::create_dir, name)) return fault;
  if (name.empty()) return BAD_PARAMETER;
  return create_named_directory(name);
}

}  // namespace qb::rt
