// What qbr needs of the operating system, behind one small interface: file kinds and
// access, reading a file whole, the temporary-file-and-rename of output files, running a
// program for its output, UTC time. platform_posix.cpp and platform_win.cpp implement it;
// the build picks one, so the commands themselves stay free of system headers.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qb::qbr::platform {

enum class FileKind { missing, directory, regular, other };  // other: device, FIFO, ...

// What is at path (links followed).
FileKind file_kind(const std::string& path);

// The size of what is at path in bytes; 0 when nothing is there.
uint64_t file_size(const std::string& path);

// True when both names exist and lead to the one file.
bool same_file(const std::string& a, const std::string& b);

// Access a process may ask of a name; search is a folder's "enter it" right.
inline constexpr unsigned READ = 1, WRITE = 2, SEARCH = 4;
// Empty when path allows every access asked for, else the system's reason.
std::string access_problem(const std::string& path, unsigned access);

// The whole content of path, read without a share or lock. Empty on success, else
// "cannot open: ", "cannot read: " and the system's reason, or "is a directory".
std::string read_file(const std::string& path, std::vector<uint8_t>* bytes);

// path once every link is followed; path itself when it cannot be resolved.
std::string resolved_path(const std::string& path);

// ---- Output descriptors (int, -1 for none); errors as errno values ----
// Opens an existing device, FIFO or terminal for writing in place.
int open_in_place(const std::string& path, int* error);
// Creates a new file beside target (target + ".qbr-" and a unique suffix) and names it in
// *temporary. It gets the mode and, as far as this process may, the owner of the file at
// target when there is one, else the usual mode for new files; *mode_problem tells when
// the mode could not be given (the descriptor is still returned).
int create_beside(const std::string& target, std::string* temporary, std::string* mode_problem,
                  int* error);
// Writes up to size bytes; the count written or -1 with *error set.
long write_some(int fd, const char* data, size_t size, int* error);
int sync_to_disk(int fd);  // 0, or an errno value
int close_output(int fd);  // 0, or an errno value
void remove_file(const std::string& path);
// Renames temporary over target and makes the rename durable as far as the system allows.
// Empty on success, else the system's reason.
std::string rename_over(const std::string& temporary, const std::string& target);

// The system's text for an errno value.
std::string error_text(int error);

// False where run_capture always refuses (the Windows build).
extern const bool STARTS_PROGRAMS;

// Runs argv (the program found through PATH) with no input, collects its standard output
// in *output and returns "" when it exits with status 0; otherwise what went wrong (its
// error output, or why it could not be started).
std::string run_capture(const std::vector<std::string>& argv, std::string* output);

// Seconds since 1970-01-01 00:00 UTC of a broken-down UTC time.
long long utc_seconds(std::tm* tm);

}  // namespace qb::qbr::platform
