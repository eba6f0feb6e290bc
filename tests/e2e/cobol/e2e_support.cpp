// Sandbox directories, real processes and file helpers for the end-to-end tests.
#include "e2e_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qb::e2e {

// Gives the end-to-end tests their disposable directories and runs real child processes in them. A
// Sandbox fills its bin folder with compiled modules, driver() turns a sandbox, operations and ini
// path into a Launch, and Process forks and executes that Launch. The child's output goes to
// temporary files in a capture directory shared by the whole test process, and finish() turns them
// into a Finished. Paths come from build-time macros, and catalogue_text() reads expected messages
// from the source tree.
bool cobol_available() { return QB_E2E_COBC_FOUND != 0; }
std::string library_path() { return QB_E2E_LIBRARY; }
std::string modules_dir() { return QB_E2E_MODULES; }
std::string ledger_dir() { return QB_E2E_LEDGER; }
std::string source_dir() { return QB_E2E_SOURCE; }
std::string binary_dir() { return QB_E2E_BINARY; }
std::string cmake_command() { return QB_E2E_CMAKE; }

// Scans the catalogue line by line, tracking the current $set and $quote, because a message number
// only has meaning within its set. The first match wins; an unopened file yields "" just like an
// absent message.
std::string catalogue_text(int set, int number) {
  std::ifstream in(source_dir() + "/catalog/qbrn.msg");
  std::string line;
  int current_set = 0;
  char quote = 0;
  while (std::getline(in, line)) {
    if (line.rfind("$set", 0) == 0) {
      current_set = std::atoi(line.c_str() + 4);
      continue;
    }
    if (line.rfind("$quote", 0) == 0) {
      // In `$quote "` the quote character is at index 7, after the six-character directive and one
      // space. A bare `$quote` is too short and switches quoting off.
      quote = line.size() > 7 ? line[7] : 0;
      continue;
    }
    if (line.empty() || line[0] == '$') continue;
    size_t digits = line.find_first_not_of("0123456789");
    // Skips lines that don't start with a number and lines that are nothing but a number.
    if (digits == 0 || digits == std::string::npos) continue;
    if (current_set != set || std::stoi(line.substr(0, digits)) != number) continue;
    std::string text = line.substr(line.find_first_not_of(' ', digits));
    if (quote != 0 && text.size() >= 2 && text.front() == quote && text.back() == quote) {
      text = text.substr(1, text.size() - 2);
    }
    return text;
  }
  return "";
}

namespace {

// Copies only regular files at the top level, so the v2 subfolder of the modules never lands in
// bin. Files of the same name are replaced.
void copy_modules(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
}

std::string temp_file(const std::string& dir, const char* stem) {
  std::string name = dir + "/" + stem + "-XXXXXX";
  // mkstemp fills in the X's in place and creates the file, which must exist because the child
  // opens it without O_CREAT.
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return name;
}

// Standard output and error of the children go to files outside the sandbox, so that
// the tests can check that the sandbox holds only what the library wrote.
struct CaptureDir {
  std::string path;
  CaptureDir() {
    path = "/tmp/qbe2e-out-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  }
  ~CaptureDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};
const std::string& capture_dir() {
  // Created on first use and removed when the test process exits normally.
  static const CaptureDir dir;
  return dir.path;
}

}  // namespace

Sandbox::Sandbox() {
  std::string name = "/tmp/qbe2e-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = fs::canonical(name).string();
  fs::create_directory(bin());
  copy_modules(modules_dir(), bin());
}

Sandbox::~Sandbox() {
  if (std::getenv("QB_E2E_KEEP") == nullptr) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

std::string Sandbox::write_ini(const std::string& name,
                               const std::vector<std::string>& lines) const {
  std::string file = path(name);
  std::ofstream out(file);
  out << "[QUILBRANE]\n";
  for (const auto& line : lines) out << line << "\n";
  return file;
}

void Sandbox::add_ledger() const { copy_modules(ledger_dir(), bin()); }

std::string Sandbox::add_recompiled() const {
  fs::create_directory(path("bin2"));
  copy_modules(modules_dir() + "/v2", path("bin2"));
  return path("bin2");
}

std::vector<std::string> Finished::out_lines() const { return split_lines(out); }

Process::Process(const Launch& launch) {
  out_path_ = temp_file(capture_dir(), "out");
  err_path_ = temp_file(capture_dir(), "err");
  // The child gets this list instead of the tests' own environment, so a QUILBRANE set in the
  // caller's shell cannot affect a run.
  std::vector<std::string> env_strings = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C"};
  if (launch.preload) {
    env_strings.push_back("COB_PRE_LOAD=" +
                          (launch.library.empty() ? library_path() : launch.library));
#ifdef QB_E2E_SANITIZER_PRELOAD
    // The library carries the sanitizers; their run-time must come first in the process.
    env_strings.push_back(std::string("LD_PRELOAD=") + QB_E2E_SANITIZER_PRELOAD);
    env_strings.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  }
  for (const auto& [key, value] : launch.environment) env_strings.push_back(key + "=" + value);
  // The pointers refer into env_strings, so they are collected only after its last push_back; a
  // later one could reallocate and leave them dangling.
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_strings = {launch.program};
  arg_strings.insert(arg_strings.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
    int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
    int in = open("/dev/null", O_RDONLY);
    // Status 126 means the redirection or chdir failed, 127 that execve did. _exit skips the exit
    // handlers and static destructors inherited from the parent, including the one that deletes
    // the capture directory.
    if (out < 0 || err < 0 || in < 0 || chdir(launch.cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(launch.program.c_str(), argv.data(), env.data());
    _exit(127);
  }
}

// Waits before reading, so the child's output is complete, then deletes both files; call it once
// per process. For a child killed by a signal, exit_status stays -1 and signal holds the number.
Finished Process::finish() {
  Finished f;
  int status = 0;
  if (waitpid(pid_, &status, 0) == pid_) {
    if (WIFEXITED(status)) f.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) f.signal = WTERMSIG(status);
  }
  f.out = read_text(out_path_);
  f.err = read_text(err_path_);
  std::remove(out_path_.c_str());
  std::remove(err_path_.c_str());
  return f;
}

Finished run(const Launch& launch) { return Process(launch).finish(); }

Launch driver(const Sandbox& box, const std::string& operations,
              const std::optional<std::string>& ini) {
  Launch l;
  l.program = box.bin() + "/e2drive";
  l.arguments = {operations};
  l.cwd = box.dir();
  l.environment["COB_LIBRARY_PATH"] = box.bin();
  // Without an ini path the variable stays unset, which differs from being set to an empty string.
  if (ini) l.environment["QUILBRANE"] = *ini;
  return l;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified; sorting lets tests compare listings taken before and
  // after a run.
  std::sort(names.begin(), names.end());
  return names;
}

// A final newline adds no empty line, but inner blank lines are kept: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace qb::e2e
