// The program registry: who called, registration as New / Reload / Old program, the
// record work copy, allocation and release, and the scratch area of a disabled collector.
#include "collector/registry.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "collector/entries.h"
#include "collector/log.h"
#include "collector/native_counts.h"
#include "collector/registry_index.h"
#include "collector/results_format.h"
#include "collector/run_generation.h"
#include "collector/trace.h"
#include "runtime/module_table.h"

namespace qb::collector {
namespace {

constexpr uint32_t INFO_BLOCK_SIZE = 20;
constexpr uint32_t NAME_BUFFER_SIZE = 100;
constexpr size_t PROGRAM_NAME_FIELD = 255;
constexpr size_t LOG_LABEL_WIDTH = 20;
constexpr size_t LOG_NAME_WIDTH = 60;
constexpr uint32_t ALLOCATION_FAILED = 3;
constexpr uint32_t RELEASE_FAILED = 4;
constexpr uint16_t MEMORY_MESSAGE = 11;

// The positions that splitting a 265-character file name gives.
struct SplitName {
  uint16_t base_offset;
  uint16_t base_length;
  uint16_t total_length;
};

SplitName split_name(const char* name, uint16_t length) {
  uint8_t block[rt::SJ_BLOCK_SIZE] = {};
  Bytes b(block, sizeof block);
  store_be16(b, rt::SJ_LENGTH, rt::SJ_BLOCK_SIZE);
  block[rt::SJ_FLAG1] = state().system_family_flag;
  store_be16(b, rt::SJ_SPLIT_BUFFER_LENGTH, length);
  state().return_code = rt::split_filename(block, name);
  return {load_be16(b, rt::SJ_BASE_OFFSET), load_be16(b, rt::SJ_BASE_LENGTH),
          load_be16(b, rt::SJ_TOTAL_LENGTH)};
}

// Records named by the compilation their block carried. Never destroyed: an end of run
// may come from an exit handler after static objects are gone.
std::unordered_set<uint32_t>& compilation_named() {
  static auto* records = new std::unordered_set<uint32_t>;
  return *records;
}

// Module handles whose cancel procedure this run counts.
std::unordered_set<uint32_t>& cancel_counted_modules() {
  static auto* handles = new std::unordered_set<uint32_t>;
  return *handles;
}

// The key being registered is named by its compilation (set while registering only: the
// keys of stored entries are not).
bool key_named_by_compilation = false;

// A block that qbcobc generated, with the fields after byte 28; read before registration
// stores the record address over the signature.
uint8_t extension_flags(const uint8_t* block) {
  if (block[PCB_SIGNATURE] != 'Q' || block[PCB_SIGNATURE + 1] != 'B') return 0;
  return block[PCB_FLAGS];
}

// The file the compilation wrote, when its block names one.
std::string_view compilation_name(const uint8_t* block, uint8_t flags) {
  if ((flags & PCB_FLAG_FAST_ENTRY) == 0) return {};
  std::string_view name(reinterpret_cast<const char*>(block) + PCB_UNIT_NAME.offset,
                        PCB_UNIT_NAME.width);
  size_t end = name.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

const char* file_name_of(ConstBytes record) {
  return reinterpret_cast<const char*>(record.data()) + PR_FILE_NAME.offset;
}

// "New program" / "Reload program" / "Old program" lines: label in columns 1-20, then the
// first 60 characters of the file name.
void debug_program_line(std::string_view label, const char* file_name) {
  if (!cfg(config::CFG_DEBUG)) return;
  std::string text(label);
  text.resize(LOG_LABEL_WIDTH, ' ');
  text.append(file_name, LOG_NAME_WIDTH);
  set_log_line(text);
  write_log_line();
}

// Fills the program key with the identity of the calling program and the block's time
// stamp.
// An object linked into a module of another name is named by the object's file, so that
// every compilation linked into one module keeps an entry of its own; the run-time then
// also finds the module by that file's base name, so that the record is released only
// with the module.
void build_key(const uint8_t* block, uint8_t flags) {
  RecordBytes& key = state().program_key;
  key.fill(0);
  ProgramIdentity caller = query_calling_program();
  std::string_view compilation = compilation_name(block, flags);
  key_named_by_compilation = !compilation.empty();
  store_text(key, PR_FILE_NAME,
             key_named_by_compilation ? compilation
                                      : std::string_view(caller.file_name, NAME_BUFFER_SIZE));
  SplitName split = split_name(file_name_of(key), PR_FILE_NAME.width);
  if (key_named_by_compilation && split.base_offset >= 1 &&
      size_t{split.base_offset} - 1 + split.base_length <= compilation.size()) {
    rt::name_calling_module_also(compilation.substr(split.base_offset - 1, split.base_length));
  }
  int name_length = int{split.total_length} - int{split.base_offset} + 1;
  if (split.total_length > 0 && split.total_length <= PR_FILE_NAME.width &&
      file_name_of(key)[split.total_length - 1] == '"') {
    --name_length;
  }
  store_be16(key, PR_NAME_START, split.base_offset);
  store_be16(key, PR_NAME_LENGTH, static_cast<uint16_t>(std::max(name_length, 0)));
  store_be16(key, PR_FILE_NAME_LENGTH, split.total_length);
  if (cfg(config::CFG_TIMESTAMP)) {
    std::memcpy(key.data() + PR_TIMESTAMP.offset, block + PCB_TIMESTAMP.offset, PR_TIMESTAMP.width);
  }
}

uint32_t buffer_size_or_fail(uint8_t mode, uint32_t item_count) {
  std::optional<uint32_t> size = coverage_buffer_size(mode, item_count);
  if (!size) {
    // Too large for 4-byte arithmetic: no such buffer can be allocated.
    state().return_code = ALLOCATION_FAILED;
    fatal_error(MEMORY_MESSAGE, ALLOCATION_FAILED, program_word_detail(ALLOCATION_FAILED));
  }
  return *size;
}

// Stored-procedure mode: the program's cancellation will count down the run.
void install_cancel_procedure() {
  const RecordBytes& key = state().program_key;
  SplitName split = split_name(file_name_of(key), PR_FILE_NAME.width);
  char name[PROGRAM_NAME_FIELD];
  std::memset(name, ' ', sizeof name);
  uint32_t name_length = 0;
  if (split.base_offset >= 1 &&
      size_t{split.base_offset} - 1 + split.base_length <= PR_FILE_NAME.width) {
    name_length = std::min<uint32_t>(split.base_length, PROGRAM_NAME_FIELD);
    std::memcpy(name, file_name_of(key) + split.base_offset - 1, name_length);
  }
  uint8_t info[INFO_BLOCK_SIZE] = {};
  Bytes b(info, sizeof info);
  store_native32(b, rt::PI_SIZE, INFO_BLOCK_SIZE);
  store_native32(b, rt::PI_FLAGS, 1);
  state().return_code = rt::get_program_info(1, info, name, &name_length);
  uint32_t handle = load_native32(b, rt::PI_HANDLE);
  state().return_code = rt::cancel_proc(0, handle, &cancel_entry);
  // Only a procedure that is in place will ever count the program down: counting one the
  // run-time refused (no such program known to it) would keep the run from ever ending.
  // Nor may a procedure be counted twice: installing it again for the same module adds
  // nothing, and objects linked into one module are records of their own while the module
  // is cancelled once.
  if (state().return_code != rt::OK) return;
  if (!cancel_counted_modules().insert(handle).second) return;
  ++state().cancel_proc_count;
}

void write_block_head(uint8_t* block, uint32_t buffer_address, uint32_t record_address) {
  Bytes b(block, PCB_HEAD_SIZE);
  store_native32(b, PCB_BUFFER_ADDRESS, buffer_address);
  store_native32(b, PCB_RECORD_ADDRESS, record_address);
}

// known_program: the registry already holds a record of this program, whose cancel
// procedure is the one the run-time will call for it (installing it again for the same
// program adds nothing), so this record must not count a second cancellation.
void create_record(const uint8_t* block, bool known_program, bool with_counters) {
  CollectorState& s = state();
  if (cfg(config::CFG_STORED_PROCEDURE) && !known_program) install_cancel_procedure();

  RecordBytes& work = s.work_copy;
  const RecordBytes& key = s.program_key;
  ConstBytes pcb(block, PCB_SIZE);
  uint16_t total_length = load_be16(key, PR_FILE_NAME_LENGTH);
  work.fill(0);
  store_text(
      work, PR_FILE_NAME,
      std::string_view(file_name_of(key), std::min<size_t>(total_length, PR_FILE_NAME.width)));
  store_be16(work, PR_NAME_START, load_be16(key, PR_NAME_START));
  store_be16(work, PR_NAME_LENGTH, load_be16(key, PR_NAME_LENGTH));
  store_be16(work, PR_FILE_NAME_LENGTH, total_length);
  store_be32(work, PR_ITEMS_EXECUTED, 0);
  store_le32(work, PR_CALL_COUNT, 1);
  uint8_t mode = block[PCB_MODE];
  uint32_t item_count = load_be32(pcb, PCB_ITEM_COUNT);
  work[PR_MODE] = mode;
  store_be32(work, PR_ITEM_COUNT, item_count);
  if (cfg(config::CFG_TIMESTAMP)) {
    std::memcpy(work.data() + PR_TIMESTAMP.offset, block + PCB_TIMESTAMP.offset,
                PR_TIMESTAMP.width);
  } else {
    store_text(work, PR_TIMESTAMP, "");
  }

  uint32_t buffer_size = buffer_size_or_fail(mode, item_count);
  uint32_t alloc_size = static_cast<uint32_t>(PROGRAM_RECORD_SIZE) + buffer_size;
  store_be32(work, PR_BUFFER_SIZE, buffer_size);
  store_be32(work, PR_ALLOC_SIZE, alloc_size);
  // The counters lie behind the buffer in the same area, so that they are released with
  // the record and never before the program that writes them is gone.
  uint32_t area_size = alloc_size;
  if (with_counters) {
    std::optional<uint32_t> size = area_size_with_counters(buffer_size, item_count);
    if (!size) {
      state().return_code = ALLOCATION_FAILED;
      fatal_error(MEMORY_MESSAGE, ALLOCATION_FAILED, program_word_detail(ALLOCATION_FAILED));
    }
    area_size = *size;
  }
  void* area = allocate(area_size);
  uint32_t address = rt::address32(area);

  if ((mode & MODE_MASK) == MODE_TRACE) set_up_trace(address);

  store_native32(work, PR_NEXT, s.registry_head);
  s.registry_head = address;
  s.current_record_address = address;
  store_record();
  record_added(address);
  std::memset(coverage_buffer(address), 0, area_size - PROGRAM_RECORD_SIZE);
  if (with_counters) note_native_counters(address, item_count);
  if (key_named_by_compilation) {
    compilation_named().insert(address);
  } else {
    compilation_named().erase(address);
  }
}

bool wants_native_counters(const uint8_t* block, uint8_t flags) {
  return (flags & PCB_FLAG_NATIVE_COUNTERS) != 0 && (block[PCB_MODE] & MODE_MASK) != MODE_BIT_MAP;
}

// A record found by name can serve this block only when its mode is the block's, its
// buffer holds every item the block will record, and it has the native counters the
// block will write.
bool record_fits_block(uint32_t address, const RecordBytes& record, const uint8_t* block,
                       bool with_counters) {
  ConstBytes pcb(block, PCB_SIZE);
  return record[PR_MODE] == block[PCB_MODE] &&
         load_be32(pcb, PCB_ITEM_COUNT) <= load_be32(record, PR_ITEM_COUNT) &&
         (!with_counters || has_native_counters(address));
}

// Hands a block that counts its own entries what it needs to do so until the run ends.
// calls_address 0 leaves the block calling at every entry.
void arm_fast_entry(uint8_t* block, uint32_t calls_address, uint32_t counters_address) {
  uint32_t generation_address = run_generation_address();
  if (generation_address == 0 || calls_address == 0) return;
  Bytes ext(block, PCB_EXTENDED_SIZE);
  store_native32(ext, PCB_GENERATION_SEEN, run_generation());
  store_native32(ext, PCB_CALLS_AT, calls_address);
  store_native32(ext, PCB_COUNTERS_AT, counters_address);
  store_native32(ext, PCB_GENERATION_AT, generation_address);
}

}  // namespace

ProgramIdentity query_calling_program() {
  uint8_t info[INFO_BLOCK_SIZE] = {};
  Bytes b(info, sizeof info);
  store_native32(b, rt::PI_SIZE, INFO_BLOCK_SIZE);
  store_native32(b, rt::PI_FLAGS, 1);
  ProgramIdentity identity;
  std::memset(identity.file_name, ' ', sizeof identity.file_name);
  uint32_t name_length = NAME_BUFFER_SIZE;
  state().return_code = rt::get_program_info(0, info, identity.file_name, &name_length);
  store_native32(b, rt::PI_FLAGS, 0);
  for (uint32_t function : {2u, 7u, 3u}) {
    name_length = NAME_BUFFER_SIZE;
    state().return_code = rt::get_program_info(function, info, identity.file_name, &name_length);
  }
  identity.handle = load_native32(b, rt::PI_HANDLE);
  return identity;
}

uint32_t find_program() {
  CollectorState& s = state();
  // The index answers what the newest-first walk of the chain answers, including what the
  // walk leaves in the work copy: the matching record, or after a miss the last record
  // visited, which is the oldest one.
  RegistryMatch match = find_in_registry(s.registry_head, s.program_key, cfg(config::CFG_TIMESTAMP),
                                         key_named_by_compilation);
  s.current_record_address = match.found;
  uint32_t visited = match.found != 0 ? match.found : match.oldest;
  if (visited != 0) {
    std::memcpy(s.work_copy.data(), record_area(visited), PROGRAM_RECORD_SIZE);
  }
  return s.current_record_address;
}

void load_record() {
  std::memcpy(state().work_copy.data(), record_area(state().current_record_address),
              PROGRAM_RECORD_SIZE);
}

void store_record() {
  std::memcpy(record_area(state().current_record_address), state().work_copy.data(),
              PROGRAM_RECORD_SIZE);
}

uint8_t* record_area(uint32_t record_address) {
  return static_cast<uint8_t*>(rt::from_address32(record_address));
}

void register_program(uint8_t* block) {
  CollectorState& s = state();
  uint8_t flags = extension_flags(block);
  bool with_counters = wants_native_counters(block, flags);
  build_key(block, flags);
  bool known_program = find_program() != 0;
  if (known_program &&
      record_fits_block(s.current_record_address, s.work_copy, block, with_counters)) {
    debug_program_line("Reload program", file_name_of(s.program_key));
    store_le32(s.work_copy, PR_CALL_COUNT, load_le32(s.work_copy, PR_CALL_COUNT) + 1);
    store_record();
  } else {
    // Not known yet, or known with another mode or fewer items than this block records
    // (recompiled during the run, or a namesake from another directory): a record of its
    // own, so that the buffer is never smaller than the program will write.
    debug_program_line("New program", file_name_of(s.program_key));
    create_record(block, known_program, with_counters);
  }
  uint32_t address = s.current_record_address;
  write_block_head(block, address + static_cast<uint32_t>(PROGRAM_RECORD_SIZE), address);
  // Every further entry of this run only counts, unless DEBUG shows each one.
  if ((flags & PCB_FLAG_FAST_ENTRY) != 0 && !cfg(config::CFG_DEBUG)) {
    uint32_t buffer_size =
        load_be32(ConstBytes(record_area(address), PROGRAM_RECORD_SIZE), PR_BUFFER_SIZE);
    uint32_t counters = with_counters ? address + native_counters_offset(buffer_size) : 0;
    arm_fast_entry(block, address + static_cast<uint32_t>(PR_CALL_COUNT), counters);
  }
  key_named_by_compilation = false;
}

void register_old_program(uint8_t* block) {
  CollectorState& s = state();
  s.current_record_address = load_native32(ConstBytes(block, PCB_HEAD_SIZE), PCB_RECORD_ADDRESS);
  // This runs at every entry of a registered program: the call count is raised where the
  // record lies rather than through the work copy, whose copy in and out of the whole
  // record cost most of the entry. Nothing reads the work copy before loading it again.
  Bytes record(record_area(s.current_record_address), PROGRAM_RECORD_SIZE);
  store_le32(record, PR_CALL_COUNT, load_le32(record, PR_CALL_COUNT) + 1);
  debug_program_line("Old program", file_name_of(record));
}

void hand_out_scratch_area(uint8_t* block) {
  CollectorState& s = state();
  ConstBytes pcb(block, PCB_HEAD_SIZE);
  uint32_t size = buffer_size_or_fail(block[PCB_MODE], load_be32(pcb, PCB_ITEM_COUNT));
  if (s.scratch_area_size < size) {
    // The earlier area stays allocated: the programs that received it write on into it.
    s.scratch_area = allocate(size);
    s.scratch_area_size = size;
  }
  // The collector stays disabled for as long as the library is loaded: such a program
  // need not call again, and counts its entries where nothing reads them. Checked before
  // the head is written, although the scratch area leaves the signature as it was.
  uint8_t flags = extension_flags(block);
  store_native32(Bytes(block, PCB_HEAD_SIZE), PCB_BUFFER_ADDRESS,
                 s.scratch_area ? rt::address32(s.scratch_area) : 0);
  if ((flags & PCB_FLAG_FAST_ENTRY) != 0) arm_fast_entry(block, ignored_count_address(), 0);
}

void* allocate(uint32_t size) {
  void* area = nullptr;
  state().return_code = rt::alloc_mem(&area, size, 0);
  if (state().return_code != rt::OK || area == nullptr) {
    fatal_error(MEMORY_MESSAGE, ALLOCATION_FAILED, program_word_detail(ALLOCATION_FAILED));
  }
  return area;
}

void forget_counted_cancellations() { cancel_counted_modules().clear(); }

bool named_by_compilation(uint32_t record_address) {
  return compilation_named().count(record_address) != 0;
}

void release(void* area) {
  compilation_named().erase(rt::address32(area));
  state().return_code = rt::free_mem(area);
  if (state().return_code != rt::OK) {
    fatal_error(MEMORY_MESSAGE, RELEASE_FAILED, program_word_detail(RELEASE_FAILED));
  }
}

}  // namespace qb::collector
