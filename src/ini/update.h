// The update side of the reader: opening the update file, the change store and the
// update functions 15, 16, 21 and 25, and the write-back at close.
#pragma once

#include <cstdint>

#include "ini/reader.h"

namespace qb::ini {

// Opens the 265-character name for update as file file_number of the current context:
// an existing file exclusively with a "$$$" temporary file beside it as the output, a
// missing one created as its own output; then indexes it and opens the change store.
// Returns ST_DONE, ST_IN_USE when another process holds the file, else ST_NOT_FOUND.
uint16_t open_update_file(Reader& r, const char* name, uint16_t file_number);
// Closes the change store and an output file still open (a context being released).
void close_update_resources(Reader& r);

// The update functions on the last file of a context in update mode. On a context opened
// for reading they change nothing and answer ST_NOT_FOUND.
void replace_body(Reader& r, Request& request, const char* tag, const char* item);
void append_body(Reader& r, Request& request, const char* tag, const char* item);
void set_key(Reader& r, Request& request, const char* tag, const char* item, const char* value);
void set_keys(Reader& r, Request& request, const char* tag, const char* item, const char* value);

// Merges the changes with the untouched text into the output and puts it in place of
// the old file; ST_FILE_FAILED in the request when a step fails.
void write_back(Reader& r, Request& request);

// ---- Shared by update.cpp and write_back.cpp ----------------------------------------
void change_store_write(Reader& r, uint32_t offset, const void* data, uint32_t length);
void change_store_read(Reader& r, uint32_t offset, void* data, uint32_t length);
// The temporary name beside an expanded name: its directory and base name with "$$$".
bool temporary_name_for(const char* expanded, char* temporary_out);

}  // namespace qb::ini
