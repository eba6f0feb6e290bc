// The compiler's vocabulary: parsing `cobc --list-reserved` and caching it per dialect.
#include "vocabulary.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "cache.h"
#include "grammar.h"
#include "process.h"

namespace qb::qbcobc {

namespace fs = std::filesystem;

namespace {

// Turns the text of `cobc --list-reserved` into look-up tables of words and registers, and spares
// a run of the compiler when the same listing is already cached. load_vocabulary keeps the
// arguments that shape the list, makes a key of them and the compiler, and then parses the cached
// or a fresh listing. The cache holds the raw listing, so both paths go through from_listing.
// Look-ups match the listed spelling exactly, so callers must pass words in the listing's own
// case.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The words of "(aliased with A, B)" in a line of the table.
std::vector<std::string> aliases_in(const std::string& line) {
  std::vector<std::string> out;
  const std::string mark = "(aliased with ";
  size_t at = line.find(mark);
  if (at == std::string::npos) return out;
  size_t close = line.find(')', at);
  // Without a closing parenthesis the list runs to the end of the line.
  std::string list = line.substr(
      at + mark.size(), close == std::string::npos ? std::string::npos : close - at - mark.size());
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = trim(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

std::optional<Vocabulary> Vocabulary::from_listing(const std::string& listing, std::string* error) {
  enum class Part { NONE, WORDS, EXTRA, REGISTERS };
  Vocabulary v;
  // Headings switch the part, and it decides how each following line is read until a blank line or
  // another heading.
  Part part = Part::NONE;
  bool saw_table = false;
  std::map<std::string, std::set<std::string>> linked;
  std::stringstream in(listing);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = trim(raw);
    if (line.empty()) {
      part = Part::NONE;
      continue;
    }
    if (line.starts_with("Reserved Words")) {
      part = Part::WORDS;
      saw_table = true;
      continue;
    }
    if (line.starts_with("Extra") && line.find("context sensitive") != std::string::npos) {
      part = Part::EXTRA;
      continue;
    }
    if (line.starts_with("Internal registers")) {
      part = Part::REGISTERS;
      continue;
    }
    // The line is trimmed and not empty, so the name has at least one character and name[0] below
    // is valid. A line of a single word is taken whole.
    std::string name = line.substr(0, line.find_first_of(" \t"));
    switch (part) {
      case Part::NONE:
        break;
      case Part::WORDS: {
        Entry& e = v.words_[name];
        e.word_class = line.find("(Context sensitive)") != std::string::npos
                           ? WordClass::CONTEXT_SENSITIVE
                           : WordClass::RESERVED;
        // Links go in both directions, since the walk below may start from either word.
        for (const std::string& a : aliases_in(line)) {
          linked[name].insert(a);
          linked[a].insert(name);
        }
        break;
      }
      case Part::EXTRA:
        // Sets only the class, so a word that the main table also listed keeps its entry and
        // becomes context sensitive.
        v.words_[name].word_class = WordClass::CONTEXT_SENSITIVE;
        break;
      case Part::REGISTERS:
        // 'ADDRESS OF' phrase and the like are phrases, not names.
        if (name[0] != '\'') v.registers_.insert(name);
        break;
    }
  }
  // Registers alone do not make a vocabulary: the heading and at least one word are required.
  if (!saw_table || v.words_.empty()) {
    if (error) *error = "the compiler's list of reserved words has no table of words";
    return std::nullopt;
  }
  // Aliases are listed both ways only sometimes (a -freserved=WORD:ALIAS shows on WORD's
  // line alone): every word of a group is an alias of every other.
  for (auto& [name, entry] : v.words_) {
    // Walks the links from this word. If A is linked to B and B to C, starting at A collects A, B
    // and C, and A's aliases become B and C.
    std::set<std::string> group;
    std::vector<std::string> todo = {name};
    while (!todo.empty()) {
      std::string w = todo.back();
      todo.pop_back();
      // Links form cycles, as each goes both ways; skipping words already in the group is what
      // ends the walk.
      if (!group.insert(w).second) continue;
      for (const std::string& n : linked[w]) todo.push_back(n);
    }
    group.erase(name);
    // The set is sorted, so the aliases come out in the same order whatever the order of the hash
    // map.
    entry.aliases.assign(group.begin(), group.end());
    entry.keyword = name;
    // The word's own spelling wins when the grammar names it. Otherwise the last alias in sorted
    // order that the grammar names is taken, and with none the word stays its own keyword.
    if (!grammar_names(name))
      for (const std::string& a : entry.aliases)
        if (grammar_names(a)) entry.keyword = a;
  }
  return v;
}

WordClass Vocabulary::classify(const std::string& upper) const {
  auto it = words_.find(upper);
  return it == words_.end() ? WordClass::USER : it->second.word_class;
}

bool Vocabulary::is_register(const std::string& upper) const { return registers_.count(upper) > 0; }

const std::vector<std::string>& Vocabulary::aliases(const std::string& upper) const {
  // The result is a reference, so an unknown word needs an empty list that outlives the call.
  static const std::vector<std::string> none;
  auto it = words_.find(upper);
  return it == words_.end() ? none : it->second.aliases;
}

const std::string& Vocabulary::keyword(const std::string& upper) const {
  static const std::string none;
  auto it = words_.find(upper);
  return it == words_.end() ? none : it->second.keyword;
}

// Filters without reordering: -x -std ibm -conf=a.conf p.cob gives -std ibm -conf=a.conf. A
// separate option that comes last, with no value after it, is dropped.
std::vector<std::string> reserved_word_args(const std::vector<std::string>& user_args) {
  // Options taking their value in the next argument when written without '='.
  static const char* const separate[] = {"-std", "--std", "-conf", "--conf"};
  static const char* const joined[] = {
      "-std=",       "--std=",          "-conf=",      "--conf=",        "-freserved-words=",
      "-freserved=", "-fnot-reserved=", "-fregister=", "-fnot-register="};
  std::vector<std::string> out;
  for (size_t k = 0; k < user_args.size(); ++k) {
    const std::string& a = user_args[k];
    bool taken = false;
    for (const char* p : joined)
      if (a.starts_with(p)) taken = true;
    if (taken) {
      out.push_back(a);
      continue;
    }
    for (const char* p : separate)
      if (a == p && k + 1 < user_args.size()) {
        out.push_back(a);
        // Stepping k over the value keeps it from being examined as an option itself.
        out.push_back(user_args[++k]);
      }
  }
  return out;
}

namespace {

// Everything the listing depends on: the compiler's file, where it reads its dialect
// files from, and the options with the files they name.
std::string cache_key(const std::string& cobc, const std::vector<std::string>& args) {
  // A change to this leading text changes every key, which sets new entries apart from those
  // stored before.
  std::string key = "qbcobc vocabulary 1\n" + compiler_key(cobc);
  std::error_code ec;
  const char* config_dir = std::getenv("COB_CONFIG_DIR");
  const std::string dir = config_dir ? config_dir : "";
  // An unset variable and an empty one give the same key.
  key += "COB_CONFIG_DIR " + dir + "\n";
  for (size_t k = 0; k < args.size(); ++k) {
    key += "arg " + args[k] + "\n";
    std::string conf;
    if (args[k].starts_with("-conf=") || args[k].starts_with("--conf="))
      conf = args[k].substr(args[k].find('=') + 1);
    else if ((args[k] == "-conf" || args[k] == "--conf") && k + 1 < args.size())
      conf = args[k + 1];
    if (!conf.empty()) {
      // A path that exists as given comes first, then the one under COB_CONFIG_DIR: with that set
      // to /etc/cob and no my.conf in the working directory, my.conf becomes /etc/cob/my.conf.
      std::string found = fs::exists(conf, ec) || dir.empty() ? conf : dir + "/" + conf;
      // The file's identity is added because the argument's text stays the same when the file
      // behind it is replaced.
      key += "conf " + fs::absolute(found, ec).string() + " " + file_identity(found) + "\n";
    }
  }
  return key + "--\n";
}

}  // namespace

std::optional<Vocabulary> load_vocabulary(const std::string& cobc,
                                          const std::vector<std::string>& user_args,
                                          std::string* error) {
  const std::vector<std::string> args = reserved_word_args(user_args);
  const std::string key = cache_key(cobc, args);
  const std::string path = cache_entry_path("vocabulary", key);
  // A cached listing that no longer parses is not an error, hence the null error pointer; control
  // falls through to running the compiler.
  if (auto cached = read_cache_entry(path, key))
    if (auto v = Vocabulary::from_listing(*cached, nullptr)) return v;
  std::vector<std::string> argv = {cobc, "--list-reserved"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult listed = run_process(argv, true, true);
  if (listed.status != 0) {
    if (error) *error = "`" + cobc + " --list-reserved` failed: " + trim(listed.err);
    return std::nullopt;
  }
  auto v = Vocabulary::from_listing(listed.out, error);
  // Stored only once it has parsed, so a listing without a table never enters the cache.
  if (v) write_cache_entry(path, key, listed.out);
  return v;
}

}  // namespace qb::qbcobc
