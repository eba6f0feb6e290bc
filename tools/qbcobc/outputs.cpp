// Temporary folder and the user's outputs kept aside during a call.
#include "outputs.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace qb::qbcobc {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* dir = std::getenv("TMPDIR");
  std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/qbcobc-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

OutputGuard::OutputGuard(const std::vector<OutputGroup>& groups) {
  for (const OutputGroup& g : groups) {
    Kept k;
    k.path = g.path;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(g.path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
      k.special = true;
    } else if (fs::is_regular_file(st)) {
      fs::path p(g.path);
      fs::path copy =
          p.parent_path() / ("." + p.filename().string() + ".qbcobc-" + std::to_string(getpid()));
      if (fs::copy_file(p, copy, fs::copy_options::overwrite_existing, ec)) k.copy = copy.string();
      // A copy that cannot be made leaves the output unguarded rather than failing the call.
      else
        continue;
    }
    kept_.push_back(k);
  }
}

OutputGuard::~OutputGuard() {
  for (const Kept& k : kept_) {
    std::error_code ec;
    if (!k.copy.empty()) fs::remove(k.copy, ec);
  }
}

void OutputGuard::restore() {
  for (const Kept& k : kept_) {
    if (k.special) continue;
    std::error_code ec;
    if (k.copy.empty()) {
      fs::remove(k.path, ec);
      continue;
    }
    // Through a second copy, so that the kept one serves a later restore too.
    std::string back = k.copy + "-back";
    if (fs::copy_file(k.copy, back, fs::copy_options::overwrite_existing, ec))
      fs::rename(back, k.path, ec);
    if (ec) fs::remove(back, ec);
  }
}

}  // namespace qb::qbcobc
