// The vocabulary: what the compiler's listing says of a word (reserved, context-sensitive,
// an alias, a register, a user word), the options that change it, and the cache per option
// set, driven through a stand-in compiler that prints a captured listing and logs its calls.
#include "vocabulary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"
#include "vocabulary_fixture.h"

namespace qb::qbcobc {
namespace {

namespace fs = std::filesystem;

struct WordCase {
  const char* word;
  WordClass default_class;
  WordClass cobol85_class;
  const char* keyword;  // in the default dialect
};

TEST(VocabularyTest, TheListingSaysWhatEveryWordIsPerDialect) {
  const WordCase cases[] = {
      {"MOVE", WordClass::RESERVED, WordClass::RESERVED, "MOVE"},
      {"END-IF", WordClass::RESERVED, WordClass::RESERVED, "END-IF"},
      // Names that look like keywords are the user's.
      {"END-ROUTINE-13", WordClass::USER, WordClass::USER, ""},
      {"END-OF-JOB", WordClass::USER, WordClass::USER, ""},
      {"EXIT-PARA", WordClass::USER, WordClass::USER, ""},
      {"STOP-RUN-FLAG", WordClass::USER, WordClass::USER, ""},
      {"WHEN-DONE", WordClass::USER, WordClass::USER, ""},
      {"ELSE-PATH", WordClass::USER, WordClass::USER, ""},
      // Reserved by the default dialect only.
      {"EXHIBIT", WordClass::RESERVED, WordClass::USER, "EXHIBIT"},
      {"FUNCTION-ID", WordClass::RESERVED, WordClass::USER, "FUNCTION-ID"},
      // Context-sensitive, from the table and from the obsolete words after it.
      {"UNBOUNDED", WordClass::CONTEXT_SENSITIVE, WordClass::USER, "UNBOUNDED"},
      {"FOREVER", WordClass::CONTEXT_SENSITIVE, WordClass::USER, "FOREVER"},
      {"AUTHOR", WordClass::CONTEXT_SENSITIVE, WordClass::CONTEXT_SENSITIVE, "AUTHOR"},
      // Reserved though not implemented: cobc refuses it as a name all the same.
      {"INVOKE", WordClass::RESERVED, WordClass::USER, "INVOKE"},
      // Aliases take the grammar's spelling.
      {"INITIALISE", WordClass::RESERVED, WordClass::USER, "INITIALIZE"},
      {"EOP", WordClass::RESERVED, WordClass::RESERVED, "END-OF-PAGE"},
      // Registers are identifiers, not keywords; READY is read by the lexer with TRACE.
      {"RETURN-CODE", WordClass::USER, WordClass::USER, ""},
      {"READY", WordClass::USER, WordClass::USER, ""},
  };
  const Vocabulary& d = default_vocabulary();
  const Vocabulary& s = cobol85_vocabulary();
  EXPECT_GT(d.size(), 900u);
  EXPECT_GT(s.size(), 300u);
  for (const WordCase& c : cases) {
    EXPECT_EQ(d.classify(c.word), c.default_class) << c.word;
    EXPECT_EQ(s.classify(c.word), c.cobol85_class) << c.word << " (cobol85)";
    EXPECT_EQ(d.keyword(c.word), c.keyword) << c.word;
  }
  EXPECT_TRUE(d.is_register("RETURN-CODE"));
  EXPECT_TRUE(d.is_register("DEBUG-ITEM"));
  EXPECT_FALSE(d.is_register("ADDRESS"));
  EXPECT_EQ(d.aliases("INITIALIZE"), (std::vector<std::string>{"INITIALISE"}));
  EXPECT_EQ(d.aliases("ZERO"), (std::vector<std::string>{"ZEROES", "ZEROS"}));
  EXPECT_EQ(d.aliases("AUTOTERMINATE"), (std::vector<std::string>{"AUTO", "AUTO-SKIP"}));
}

TEST(VocabularyTest, AnAliasListedOnOneSideOnlyStillStandsForItsWord) {
  // What -freserved=FOO:MOVE prints: MOVE's own line does not name FOO.
  auto v = Vocabulary::from_listing(
      "\nReserved Words                  Implemented\n"
      "FOO                             Yes (aliased with MOVE)\n"
      "MOVE                            Yes\n"
      "TO                              Yes\n",
      nullptr);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->keyword("FOO"), "MOVE");
  EXPECT_EQ(v->aliases("MOVE"), (std::vector<std::string>{"FOO"}));
  EXPECT_EQ(v->keyword("TO"), "TO");
}

TEST(VocabularyTest, TextWithoutATableOfWordsIsNoVocabulary) {
  for (const char* text : {"", "cobc: error: invalid option\n", "Reserved Words\n\n"}) {
    std::string error;
    EXPECT_FALSE(Vocabulary::from_listing(text, &error).has_value()) << text;
    EXPECT_NE(error.find("reserved"), std::string::npos);
  }
}

TEST(VocabularyTest, OnlyTheOptionsThatChangeTheListArePassedOn) {
  std::vector<std::string> args = {"-x",
                                   "-std=ibm",
                                   "-o",
                                   "p",
                                   "-conf",
                                   "my.conf",
                                   "-free",
                                   "-fnot-reserved=EXHIBIT",
                                   "-freserved=FOO:MOVE",
                                   "-fregister=XML-CODE",
                                   "-fdebugging-line",
                                   "--std",
                                   "mf",
                                   "-freserved-words=ACU",
                                   "a.cob"};
  EXPECT_EQ(reserved_word_args(args),
            (std::vector<std::string>{"-std=ibm", "-conf", "my.conf", "-fnot-reserved=EXHIBIT",
                                      "-freserved=FOO:MOVE", "-fregister=XML-CODE", "--std", "mf",
                                      "-freserved-words=ACU"}));
}

// A stand-in compiler: logs every call's arguments, prints the captured listing (or fails
// when its options name a missing -conf file, as cobc does).
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qb::test::write_whole_file(temp_.file("listing.txt"),
                               read_fixture("list-reserved-default.txt"));
    cobc_ = temp_.file("fake-cobc");
    qb::test::write_whole_file(cobc_,
                               "#!/bin/sh\n"
                               "echo \"$@\" >> '" +
                                   temp_.file("calls.log") +
                                   "'\n"
                                   "case \"$*\" in *missing.conf*) "
                                   "echo 'configuration error: missing.conf' >&2; exit 97;; esac\n"
                                   "cat '" +
                                   temp_.file("listing.txt") + "'\n");
    ::chmod(cobc_.c_str(), 0755);
    const char* old = std::getenv("XDG_CACHE_HOME");
    if (old) old_cache_ = old;
    had_cache_ = old != nullptr;
    ::setenv("XDG_CACHE_HOME", temp_.file("cache").c_str(), 1);
  }
  void TearDown() override {
    if (had_cache_)
      ::setenv("XDG_CACHE_HOME", old_cache_.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }
  size_t calls() const {
    std::string log = qb::test::read_whole_file(temp_.file("calls.log"));
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  std::vector<std::string> cache_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp_.file("cache/qbcobc"), ec))
      out.push_back(e.path().string());
    return out;
  }

  qb::test::TempDir temp_;
  std::string cobc_;
  std::string old_cache_;
  bool had_cache_ = false;
};

TEST_F(LoadTest, TheListingIsTakenOncePerCompilerAndOptionSet) {
  std::string error;
  for (int round = 0; round < 3; ++round) {
    auto v = load_vocabulary(cobc_, {"-x", "-std=ibm", "a.cob"}, &error);
    ASSERT_TRUE(v.has_value()) << error;
    EXPECT_EQ(v->keyword("INITIALISE"), "INITIALIZE");
  }
  EXPECT_EQ(calls(), 1u);
  EXPECT_EQ(qb::test::read_whole_file(temp_.file("calls.log")), "--list-reserved -std=ibm\n");
  // Options that do not change the list share the entry; ones that do get their own.
  ASSERT_TRUE(load_vocabulary(cobc_, {"-m", "-std=ibm", "-O2", "b.cob"}, &error));
  EXPECT_EQ(calls(), 1u);
  ASSERT_TRUE(load_vocabulary(cobc_, {"-x", "-std=ibm", "-fnot-reserved=EXHIBIT"}, &error));
  EXPECT_EQ(calls(), 2u);
  EXPECT_EQ(cache_files().size(), 2u);
  // A reinstalled compiler is another compiler.
  qb::test::write_whole_file(cobc_, qb::test::read_whole_file(cobc_) + "\n");
  ASSERT_TRUE(load_vocabulary(cobc_, {"-x", "-std=ibm"}, &error));
  EXPECT_EQ(calls(), 3u);
}

TEST_F(LoadTest, ADamagedCacheFileIsTakenAgainFromTheCompiler) {
  std::string error;
  ASSERT_TRUE(load_vocabulary(cobc_, {}, &error)) << error;
  auto files = cache_files();
  ASSERT_EQ(files.size(), 1u);
  for (const std::string& damaged : {std::string(""), std::string("qbcobc vocabulary 1\n"),
                                     qb::test::read_whole_file(files[0]).substr(0, 300)}) {
    qb::test::write_whole_file(files[0], damaged);
    size_t before = calls();
    auto v = load_vocabulary(cobc_, {}, &error);
    ASSERT_TRUE(v.has_value()) << error;
    EXPECT_EQ(v->classify("MOVE"), WordClass::RESERVED);
    EXPECT_EQ(v->classify("ZERO-FILL"), WordClass::CONTEXT_SENSITIVE);
    EXPECT_EQ(calls(), before + 1);
  }
}

TEST_F(LoadTest, ACompilerThatCannotListItsWordsGivesItsReasonAndNoCacheEntry) {
  std::string error;
  EXPECT_FALSE(load_vocabulary(cobc_, {"-conf=missing.conf"}, &error).has_value());
  EXPECT_NE(error.find("configuration error: missing.conf"), std::string::npos) << error;
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(LoadTest, ParallelCallsWithAnEmptyCacheAllGetTheWholeVocabulary) {
  // As under make -j: processes that find no entry each write one; none reads a part.
  std::vector<pid_t> children;
  for (int k = 0; k < 8; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int round = 0; round < 20; ++round) {
        auto v = load_vocabulary(cobc_, {"-std=default"}, nullptr);
        ok = ok && v && v->size() == default_vocabulary().size() &&
             v->keyword("EOP") == "END-OF-PAGE";
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // One entry, and no temporary file left behind.
  EXPECT_EQ(cache_files().size(), 1u);
}

}  // namespace
}  // namespace qb::qbcobc
