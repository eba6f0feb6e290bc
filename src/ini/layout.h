// Layouts the reader keeps for a context: the context memory (I/O buffer, index windows,
// saved context state, file entries) and the section and key records of the indexes.
// Binary fields are big-endian; every access goes through the byte helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/bytes.h"

namespace qb::ini {

inline constexpr uint32_t IO_BUFFER_SIZE = 4096;
inline constexpr uint32_t WINDOW_SIZE = 1024;
inline constexpr size_t NAME_FIELD_SIZE = 265;  // a file name, blank-padded
inline constexpr size_t MAX_NAME = 255;         // longest section or key name

// ---- Context memory -------------------------------------------------------------------
inline constexpr Field CM_IO_BUFFER{0, IO_BUFFER_SIZE};
inline constexpr Field CM_SECTION_WINDOW{CM_IO_BUFFER.end(), WINDOW_SIZE};
inline constexpr Field CM_KEY_WINDOW{CM_SECTION_WINDOW.end(), WINDOW_SIZE};
inline constexpr size_t CM_STATE = CM_KEY_WINDOW.end();

// Context state, relative to CM_STATE.
inline constexpr Field CS_OUTPUT_HANDLE{0, 4};
inline constexpr Field CS_BUFFER_OFFSET{4, 4};
inline constexpr Field CS_BUFFER_COUNT{8, 4};
inline constexpr Field CS_LINE_START{12, 4};
inline constexpr Field CS_LINE_END{16, 4};
inline constexpr Field CS_CHANGE_STORE{20, 2};
inline constexpr Field CS_CURRENT_FILE{22, 2};
inline constexpr Field CS_SCAN_POSITION{24, 2};
inline constexpr Field CS_BUFFER_POSITION{26, 2};
inline constexpr Field CS_OPEN_MODE{28, 1};
inline constexpr Field CS_FILE_COUNT{29, 1};
inline constexpr Field CS_SEARCH_DIRECTION{30, 1};
inline constexpr Field CS_SECTION_WINDOW_FLAG{31, 1};
inline constexpr Field CS_KEY_WINDOW_FLAG{32, 1};
inline constexpr Field CS_OUTPUT_BLANK_FLAG{33, 1};
// Kept per context rather than in the reader's storage, so that two update contexts
// open at once each append to their own change store.
inline constexpr Field CS_CHANGE_STORE_END{34, 4};
inline constexpr size_t CS_SIZE = 38;

// File entry, one per opened file after the state.
inline constexpr Field FE_NAME{0, NAME_FIELD_SIZE};
inline constexpr Field FE_HANDLE{265, 4};
inline constexpr Field FE_SECTION_END{269, 4};
inline constexpr Field FE_KEY_END{273, 4};
inline constexpr Field FE_SIZE{277, 4};
inline constexpr Field FE_SECTION_INDEX{281, 2};
inline constexpr Field FE_KEY_INDEX{283, 2};
inline constexpr Field FE_OPEN_CHAR{285, 1};
inline constexpr Field FE_CLOSE_CHAR{286, 1};
inline constexpr Field FE_COMMENT_CHAR{287, 1};
// 1 when the file size was cut at a byte 26: a line running into it is never delivered.
inline constexpr Field FE_ENDS_AT_MARK{288, 1};
inline constexpr size_t FE_SIZE_BYTES = 289;

inline constexpr size_t CM_FILE_ENTRIES = CM_STATE + CS_SIZE;
constexpr size_t context_memory_size(size_t file_count) {
  return CM_FILE_ENTRIES + file_count * FE_SIZE_BYTES;
}
constexpr size_t file_entry_offset(uint16_t file_number) {
  return CM_FILE_ENTRIES + (file_number - 1) * FE_SIZE_BYTES;
}

// Open modes, search directions and window flags as the state holds them.
inline constexpr uint8_t MODE_READ = 1;
inline constexpr uint8_t MODE_UPDATE = 2;
inline constexpr uint8_t DIRECTION_UP = 2;
inline constexpr uint8_t DIRECTION_DOWN = 1;
inline constexpr uint8_t WINDOW_CLEAN = 1;
inline constexpr uint8_t WINDOW_MODIFIED = 2;
inline constexpr uint8_t FLAG_NO = 1;
inline constexpr uint8_t FLAG_YES = 2;

// ---- Section record (section index, starting at offset 0) ------------------------------
inline constexpr Field SR_BODY_START{0, 4};
inline constexpr Field SR_FIRST_KEY{4, 4};
inline constexpr Field SR_LINE_COUNT{8, 4};
inline constexpr Field SR_BODY_LENGTH{12, 4};
inline constexpr Field SR_CHANGE{16, 4};
inline constexpr Field SR_NAME_LENGTH{20, 2};
inline constexpr Field SR_CHANGED{22, 1};
inline constexpr Field SR_COMMENT_CHAR{23, 1};
inline constexpr size_t SR_HEADER_SIZE = 24;
inline constexpr uint32_t CREATED_BODY_START = 0xFFFFFFFF;

// ---- Key record (key index, starting at offset 1) -------------------------------------
inline constexpr Field KR_LINE_START{0, 4};
inline constexpr Field KR_LINE_END{4, 4};
inline constexpr Field KR_NEXT_KEY{8, 4};
inline constexpr Field KR_CHANGE{12, 4};
inline constexpr Field KR_CHANGE_LENGTH{16, 4};
inline constexpr Field KR_NAME_LENGTH{20, 2};
inline constexpr size_t KR_HEADER_SIZE = 22;
inline constexpr uint32_t KEY_INDEX_START = 1;

inline constexpr size_t MAX_RECORD_SIZE = SR_HEADER_SIZE + 2 * MAX_NAME;
static_assert(MAX_RECORD_SIZE <= WINDOW_SIZE);

}  // namespace qb::ini
