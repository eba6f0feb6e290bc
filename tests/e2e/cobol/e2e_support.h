// Support for the end-to-end tests: a sandbox directory holding the compiled COBOL modules,
// real processes started with the built library preloaded, and file helpers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qb::e2e {

// True when cobc was found at configure time, so the modules were compiled.
bool cobol_available();
// The message shown when the tests skip for want of cobc.
inline constexpr const char* NO_COBC = "cobc (GnuCOBOL) not found: end-to-end tests skipped";

// Absolute path of the built library.
std::string library_path();
// Directory of the compiled test modules, and of the compiled sample application.
std::string modules_dir();
std::string ledger_dir();
// The project's source and build directories, and the cmake program.
std::string source_dir();
std::string binary_dir();
std::string cmake_command();

// The text of message (set, number) in the catalogue source, "" when absent.
std::string catalogue_text(int set, int number);

// A fresh directory under /tmp (short absolute paths, so that module names fit the
// 100-byte program-name buffer), with the test modules copied into its "bin" folder.
// Removed at destruction unless QB_E2E_KEEP is set.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }
  std::string bin() const { return dir_ + "/bin"; }
  // Writes an ini file with a [QUILBRANE] section holding the lines; returns its path.
  std::string write_ini(const std::string& name, const std::vector<std::string>& lines) const;
  // Copies the sample application's modules into "bin" as well.
  void add_ledger() const;
  // Copies the recompiled E2CNT (another time stamp) into "bin2".
  std::string add_recompiled() const;

 private:
  std::string dir_;
};

// How a process is started: program, arguments, working directory and environment.
struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  std::string cwd;
  std::map<std::string, std::string> environment;  // on top of PATH and LANG
  bool preload = true;                             // COB_PRE_LOAD the library
  std::string library;                             // another library than the built one
};

struct Finished {
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;
  std::string out;
  std::string err;
  std::vector<std::string> out_lines() const;
};

// A process running in the background; finish() waits for it.
class Process {
 public:
  explicit Process(const Launch& launch);
  pid_t pid() const { return pid_; }
  Finished finish();

 private:
  pid_t pid_ = -1;
  std::string out_path_, err_path_;
};

// Starts the process and waits for it.
Finished run(const Launch& launch);

// Launch of the test driver e2drive in the sandbox with the operations and ini file.
Launch driver(const Sandbox& box, const std::string& operations,
              const std::optional<std::string>& ini);

std::vector<uint8_t> read_bytes(const std::string& path);
std::string read_text(const std::string& path);
bool exists(const std::string& path);
// Names in a directory, sorted.
std::vector<std::string> list_dir(const std::string& path);
// Lines of a text, without line ends.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace qb::e2e
