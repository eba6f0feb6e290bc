// The request record INI-REQUEST of QZINI (27 bytes, native byte order), the function
// codes and the status values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/bytes.h"

namespace qb::ini {

// The fields below lie end to end without padding, each starting where the one before it stops, so
// changing a width moves every later offset.
inline constexpr size_t INI_REQUEST_SIZE = 27;
inline constexpr Field INI_REQUEST_LENGTH{0, 2};
inline constexpr Field INI_FUNCTION{2, 2};
inline constexpr Field INI_HANDLE{4, 4};
inline constexpr Field INI_LIST_POINTER{8, 4};
inline constexpr Field INI_LIST_COUNT{12, 4};
inline constexpr Field INI_TAG_LENGTH{16, 2};
// For set_keys this is the text width of a key entry, which also has a 2-byte length in front:
// with 10 here, entry 2 starts at byte 2 * (10 + 2) = 24. On return it holds the length of the
// last key set, or 0 if there was none.
inline constexpr Field INI_KEY_LENGTH{18, 2};
inline constexpr Field INI_TEXT_LENGTH{20, 2};
inline constexpr Field INI_STATUS{22, 2};
inline constexpr Field INI_FILE_NUMBER{24, 1};
inline constexpr Field INI_SEARCH_ORDER{25, 1};
inline constexpr Field INI_CASE_OPTION{26, 1};
// Stops the build if the end of the last field, 26 + 1, and the record size part ways.
static_assert(INI_CASE_OPTION.end() == INI_REQUEST_SIZE);

// Function codes.
inline constexpr uint16_t FN_OPEN_READ = 1;
inline constexpr uint16_t FN_OPEN_UPDATE = 2;
inline constexpr uint16_t FN_CLOSE = 3;
inline constexpr uint16_t FN_FIRST_LINE = 10;
inline constexpr uint16_t FN_NEXT_LINE = 11;
inline constexpr uint16_t FN_READ_LIST = 12;
inline constexpr uint16_t FN_CONTINUE_LIST = 13;
inline constexpr uint16_t FN_NEXT_FILE_LIST = 14;
inline constexpr uint16_t FN_REPLACE_BODY = 15;
inline constexpr uint16_t FN_APPEND_BODY = 16;
inline constexpr uint16_t FN_KEY_VALUE = 20;
inline constexpr uint16_t FN_SET_KEY = 21;
inline constexpr uint16_t FN_FIRST_KEY = 22;
inline constexpr uint16_t FN_NEXT_KEY = 23;
inline constexpr uint16_t FN_KEY_VALUES = 24;
inline constexpr uint16_t FN_SET_KEYS = 25;
inline constexpr uint16_t FN_FIRST_SECTION = 30;
inline constexpr uint16_t FN_NEXT_SECTION = 31;
inline constexpr uint16_t FN_NOTHING = 32;

// INI-STATUS values.
inline constexpr uint16_t ST_DONE = 0;
// Update functions also give this for a context not in update mode, and opening for update gives
// it for failures other than a file in use.
inline constexpr uint16_t ST_NOT_FOUND = 1;
inline constexpr uint16_t ST_NO_MORE = 2;
inline constexpr uint16_t ST_FILE_FAILED = 3;
inline constexpr uint16_t ST_IN_USE = 4;

// The working copy of the request record for the duration of one call.
class Request {
 public:
  std::array<uint8_t, INI_REQUEST_SIZE> bytes{};

  // The accessor chosen, not the field's declared width, decides how many bytes move: set32 on a
  // 2-byte field would overwrite its neighbour.
  uint16_t get16(Field f) const { return load_native16(bytes, f.offset); }
  uint32_t get32(Field f) const { return load_native32(bytes, f.offset); }
  uint8_t get8(Field f) const { return bytes[f.offset]; }
  void set16(Field f, uint16_t v) { store_native16(bytes, f.offset, v); }
  void set32(Field f, uint32_t v) { store_native32(bytes, f.offset, v); }
  void set8(Field f, uint8_t v) { bytes[f.offset] = v; }

  uint16_t function() const { return get16(INI_FUNCTION); }
  uint32_t handle() const { return get32(INI_HANDLE); }
  void set_status(uint16_t status) { set16(INI_STATUS, status); }
  uint16_t status() const { return get16(INI_STATUS); }
  bool case_sensitive() const { return get8(INI_CASE_OPTION) != 0; }
};

}  // namespace qb::ini
