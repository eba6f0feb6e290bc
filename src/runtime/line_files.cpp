// The callable file handler for line-sequential files: open for extension, write one
// record as a line, close.
#include <cstring>
#include <string>

#include "runtime/line_file_io.h"
#include "runtime/name_field.h"
#include "runtime/real_services.h"

namespace qb::rt {
namespace {

void set_status(LineFileDescriptor& fcd, const char (&code)[3]) {
  fcd.file_status[0] = code[0];
  fcd.file_status[1] = code[1];
}

// "00" is success; an unsuccessful file status comes back as a status too: its two
// characters as a big-endian number ("48" gives 0x3438).
Status result(const LineFileDescriptor& fcd) {
  if (fcd.file_status[0] == '0') return OK;
  return static_cast<Status>((static_cast<uint8_t>(fcd.file_status[0]) << 8) |
                             static_cast<uint8_t>(fcd.file_status[1]));
}

std::string file_name(const LineFileDescriptor& fcd) {
  if (fcd.name_area == nullptr) return {};
  return parse_name_field(std::string_view(fcd.name_area, fcd.name_area_length));
}

const char* status_code(LineIo outcome) {
  switch (outcome) {
    case LineIo::ok:
      return "00";
    case LineIo::not_found:
      return "35";
    case LineIo::access_denied:
      return "37";
    case LineIo::disk_full:
      return "34";
    default:
      return "30";
  }
}

void set_status(LineFileDescriptor& fcd, LineIo outcome) {
  const char* code = status_code(outcome);
  fcd.file_status[0] = code[0];
  fcd.file_status[1] = code[1];
}

void open_extend(LineFileDescriptor& fcd) {
  if (fcd.open_state >= 0) return set_status(fcd, "41");  // already open
  std::string name = file_name(fcd);
  if (injected_fault(FileOperation::open, name) != OK) return set_status(fcd, "30");
  if (name.empty()) return set_status(fcd, "31");  // no usable name
  int state = -1;
  LineIo outcome = open_line_file(name, &state);
  if (outcome == LineIo::ok) fcd.open_state = state;
  set_status(fcd, outcome);
}

void write_record(LineFileDescriptor& fcd) {
  if (fcd.open_state < 0) return set_status(fcd, "48");  // not open for output
  if (injected_fault(FileOperation::write, file_name(fcd)) != OK) return set_status(fcd, "30");
  size_t length = fcd.record_area == nullptr ? 0 : fcd.record_length;
  while (length > 0 && fcd.record_area[length - 1] == ' ') --length;
  std::string record(fcd.record_area == nullptr ? "" : std::string(fcd.record_area, length));
  set_status(fcd, write_line(fcd.open_state, record));
}

void close_record_file(LineFileDescriptor& fcd) {
  if (fcd.open_state < 0) return set_status(fcd, "42");  // not open
  if (injected_fault(FileOperation::close, file_name(fcd)) != OK) return set_status(fcd, "30");
  int state = fcd.open_state;
  fcd.open_state = -1;
  set_status(fcd, close_line_file(state) ? "00" : "30");
}

}  // namespace

Status extfh(const uint8_t* opcode, LineFileDescriptor& fcd) {
  if (opcode == nullptr) {
    set_status(fcd, "9\0");
  } else if (std::memcmp(opcode, OP_OPEN_EXTEND, 2) == 0) {
    open_extend(fcd);
  } else if (std::memcmp(opcode, OP_WRITE, 2) == 0) {
    write_record(fcd);
  } else if (std::memcmp(opcode, OP_CLOSE, 2) == 0) {
    close_record_file(fcd);
  } else {
    set_status(fcd, "9\0");  // an operation this handler does not offer
  }
  return result(fcd);
}

}  // namespace qb::rt
