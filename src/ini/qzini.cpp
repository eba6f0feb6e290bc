// The call interface of the reader: copies the request in and back, checks the handle
// and dispatches the function codes.
#include "ini/qzini.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "ini/reader.h"
#include "ini/update.h"

namespace qb::ini {
namespace {

// The identification mark that tools search files for.
[[gnu::used]] constexpr char IDENTIFICATION[] = "\r\n@(#)VrnQZI 1.3.02nrV>\r\n";

Reader& storage() {
  static Reader& r = *new Reader;  // never destroyed: used at process exit
  return r;
}

int32_t entry(std::span<void* const> parameters) {
  void* p[4] = {nullptr, nullptr, nullptr, nullptr};
  for (size_t i = 0; i < parameters.size() && i < 4; ++i) p[i] = parameters[i];
  return qzini(static_cast<uint8_t*>(p[0]), static_cast<char*>(p[1]), static_cast<char*>(p[2]),
               static_cast<char*>(p[3]));
}

void reset_storage() { reset_reader(); }

bool works_on_context(uint16_t function) {
  switch (function) {
    case FN_CLOSE:
    case FN_REPLACE_BODY:
    case FN_APPEND_BODY:
    case FN_SET_KEY:
    case FN_SET_KEYS:
    case FN_FIRST_LINE:
    case FN_NEXT_LINE:
    case FN_READ_LIST:
    case FN_CONTINUE_LIST:
    case FN_NEXT_FILE_LIST:
    case FN_KEY_VALUE:
    case FN_FIRST_KEY:
    case FN_NEXT_KEY:
    case FN_KEY_VALUES:
    case FN_FIRST_SECTION:
    case FN_NEXT_SECTION:
      return true;
    default:
      return false;
  }
}

// The end of the last request field that the function takes as input. A shorter record
// is refused: the function is not performed and the status is 1. Search order and case
// option, which every function may do without, count as 0 when the record lacks them.
size_t input_end(uint16_t function) {
  switch (function) {
    case FN_OPEN_READ:
    case FN_OPEN_UPDATE:
      return INI_FILE_NUMBER.end();
    case FN_CLOSE:
      return INI_HANDLE.end();
    case FN_FIRST_SECTION:
    case FN_NEXT_SECTION:
      return INI_TAG_LENGTH.end();
    default:
      return works_on_context(function) ? INI_TEXT_LENGTH.end() : INI_FUNCTION.end();
  }
}

void perform(Reader& r, Request& request, char* tag, char* item, char* value) {
  const uint16_t function = request.function();
  if (function == FN_OPEN_READ || function == FN_OPEN_UPDATE) {
    open_context(r, request, item, function == FN_OPEN_UPDATE);
    return;
  }
  if (!works_on_context(function)) return;  // codes not listed do nothing
  if (!begin_context_call(r, request.handle())) {
    request.set_status(ST_NOT_FOUND);
    return;
  }
  r.end_of_file = false;
  switch (function) {
    case FN_CLOSE:
      close_context(r, request);
      return;
    case FN_FIRST_LINE:
      first_line(r, request, tag, item);
      break;
    case FN_NEXT_LINE:
      next_line(r, request, item);
      break;
    case FN_READ_LIST:
      read_list(r, request, tag);
      break;
    case FN_CONTINUE_LIST:
      continue_list(r, request);
      break;
    case FN_NEXT_FILE_LIST:
      next_file_list(r, request);
      break;
    case FN_KEY_VALUE:
      key_value(r, request, tag, item, value);
      break;
    case FN_FIRST_KEY:
      first_key(r, request, tag, item, value);
      break;
    case FN_NEXT_KEY:
      next_key(r, request, item, value);
      break;
    case FN_KEY_VALUES:
      key_values(r, request, tag, item);
      break;
    case FN_FIRST_SECTION:
      first_section(r, request, tag);
      break;
    case FN_NEXT_SECTION:
      next_section(r, request, tag);
      break;
    case FN_REPLACE_BODY:
      replace_body(r, request, tag, item);
      break;
    case FN_APPEND_BODY:
      append_body(r, request, tag, item);
      break;
    case FN_SET_KEY:
      set_key(r, request, tag, item, value);
      break;
    case FN_SET_KEYS:
      set_keys(r, request, tag, item, value);
      break;
  }
  end_context_call(r);
}

}  // namespace

Reader& reader() { return storage(); }

void reset_reader() {
  storage() = Reader{};
  storage().identification = IDENTIFICATION;
}

qb::rt::ProgramDefinition program_definition() {
  return {"qzini", &entry, &reset_storage, nullptr};
}

int32_t qzini(uint8_t* request_area, char* tag, char* item, char* value) {
  if (request_area == nullptr) return 0;
  Reader& r = storage();
  r.identification = IDENTIFICATION;
  r.return_code = 0;

  // Only the bytes that the record's length names are the caller's: nothing outside them
  // is read or written. The working copy holds zeros past the record's end; a record too
  // short for the fields its function takes (see input_end) is refused, so a field held
  // only in part never counts.
  Request request;
  const size_t length =
      std::min<size_t>(load_native16(ConstBytes(request_area, 2), 0), INI_REQUEST_SIZE);
  std::memcpy(request.bytes.data(), request_area, length);

  if (length < input_end(request.function()) ||
      (request.handle() == 0 && request.function() >= FN_CLOSE)) {
    request.set_status(ST_NOT_FOUND);
  } else {
    request.set_status(ST_DONE);
    perform(r, request, tag, item, value);
  }
  std::memcpy(request_area, request.bytes.data(), length);
  return r.return_code;
}

}  // namespace qb::ini
