// The run-time services that every other part of the library calls: calls between
// programs, run unit, program and system information, memory, byte-stream files,
// file names, virtual files, the line-sequential file handler, text and messages,
// environment, console, clock and operating-system calls.
//
// These are C++ functions in a namespace and never extern "C": a host run-time defines
// C functions with the conventional service names, and a symbol of ours with such a
// name would be interposed by the host's.
//
// Every service returns a Status (0 = success). Name fields are fixed-width, space-padded
// areas: a name enclosed in double quotation marks is the text between them (it may hold
// blanks); otherwise the name ends at the first space or NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::rt {

using Status = uint32_t;

// ---- Status values --------------------------------------------------------------------
// Values whose meaning callers rely on. Every other failure is some other non-zero
// value; the implementation documents each one beside its service.
inline constexpr Status OK = 0;
inline constexpr Status FILE_NOT_FOUND = 14605;    // 0x390D: "9" and error 13, file absent
inline constexpr Status FILE_IN_USE = 14657;       // 0x3941: "9" and error 65, held by another
inline constexpr Status PROGRAM_NOT_FOUND = 1011;  // program information function 1

// Further statuses of this implementation (each service lists the ones it returns).
inline constexpr Status NOT_SET = 1;              // an environment variable is not set
inline constexpr Status CATALOGUE_MISSING = 2;    // the message catalogue cannot be opened
inline constexpr Status MESSAGE_MISSING = 3;      // the catalogue has no such message
inline constexpr Status END_OF_FILE = 10;         // a read found fewer bytes than asked for
inline constexpr Status OUT_OF_MEMORY = 157;      // no memory below 4 GiB for the request
inline constexpr Status UNKNOWN_AREA = 158;       // a release of an area not handed out
inline constexpr Status PROGRAM_UNKNOWN = 173;    // no program of that name is defined
inline constexpr Status BAD_PARAMETER = 181;      // function code, block, size or pointer unusable
inline constexpr Status DISK_FULL = 0x3907;       // 14599: "9" and error 7, no space left
inline constexpr Status TOO_MANY_FILES = 0x390E;  // 14606: "9" and error 14, no handle left
inline constexpr Status FILE_EXISTS = 0x3916;     // 14614: "9" and error 22, already exists
inline constexpr Status IO_ERROR = 0x391E;        // 14622: "9" and error 30, any other failure
inline constexpr Status ACCESS_DENIED = 0x3925;   // 14629: "9" and error 37, permission denied
inline constexpr Status INVALID_HANDLE = 0x392A;  // 14634: "9" and error 42, not an open handle
inline constexpr Status RECORD_LOCKED = 0x3944;   // 14660: "9" and error 68, range locked

// ---- Calls between programs -----------------------------------------------------------
// A program of the library (gntcfg, qzini, quilbraneesstop, ...) is known to the run-time
// by name. Calling it by name first resets its storage when it was cancelled since its
// last call (or was never called): "a cancelled program starts from its initial values".
using ProgramEntry = int32_t (*)(std::span<void* const> parameters);
struct ProgramDefinition {
  std::string_view name;    // compared without regard to case
  ProgramEntry entry;       // the program's main entry
  void (*reset_storage)();  // brings the program's storage to its initial values
  void (*shutdown)();  // clean-up entry at process exit, after the exit procedures; may be null
};
// Makes a program callable by name. Defining a name again replaces the definition.
void define_program(const ProgramDefinition& program);
// Calls the program with parameters by reference; the program's return value goes to
// *returned (when not null). The name ends at the first space. Statuses: OK;
// PROGRAM_UNKNOWN when no program of that name is defined.
Status call_program(std::string_view name, std::span<void* const> parameters,
                    int32_t* returned = nullptr);
// Cancels the program: its storage is reset at its next call. Statuses: OK;
// PROGRAM_UNKNOWN.
Status cancel_program(std::string_view name);

// ---- Run unit -------------------------------------------------------------------------
using ExitProcedure = void (*)();
using CancelProcedure = int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);
inline constexpr uint8_t EXIT_PROC_INSTALL = 0;
inline constexpr uint8_t EXIT_PROC_DEINSTALL = 1;
// Installs (0) or de-installs (1) an exit procedure, called once when the run unit ends,
// newest first. Installing one that is already installed does not add it twice;
// de-installing one that is not installed does nothing. Statuses: OK; BAD_PARAMETER for
// another function code or a null procedure.
Status exit_proc(uint8_t function, ExitProcedure procedure);
// Function 0: installs a cancel procedure for the program whose handle is given (a handle
// from get_program_info). It is called once, with four zeros, when the host cancels that
// program; installing the same procedure twice for a program installs it once. Statuses:
// OK; BAD_PARAMETER for another function, a null procedure or handle 0.
Status cancel_proc(uint32_t function, uint32_t program_handle, CancelProcedure procedure);
// Subsystem request (function code, 2-byte parameter). Accepted and otherwise ignored:
// always OK.
Status subsystem(uint8_t function, uint16_t parameter);
// Ends the run unit with an exit status: runs the exit procedures that have not run yet
// (each at most once, never re-entering one that is running), then ends the process
// with that status. Safe to call from inside an exit procedure. When the host is libcob
// (initialised), the status goes to its cob_stop_run so that it closes its files too; the
// exit procedures then run from the process-exit handler. The
// process's exit status is the status itself for 0-255, else its low byte, or 255 when that
// byte is 0, so a non-zero status never reads as success.
[[noreturn]] void stop_run(int32_t exit_status);
// Ends the run unit without ending the process (the host interface qbrt_end_run_unit):
// runs the installed exit procedures; a new run unit begins at once.
void end_run_unit();
// The host cancels a program (qbrt_cancel_program): its cancel procedures are called and
// program information function 1 reports it as cancelled.
void host_cancel_program(std::string_view base_name);
// Capability flags reported by get_os_info (qbrt_set_os_capabilities).
void set_os_capabilities(uint32_t flags);

// ---- Program information --------------------------------------------------------------
// The calling program is the module that contains the code that called one of the
// library's exported entries. Each exported entry opens a CallerScope with its own return
// address; program information functions 0, 2, 7 and 3 describe that module.
class CallerScope {
 public:
  explicit CallerScope(const void* return_address);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

 private:
  const void* previous_;
};
// The return address recorded by the innermost CallerScope (null outside any).
const void* current_caller_address();

// Offsets of the 20-byte information block (4-byte native fields).
inline constexpr size_t PI_SIZE = 0;  // 20
inline constexpr size_t PI_FLAGS = 4;
inline constexpr size_t PI_HANDLE = 12;  // program handle, a 4-byte address
inline constexpr size_t PI_STATE = 16;   // bit 0x40000000: the host has cancelled the program
inline constexpr uint32_t PI_STATE_CANCELLED = 0x40000000;
// Functions 0, 2, 7, 3: the calling program; name_buffer (capacity *name_length) receives
// its file name, space-padded; the block's handle field receives its handle. Function 1:
// name_buffer holds a base name of *name_length characters; the handle comes back in the
// block with status 0 while that module is loaded, else status PROGRAM_NOT_FOUND;
// PI_STATE has PI_STATE_CANCELLED set when the host cancelled it and it has not called
// the library since. The handle addresses a per-module area whose first 2 bytes hold the
// module's identifier, big-endian, numbered from 1 in the order modules are first seen.
// The file name is the module's absolute path (quoted when it holds a blank); a path
// longer than the buffer is given relative to the current directory when that fits, else
// as its longest trailing part that starts at a "/". *name_length is not changed. Outside
// any CallerScope the main executable is described. Statuses: OK; PROGRAM_NOT_FOUND
// (function 1); BAD_PARAMETER for another function code, a null block or length, or a
// block whose size field is below 20. Goes through services().program_info.
Status get_program_info(uint32_t function, uint8_t* info_block, char* name_buffer,
                        uint32_t* name_length);

// System information. block[0..1] (big-endian) holds the block's size: 28 or 14 for the
// collector, 13 for the ini reader. Byte 2 receives the system type (128 on UNIX-like
// systems); in a 28-byte block the 4-byte big-endian field at offset 14 receives the
// capability flags. Nothing beyond the block's size is written. Statuses: OK;
// BAD_PARAMETER for a null block or a size below 3. Goes through services().os_info.
Status get_os_info(uint8_t* block);

// ---- Memory ---------------------------------------------------------------------------
// Allocates size bytes (zero-filled) below 4 GiB, so that the address fits the 4-byte
// address fields of the layouts; size 0 gives a small area of its own. Flags are not
// interpreted. Statuses: OK; OUT_OF_MEMORY when no such memory can be had (an address is
// never truncated); BAD_PARAMETER for a null result field.
Status alloc_mem(void** area, uint32_t size, uint32_t flags);
// Releases an area from alloc_mem. Statuses: OK; UNKNOWN_AREA for any other address
// (null, inside an area, already released).
Status free_mem(void* area);
// The number of areas handed out and not yet released, so that tests and fuzz targets can
// check that a component leaves nothing behind.
size_t areas_in_use();
// 4-byte native address of an area handed out by alloc_mem (or any address below 4 GiB);
// 0 for an address that does not fit.
uint32_t address32(const void* area);
// The pointer a 4-byte address field holds.
void* from_address32(uint32_t address);

// ---- Byte-stream files ----------------------------------------------------------------
using FileHandle = uint32_t;
inline constexpr uint8_t ACCESS_READ = 1;
inline constexpr uint8_t ACCESS_WRITE = 2;
inline constexpr uint8_t ACCESS_READ_WRITE = 3;
inline constexpr uint8_t DENY_ALL = 0;    // exclusive across processes
inline constexpr uint8_t DENY_WRITE = 1;  // others may read only
inline constexpr uint8_t DENY_READ = 2;   // others may write only
inline constexpr uint8_t DENY_NONE = 3;
inline constexpr uint8_t READ_FLAG_SIZE = 128;  // read_file: put the file size in *offset

// File statuses, for every service of this group that takes a name or a handle:
//   FILE_NOT_FOUND (14605) file or directory on its path absent (open, delete, rename,
//                  check-exist, create-dir of a level whose parent is absent)
//   FILE_IN_USE (14657) open or create meets another open (any process, or another
//                  handle of this one) whose access or deny mode conflicts
//   RECORD_LOCKED   a record lock meets a lock of another open on the range
//   ACCESS_DENIED   permission refused, a directory where a file is wanted, or a read or
//                  write through a handle opened without that access
//   DISK_FULL, TOO_MANY_FILES, FILE_EXISTS (create-dir of an existing directory),
//   INVALID_HANDLE  not a handle of an open file
//   BAD_PARAMETER   access mode not 1-3, deny mode not 0-3, null pointers, a range that
//                  reaches SHARE_LOCK_BASE (2^63 - 256) or a lock of length 0
//   END_OF_FILE     a read that found fewer bytes than asked (those found are stored)
//   IO_ERROR        any other failure
// Before each operation services().file_fault is asked; its non-zero answer is returned
// without touching the file.
//
// Opens an existing file. Access 1 read, 2 write, 3 both; deny 0 all, 1 write, 2 read,
// 3 none. The device is not interpreted. FILE_NOT_FOUND when absent; FILE_IN_USE when
// another open holds it against this access.
Status open_file(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode,
                 uint8_t device, FileHandle* handle);
// Creates (or truncates) a file. Takes the exclusion before truncating, so a create that
// meets a file held by another process fails with FILE_IN_USE and leaves it intact.
// A create counts as a writer for the deny modes of others.
Status create_file(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode,
                   uint8_t device, FileHandle* handle);
// Reads count bytes at *offset. With flags READ_FLAG_SIZE, stores the file size in
// *offset and reads nothing (buffer may be null). *offset is not moved by a read.
// Offsets are 64-bit: data beyond 4 GiB is read and written where it belongs.
Status read_file(FileHandle handle, uint64_t* offset, uint32_t count, uint8_t flags, void* buffer);
Status write_file(FileHandle handle, uint64_t offset, uint32_t count, uint8_t flags,
                  const void* buffer);
// Writes buffered data through to the storage device.
Status flush_file(FileHandle handle);
// Starts writing the given range through to the storage device and returns at once, so
// that a later flush_file finds the work done (a hint: where the system has no such call
// it does nothing; no failure is reported, and it is no operation a fault is injected
// into).
void start_writeback(FileHandle handle, uint64_t offset, uint64_t length);
// Cuts the file to size bytes (or extends it with zeros).
Status truncate_file(FileHandle handle, uint64_t size);
// Writes the directory that holds the named file through to the storage device, so that a
// file just created or deleted there stays so after a crash of the system.
Status flush_directory_of(std::string_view name_field);
// Waits until no other open holds the named file against a read-write, exclusive open,
// or until max_milliseconds have passed, whichever comes first; returns at once when the
// file cannot be looked at. Short pauses that grow from 50 microseconds to under a
// millisecond, so that a released file is seen well within a millisecond without a busy
// loop. While a test has replaced the pause (services().sleep), the wait is one pause of
// max_milliseconds through it, so that tests see and control every wait. Returns how long
// it waited in microseconds: the time that really passed, or the pause asked for when the
// pause is replaced.
uint64_t wait_for_release(std::string_view name_field, uint32_t max_milliseconds);
// The system's reason for the failure status of the last file operation, in plain words
// ("No space left on device", "Disk quota exceeded", "Input/output error"); for a status
// the system did not give (an injected fault), the status's own words.
std::string failure_reason(Status status);
Status close_file(FileHandle handle);
// True when the handle is open on a regular file (not a FIFO, device or socket), as the
// descriptor told at its open. An open never waits for the other end of a FIFO.
bool is_regular_file(FileHandle handle);
// The number of handles open now (for checks that nothing is left open).
size_t open_file_count();
// Byte-range locks that other opens (in any process) respect; not waiting: a conflict gives
// RECORD_LOCKED at once. The lock is exclusive when the handle has write access, shared
// otherwise; flags are not interpreted. Freeing a range not locked is OK. Closing the file
// drops its locks.
Status get_record_lock(FileHandle handle, uint64_t offset, uint32_t length, uint16_t flags);
Status free_record_lock(FileHandle handle, uint64_t offset, uint32_t length, uint16_t flags);
// Deletes a file (never a directory: ACCESS_DENIED).
Status delete_file(std::string_view name_field);
// Renames a file; an existing file of the new name is replaced.
Status rename_file(std::string_view old_name_field, std::string_view new_name_field);
// Status 0 when the file (or a directory) exists; details (16 bytes, may be null) receives
// the size (8 bytes big-endian) and the modification date and time (day, month, 2-byte
// big-endian year, hours, minutes, seconds, hundredths), unused by callers.
// FILE_NOT_FOUND otherwise.
Status check_file_exist(std::string_view name_field, uint8_t* details);
// Makes the file exist: creates it empty when it is absent and leaves an existing file
// exactly as it is (never truncates), so that processes racing to create one shared file
// cannot wipe what the first of them wrote. OK when the file exists afterwards.
Status ensure_file_exists(std::string_view name_field);
// Creates one directory level (trailing "/" ignored); intermediate levels are not made.
// FILE_EXISTS when it exists; BAD_PARAMETER for an empty name.
Status create_dir(std::string_view name_field);
// Expands $NAME and ${NAME} from the environment. actual_name_area: a 2-byte big-endian
// capacity followed by that many characters, which receive the expanded name, space-padded
// (quoted when it holds a blank). *exist_flag is non-zero when the file exists;
// *path_flag is 1 when the name has a directory part. The user mode is not interpreted
// and relative names stay relative. Statuses: OK; NOT_SET when a variable of the name is
// not set (it is left as written, and the exist flag is 0); BAD_PARAMETER when the result
// does not fit the area or the area is null.
Status locate_file(std::string_view name_field, uint8_t user_mode, uint8_t* actual_name_area,
                   uint8_t* exist_flag, uint8_t* path_flag);

// Reads the whole file at path (a plain name, not a name field) as a reader that takes no
// share and no lock, for tools that look at a file that a run may be writing. Returns the
// empty string on success; otherwise what went wrong: "cannot open: " or "cannot read: "
// followed by the system's reason, or "is a directory". *absent is set when the file does
// not exist. On Windows a file that another process holds exclusively cannot be read.
std::string read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, bool* absent);

// ---- File names -----------------------------------------------------------------------
// The 24-byte split/join block; 2-byte big-endian fields, positions 1-based.
inline constexpr size_t SJ_LENGTH = 0;  // 24
inline constexpr size_t SJ_FLAG1 = 2;   // 1: "\\" also separates (always on Windows)
inline constexpr size_t SJ_FLAG2 = 3;
inline constexpr size_t SJ_PATH_OFFSET = 4;
inline constexpr size_t SJ_PATH_LENGTH = 6;
inline constexpr size_t SJ_BASE_OFFSET = 8;
inline constexpr size_t SJ_BASE_LENGTH = 10;
inline constexpr size_t SJ_EXT_OFFSET = 12;
inline constexpr size_t SJ_EXT_LENGTH = 14;
inline constexpr size_t SJ_TOTAL_LENGTH = 16;
inline constexpr size_t SJ_SPLIT_BUFFER_LENGTH = 18;  // length of the name given to split
inline constexpr size_t SJ_JOIN_BUFFER_LENGTH = 20;   // capacity of join's result buffer
inline constexpr size_t SJ_BLOCK_SIZE = 24;
// Splits the name (SJ_SPLIT_BUFFER_LENGTH characters) into directory, base name and
// extension (after the last "." of the base name, without the dot). A quoted name is split
// inside the quotes, the closing quote counted in the total length. Missing parts get
// length 0. An unquoted name ends at the first space or NUL; a quote never closed runs to
// the last non-blank character. A leading dot belongs to the base name (".profile"); a
// trailing dot gives an empty extension. The directory part keeps its final separator.
// Statuses: OK; BAD_PARAMETER when the block's length field is below 24 or a pointer is
// null.
Status split_filename(uint8_t* block, const char* name);
// Joins directory, base name and extension (offsets and lengths from the block, into the
// given fields) into result (SJ_JOIN_BUFFER_LENGTH characters, space-padded): a "/" is
// put between directory and base name unless the directory ends in a separator, a "."
// before a non-empty extension; a result holding a blank is quoted. SJ_TOTAL_LENGTH
// receives the result's length. Statuses: OK; BAD_PARAMETER when the result does not fit
// (result left as it was), the block is short or a part's pointer is null.
Status join_filename(uint8_t* block, char* result, const char* path, const char* base,
                     const char* extension);

// ---- Virtual files --------------------------------------------------------------------
// In-memory byte arrays with 2-byte handles; unwritten ranges read back as zeros.
// Statuses: OK; INVALID_HANDLE for a handle not open; BAD_PARAMETER for a null pointer or
// a range that runs past 2^32; TOO_MANY_FILES when all 65535 handles are open.
Status open_vfile(uint16_t* handle);
Status read_vfile(uint16_t handle, uint32_t offset, uint32_t length, void* buffer);
Status write_vfile(uint16_t handle, uint32_t offset, uint32_t length, const void* buffer);
Status close_vfile(uint16_t handle);
// The number of virtual files open now (for checks that nothing is left open).
size_t open_vfile_count();

// ---- Line-sequential files through the callable file handler --------------------------
struct LineFileDescriptor {
  char file_status[2] = {'0', '0'};  // "0" first = success
  const char* name_area = nullptr;   // the file name: the area without its trailing spaces
  size_t name_area_length = 0;
  const char* record_area = nullptr;  // the record written by FA F3
  size_t record_length = 0;
  int open_state = -1;  // handler's own: descriptor of the open file, -1 when closed
};
inline constexpr uint8_t OP_OPEN_EXTEND[2] = {0xFA, 0x03};  // creates the file when missing
inline constexpr uint8_t OP_WRITE[2] = {0xFA, 0xF3};  // record without trailing spaces + line end
inline constexpr uint8_t OP_CLOSE[2] = {0xFA, 0x80};
// The name follows the name-field rule (quoted, or up to the first space). File statuses:
// "00" success; "41" open while open; "42" close while closed; "48" write while closed
// (no effect); the line end is the system's ("\n"; "\r\n" on Windows); "35" directory of the file
// absent; "37" permission refused; "34" disk full; "30" other failures and injected faults; "31"
// empty name; "9" and a NUL for an opcode this handler does not offer. Status: OK when the file
// status starts with "0", else the two status characters as a big-endian number ("48" gives
// 0x3438).
Status extfh(const uint8_t* opcode, LineFileDescriptor& fcd);

// ---- Text and messages ----------------------------------------------------------------
// ASCII letters a-z become A-Z; every other byte is kept. Statuses: OK; BAD_PARAMETER for
// a null text of non-zero length (likewise or_bytes).
Status to_upper(char* text, uint32_t length);
// Each target byte becomes target OR source.
Status or_bytes(const uint8_t* source, uint8_t* target, uint32_t length);
// Message (set, number) of the catalogue (for example "qbrn") into text (capacity
// buffer_length, the rest space-filled); *returned_length receives its length (cut to the
// buffer). The catalogue name ends at the first space. The compiled catalogue
// "<name>.cat" is looked for beside the file that holds this code, then through NLSPATH.
// Statuses: OK; CATALOGUE_MISSING when it cannot be opened (or the name holds a "/");
// MESSAGE_MISSING when it has no such message; BAD_PARAMETER for a null text.
Status nls_get_msg(std::string_view catalogue, uint16_t set, uint16_t number, char* text,
                   uint16_t buffer_length, uint16_t* returned_length);

// ---- Environment, console, clock, operating system ------------------------------------
// The name ends before its trailing spaces. Statuses: OK (also for a set, empty
// variable); NOT_SET when the variable is not set (*value unchanged); BAD_PARAMETER for
// an empty name or a null value.
Status get_env(std::string_view name, std::string* value);
// Shows the text as one console line (services().display; production writes the text and
// a line feed to stdout and flushes it).
// Control characters (bytes below 32, and 127) are shown escaped, as \t, \n, \r or \xHH,
// so that a name or line holding them can neither break the line nor drive the terminal;
// a line that escapes lengthen is cut, at an escape's boundary, to DISPLAY_WIDTH columns
// (or to its own length, when that is longer).
inline constexpr size_t DISPLAY_WIDTH = 400;
void display(std::string_view text);
// The text with its control characters escaped as display shows them, cut at an escape's
// boundary to at most width characters.
std::string escape_controls(std::string_view text, size_t width);
void current_date(char* yymmdd);       // 6 digits, from services().clock
void current_time(char* hhmmsshh);     // 8 digits, hundredths of a second last
void sleep_ms(uint32_t milliseconds);  // services().sleep
uint32_t current_process_id();         // services().process_id

// ---- The replaceable table ------------------------------------------------------------
// What tests must control goes through this table. Production fills it with the real
// functions; tests replace entries and restore them with restore_services().
struct LocalTime {
  int year, month, day, hour, minute, second, hundredths;
};
enum class FileOperation {
  open,
  create,
  read,
  write,
  flush,
  close,
  lock,
  remove,
  rename,
  create_dir,
  truncate
};
struct ReplaceableServices {
  std::function<LocalTime()> clock;
  std::function<void(uint32_t milliseconds)> sleep;
  std::function<uint32_t()> process_id;
  std::function<Status(uint8_t* block)> os_info;
  std::function<Status(uint32_t function, uint8_t* info_block, char* name_buffer,
                       uint32_t* name_length)>
      program_info;
  std::function<void(std::string_view line)> display;
  // Fault injection: consulted before each file operation; a non-zero result makes the
  // operation fail with that status without touching the file. Empty in production.
  std::function<Status(FileOperation operation, std::string_view name)> file_fault;
};
ReplaceableServices& services();
void restore_services();

}  // namespace qb::rt
