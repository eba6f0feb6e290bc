// The callable file handler for line-sequential files on Windows: open for extension, write
// one record as a line ended by carriage return and line feed, the system's line
// terminator; close.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/name_field.h"
#include "runtime/real_services.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

// The descriptor's open_state is an index into this table of open handles.
std::vector<HANDLE>& line_handles() {
  static auto* table = new std::vector<HANDLE>;
  return *table;
}

int remember(HANDLE h) {
  auto& table = line_handles();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == nullptr) {
      table[i] = h;
      return static_cast<int>(i);
    }
  }
  table.push_back(h);
  return static_cast<int>(table.size() - 1);
}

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

void open_extend(LineFileDescriptor& fcd) {
  if (fcd.open_state >= 0) return set_status(fcd, "41");  // already open
  std::string name = file_name(fcd);
  if (injected_fault(FileOperation::open, name) != OK) return set_status(fcd, "30");
  if (name.empty()) return set_status(fcd, "31");  // no usable name
  // Appending handles add at the end even when several processes write one log.
  HANDLE h = CreateFileW(to_wide(name).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Status status = status_from_win32(GetLastError());
    if (status == FILE_NOT_FOUND) return set_status(fcd, "35");
    if (status == ACCESS_DENIED) return set_status(fcd, "37");
    return set_status(fcd, "30");
  }
  fcd.open_state = remember(h);
  set_status(fcd, "00");
}

void write_record(LineFileDescriptor& fcd) {
  if (fcd.open_state < 0) return set_status(fcd, "48");  // not open for output
  if (injected_fault(FileOperation::write, file_name(fcd)) != OK) return set_status(fcd, "30");
  size_t length = fcd.record_area == nullptr ? 0 : fcd.record_length;
  while (length > 0 && fcd.record_area[length - 1] == ' ') --length;
  std::string line(fcd.record_area == nullptr ? "" : std::string(fcd.record_area, length));
  line += "\r\n";
  HANDLE h = line_handles()[static_cast<size_t>(fcd.open_state)];
  size_t done = 0;
  while (done < line.size()) {
    DWORD put = 0;
    if (!WriteFile(h, line.data() + done, static_cast<DWORD>(line.size() - done), &put, nullptr) ||
        put == 0) {
      Status status = status_from_win32(GetLastError());  // kept for failure_reason
      return set_status(fcd, status == DISK_FULL ? "34" : "30");
    }
    done += put;
  }
  set_status(fcd, "00");
}

void close_line_file(LineFileDescriptor& fcd) {
  if (fcd.open_state < 0) return set_status(fcd, "42");  // not open
  if (injected_fault(FileOperation::close, file_name(fcd)) != OK) return set_status(fcd, "30");
  HANDLE& slot = line_handles()[static_cast<size_t>(fcd.open_state)];
  HANDLE h = slot;
  slot = nullptr;
  fcd.open_state = -1;
  bool closed = CloseHandle(h) != 0;
  if (!closed) status_from_win32(GetLastError());
  set_status(fcd, closed ? "00" : "30");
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
    close_line_file(fcd);
  } else {
    set_status(fcd, "9\0");  // an operation this handler does not offer
  }
  return result(fcd);
}

}  // namespace qb::rt
