// What the operations on file names ask of the platform, once the name is parsed, a fault
// injected for tests has had its say and an empty name has been refused.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/services.h"

namespace qb::rt {

// A file's size and the local time it was last written.
struct FileDetails {
  uint64_t size = 0;
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

Status delete_named_file(const std::string& name);  // a directory is ACCESS_DENIED
Status rename_named_file(const std::string& old_name, const std::string& new_name);
// A failure is never OK: a file the system cannot find without saying why is FILE_NOT_FOUND.
Status named_file_details(const std::string& name, FileDetails* details);
Status create_named_file_if_missing(const std::string& name);
Status flush_directory_of_name(const std::string& name);  // the directory that holds it
Status create_named_directory(const std::string& name);

}  // namespace qb::rt
