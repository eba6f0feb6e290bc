// Virtual files: in-memory byte arrays addressed by byte offset, kept in pages so that a
// write far into a file costs only the pages it touches. Unwritten ranges read as zeros.
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/services.h"

namespace qb::rt {
namespace {

// Keeps each virtual file as a map from page number to a 4096-byte page, and the files themselves
// in a process-wide table of slots. Handles are slot numbers plus one, and closing a file frees
// its pages and leaves the slot for the next open. Reads and writes cut their range at page
// borders; only a write creates pages.
constexpr uint32_t PAGE_SIZE = 4096;
using Page = std::array<uint8_t, PAGE_SIZE>;
using VirtualFile = std::unordered_map<uint32_t, std::unique_ptr<Page>>;

std::vector<std::unique_ptr<VirtualFile>>& vfiles() {
  static auto* table = new std::vector<std::unique_ptr<VirtualFile>>;
  return *table;
}

// A closed slot holds a null pointer, so stale handles give null just like 0 and numbers past the
// end.
VirtualFile* find(uint16_t handle) {
  auto& table = vfiles();
  if (handle == 0 || handle > table.size()) return nullptr;
  return table[handle - 1].get();
}

// Compares without adding, so offset + length cannot wrap: at offset 4294967290 a length of 5
// passes and 6 fails.
bool range_fits(uint32_t offset, uint32_t length) { return length <= UINT32_MAX - offset; }

}  // namespace

Status open_vfile(uint16_t* handle) {
  if (handle == nullptr) return BAD_PARAMETER;
  auto& table = vfiles();
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = std::make_unique<VirtualFile>();
      *handle = static_cast<uint16_t>(i + 1);
      return OK;
    }
  }
  // Reached only when no slot is free. The limit keeps the new slot number within the 16-bit
  // handle.
  if (table.size() >= UINT16_MAX) return TOO_MANY_FILES;
  table.push_back(std::make_unique<VirtualFile>());
  *handle = static_cast<uint16_t>(table.size());
  return OK;
}

Status read_vfile(uint16_t handle, uint32_t offset, uint32_t length, void* buffer) {
  VirtualFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if ((buffer == nullptr && length != 0) || !range_fits(offset, length)) return BAD_PARAMETER;
  auto* out = static_cast<uint8_t*>(buffer);
  while (length != 0) {
    uint32_t in_page = offset % PAGE_SIZE;
    // Stops at the page border: offset 4000 with length 200 takes 96 bytes from page 0, then 104
    // from the start of page 1.
    uint32_t piece = std::min(length, PAGE_SIZE - in_page);
    // Looks up without inserting, so reading a gap allocates nothing.
    auto page = file->find(offset / PAGE_SIZE);
    if (page == file->end()) {
      std::memset(out, 0, piece);
    } else {
      std::memcpy(out, page->second->data() + in_page, piece);
    }
    out += piece;
    offset += piece;
    length -= piece;
  }
  return OK;
}

Status write_vfile(uint16_t handle, uint32_t offset, uint32_t length, const void* buffer) {
  VirtualFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if ((buffer == nullptr && length != 0) || !range_fits(offset, length)) return BAD_PARAMETER;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (length != 0) {
    uint32_t in_page = offset % PAGE_SIZE;
    uint32_t piece = std::min(length, PAGE_SIZE - in_page);
    // The index operator inserts an empty pointer for a page not seen before; the next line fills
    // it.
    auto& page = (*file)[offset / PAGE_SIZE];
    // Page{} zeroes the whole page, so the bytes around a partial write read as zeros.
    if (!page) page = std::make_unique<Page>(Page{});
    std::memcpy(page->data() + in_page, in, piece);
    in += piece;
    offset += piece;
    length -= piece;
  }
  return OK;
}

Status close_vfile(uint16_t handle) {
  if (find(handle) == nullptr) return INVALID_HANDLE;
  // Frees the pages but keeps the slot, because removing it would shift the handles of later
  // files.
  vfiles()[handle - 1].reset();
  return OK;
}

size_t open_vfile_count() {
  const auto& table = vfiles();
  size_t n = 0;
  for (const auto& file : table) n += file != nullptr ? 1 : 0;
  return n;
}

}  // namespace qb::rt
