// Whole-file output through OutputFile; link resolution.
#include "atomic_file.h"

#include "output_file.h"
#include "platform.h"

namespace qb::qbr {

std::string replace_file(const std::string& path, std::span<const uint8_t> bytes) {
  OutputFile output(path, nullptr);
  if (!output.ok()) return output.problem();
  output.stream().write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
  // The commit must come after the write: its text is the result of the whole call, empty when
  // path has received the new contents.
  return output.commit();
}

std::string link_target(const std::string& path) { return platform::resolved_path(path); }

}  // namespace qb::qbr
