// The per-compiler cache of what qbcobc asks cobc (its reserved words, its options): where
// it lives, what identifies a compiler, and entries that are written whole or not at all.
#pragma once

#include <optional>
#include <string>

namespace qb::qbcobc {

// Size, modification time and inode of a file, or "-" when it cannot be read.
std::string file_identity(const std::string& path);

// The lines of a cache key that name the compiler: the name it is called by, and the file
// that runs with its identity, so that a reinstalled cobc gets new entries.
std::string compiler_key(const std::string& cobc);

// The cache entry of `kind` for `key`: $XDG_CACHE_HOME/qbcobc (default ~/.cache/qbcobc)
// with a name from the key's hash; empty when there is no cache directory.
std::string cache_entry_path(const std::string& kind, const std::string& key);

// The text stored under `key` at `path`, when the file holds that key and all of the text.
std::optional<std::string> read_cache_entry(const std::string& path, const std::string& key);

// Stores `text` under `key` at `path`, by way of a temporary name and a rename, so that a
// parallel reader sees the old file, no file or the whole new one, never a partial one.
void write_cache_entry(const std::string& path, const std::string& key, const std::string& text);

}  // namespace qb::qbcobc
