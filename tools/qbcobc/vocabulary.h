// The words of the user's dialect as the compiler itself lists them: `cobc --list-reserved`
// run with the options that change the list (-std, -conf, -freserved, -fnot-reserved ...),
// parsed once and cached per option set. A word it does not reserve is a user word wherever
// it stands, so that the scanner and the structure pass never take END-OF-JOB or EXIT-PARA
// for a keyword.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qb::qbcobc {

enum class WordClass : uint8_t {
  USER,               // not in the compiler's list: a name the program may give
  RESERVED,           // reserved everywhere (implemented or not: both are refused as names)
  CONTEXT_SENSITIVE,  // reserved only where the grammar expects it
};

class Vocabulary {
 public:
  // An empty vocabulary: every word is a user word.
  Vocabulary() = default;

  // Parses what `cobc --list-reserved` prints: the table of reserved words with their
  // context-sensitive marks and aliases, the obsolete context-sensitive words and the
  // internal registers. Returns nothing, and says why, when the text holds no table.
  static std::optional<Vocabulary> from_listing(const std::string& listing, std::string* error);

  WordClass classify(const std::string& upper) const;
  // A special register the compiler defines (RETURN-CODE, TALLY, DEBUG-ITEM ...).
  bool is_register(const std::string& upper) const;
  // The other words that the compiler reads as this one (INITIALISE for INITIALIZE).
  const std::vector<std::string>& aliases(const std::string& upper) const;
  // The grammar's name of a word: for a reserved word, the spelling the grammar tables use
  // (the word itself, or the alias of it that they name); empty for a user word.
  const std::string& keyword(const std::string& upper) const;
  size_t size() const { return words_.size(); }

 private:
  struct Entry {
    WordClass word_class = WordClass::USER;
    std::vector<std::string> aliases;
    std::string keyword;
  };
  std::unordered_map<std::string, Entry> words_;
  std::unordered_set<std::string> registers_;
};

// The arguments of a cobc call that change its reserved word list, in their order.
std::vector<std::string> reserved_word_args(const std::vector<std::string>& user_args);

// The vocabulary of the dialect that `user_args` select for `cobc`: read from the cache
// when an earlier call with the same compiler and options stored it, else taken from
// `cobc --list-reserved` and stored. The cache is $XDG_CACHE_HOME/qbcobc (default
// ~/.cache/qbcobc, else none), one file per compiler and option set, written to a
// temporary name and renamed so that parallel builds never read half a file. Returns
// nothing, and says why, when cobc does not list its words (an unusable -conf file, say).
std::optional<Vocabulary> load_vocabulary(const std::string& cobc,
                                          const std::vector<std::string>& user_args,
                                          std::string* error);

}  // namespace qb::qbcobc
