// Trace output to "trace.out": buffered 2-byte values and the header records that name
// the program the values that follow belong to.
#include "collector/trace.h"

#include <algorithm>
#include <cstring>

#include "collector/log.h"
#include "collector/registry.h"
#include "collector/results_file.h"
#include "collector/state.h"
#include "collector/write_failures.h"

namespace qb::collector {
namespace {

constexpr std::string_view TRACE_FILE_NAME = "trace.out";
constexpr uint16_t TRACE_FILE_NOT_CREATED = 43;
constexpr uint16_t UNREGISTERED_MESSAGE = 20;
constexpr uint32_t UNREGISTERED_ERROR = 1;
constexpr uint8_t HEADER_FILL = 0xFF;
constexpr size_t HEADER_NAME_OFFSET = 3;
// A header is 6 + L bytes (L even) or 7 + L (L odd) and must fit the trace buffer.
constexpr uint16_t HEADER_NAME_LIMIT = TRACE_BUFFER_SIZE - 7;

bool trace_file_open() { return state().config[config::TRACE_FILE_OPEN] == 1; }

// Writes bytes of the trace buffer at the write offset. Nothing goes anywhere while the
// file is not open: the handle of a file that was never created (or already closed) may
// by now belong to another file.
void write_trace_bytes(uint32_t count) {
  CollectorState& s = state();
  if (!trace_file_open()) return;
  s.return_code = rt::write_file(s.trace_handle, s.trace_offset, count, 0, s.trace_buffer.data());
  if (s.return_code != rt::OK) note_write_failure(TRACE_FILE_NAME, s.return_code);
  s.trace_offset += count;
}

void flush() {
  CollectorState& s = state();
  if (s.trace_entry_count == 0) return;
  write_trace_bytes(2u * s.trace_entry_count);
  s.trace_entry_count = 0;
}

// The header record for the program in the work copy: FF FF, the high-order byte of the
// file-name length L, the first L bytes of the file name, then FF bytes up to an even
// length of at least three of them.
void write_header(uint32_t record_address) {
  CollectorState& s = state();
  flush();
  const RecordBytes& work = s.work_copy;
  uint16_t length = std::min(load_be16(work, PR_FILE_NAME_LENGTH), HEADER_NAME_LIMIT);
  s.trace_buffer.fill(HEADER_FILL);
  store_be16(s.trace_buffer, 2, length);
  std::memcpy(s.trace_buffer.data() + HEADER_NAME_OFFSET, work.data() + PR_FILE_NAME.offset,
              length);
  write_trace_bytes((length + 1u) / 2u * 2u + 6u);
  s.trace_header_address = record_address;
}

void create_trace_file() {
  CollectorState& s = state();
  s.trace_buffer.fill(' ');
  std::memcpy(s.trace_buffer.data(), TRACE_FILE_NAME.data(), TRACE_FILE_NAME.size());
  std::string_view name_field(reinterpret_cast<const char*>(s.trace_buffer.data()),
                              TRACE_BUFFER_SIZE);
  rt::Status status = create_stream_file(name_field, s.trace_buffer[0], &s.trace_handle);
  s.return_code = status;
  s.trace_offset = 0;
  s.trace_entry_count = 0;  // values collected before the file existed are dropped
  if (status == rt::OK) {
    s.config[config::TRACE_FILE_OPEN] = 1;
  } else {
    show_message(TRACE_FILE_NOT_CREATED);
  }
}

}  // namespace

void set_up_trace(uint32_t record_address) {
  if (!trace_file_open()) create_trace_file();
  set_log_line("TRACE OUTPUT");
  write_log_record();
  log_line().fill(' ');
  write_header(record_address);
}

void trace_value(uint8_t* block, const uint8_t* value) {
  CollectorState& s = state();
  set_up_log_descriptor();
  if (cfg(config::CFG_DISABLED)) return;
  ConstBytes head(block, PCB_HEAD_SIZE);
  uint32_t record_address = load_native32(head, PCB_RECORD_ADDRESS);
  // A block that was never registered still holds its mode byte where the record
  // address goes, so a zero buffer address marks it as surely as a zero record address.
  if (record_address == 0 || load_native32(head, PCB_BUFFER_ADDRESS) == 0) {
    fatal_error(UNREGISTERED_MESSAGE, UNREGISTERED_ERROR, program_word_detail(UNREGISTERED_ERROR));
  }
  // Every value belongs to the nearest header before it: a program made current by a
  // registration that wrote no header gets its header before its first value.
  if (record_address != s.current_record_address || record_address != s.trace_header_address) {
    s.current_record_address = record_address;
    load_record();
    write_header(record_address);
  }
  ++s.trace_entry_count;
  std::memcpy(s.trace_buffer.data() + 2 * (s.trace_entry_count - 1), value, 2);
  if (s.trace_entry_count == TRACE_BUFFER_VALUES || cfg(config::CFG_COMMIT_TRACE)) flush();
}

void close_trace() {
  CollectorState& s = state();
  s.trace_header_address = 0;
  if (!trace_file_open()) return;
  flush();
  if (rt::Status status = close_stream_file(s.trace_handle)) {
    note_write_failure(TRACE_FILE_NAME, status);
  }
  s.config[config::TRACE_FILE_OPEN] = 0;
}

}  // namespace qb::collector
