// Windows only: the byte-stream opens of this process, as the rename service needs them.
// Windows cannot rename a file over one that is open (POSIX systems can), and the ini
// write-back renames its new copy over the old file while it still holds both; so the
// rename closes this process's own system handles of the two files for the moment of the
// rename and opens them again afterwards.
#pragma once

#include <string>
#include <vector>

#include "runtime/services.h"

namespace qb::rt {

// The full path of a name, as compared between opens (case folded).
std::wstring comparable_path(const std::wstring& name);

// Closes the system handles of every open of the file at this comparable path; returns
// the handles affected.
std::vector<FileHandle> suspend_opens_of(const std::wstring& path);

// Opens the suspended handles again, on the file now found at path (their own when the
// rename failed). A handle that cannot be opened again stays in the table, broken: its
// operations fail with IO_ERROR and closing it is OK.
void resume_opens(const std::vector<FileHandle>& handles, const std::wstring& path);

}  // namespace qb::rt
