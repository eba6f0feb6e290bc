// The message catalogue: texts of the compiled catalogue, unknown messages, a missing
// catalogue, and the look-up beside the code's own file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/services.h"
#include "support/child_process.h"

namespace qb::rt {
namespace {

// Checks nls_get_msg against the catalogue's own source: the source file is parsed into set,
// number and text, and each entry is then looked up in the compiled catalogue and compared. The
// fixture points NLSPATH at the compiled catalogue for the tests built on it. The last test
// instead unsets NLSPATH in a child process and looks a message up through a separately loaded
// module.
struct SourceMessage {
  uint16_t set, number;
  std::string text;
};

// The messages as written in catalog/qbrn.msg.
std::vector<SourceMessage> source_messages() {
  std::ifstream in(QB_CATALOG_SOURCE);
  std::vector<SourceMessage> messages;
  // A $set line applies to the message lines after it until the next one, so the set is carried
  // from line to line.
  uint16_t set = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$set ", 0) == 0) {
      set = static_cast<uint16_t>(std::stoi(line.substr(5)));
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      // The text runs from the first quote to the last, so quotes inside it are kept. Escape
      // sequences are not decoded.
      size_t open = line.find('"');
      size_t close = line.rfind('"');
      messages.push_back(
          {set, static_cast<uint16_t>(std::stoi(line)), line.substr(open + 1, close - open - 1)});
    }
  }
  return messages;
}

std::string source_text(uint16_t set, uint16_t number) {
  for (const SourceMessage& m : source_messages())
    if (m.set == set && m.number == number) return m.text;
  return {};
}

class Messages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("NLSPATH", QB_CATALOG_DIR "/%N.cat", 1); }
};

TEST_F(Messages, EveryCatalogueMessageReturnsItsTextAndLength) {
  std::vector<SourceMessage> messages = source_messages();
  // Without this, an unreadable source file would give no messages and the loop would pass without
  // a single look-up.
  ASSERT_FALSE(messages.empty());
  for (const SourceMessage& m : messages) {
    char text[255];
    uint16_t length = 0;
    ASSERT_EQ(nls_get_msg("qbrn ", m.set, m.number, text, sizeof text, &length), OK)
        << m.set << "/" << m.number;
    EXPECT_EQ(std::string(text, length), m.text);
    // The rest of the field is filled with blanks, with no terminating null: a text of 40
    // characters is followed by 215 blanks.
    EXPECT_EQ(std::string(text + length, sizeof text - length), std::string(255 - length, ' '));
  }
}

TEST_F(Messages, TheTextsTheLibraryNeedsExistAndFitALogLine) {
  const std::pair<uint16_t, uint16_t> needed[] = {{1, 10}, {1, 11}, {1, 18}, {1, 19}, {1, 20},
                                                  {1, 22}, {1, 52}, {1, 57}, {1, 58}, {3, 43}};
  for (auto [set, number] : needed) {
    char text[255];
    uint16_t length = 0;
    ASSERT_EQ(nls_get_msg("qbrn", set, number, text, sizeof text, &length), OK)
        << set << "/" << number;
    EXPECT_GT(length, 0);
    EXPECT_LE(length, 80) << set << "/" << number << " is cut in the 80-column log";
  }
}

TEST_F(Messages, UnknownNumberOrSetGivesNonZeroStatus) {
  char text[255];
  uint16_t length = 0;
  EXPECT_EQ(nls_get_msg("qbrn ", 1, 9999, text, sizeof text, &length), MESSAGE_MISSING);
  // Number 10 exists in set 1, so a number must not be found through another set.
  EXPECT_EQ(nls_get_msg("qbrn ", 2, 10, text, sizeof text, &length), MESSAGE_MISSING);
}

TEST_F(Messages, MissingCatalogueGivesNonZeroStatus) {
  char text[255];
  uint16_t length = 0;
  EXPECT_EQ(nls_get_msg("qbnone ", 1, 10, text, sizeof text, &length), CATALOGUE_MISSING);
  EXPECT_EQ(nls_get_msg("../qbrn", 1, 10, text, sizeof text, &length), CATALOGUE_MISSING);
}

TEST_F(Messages, ShortBufferGetsTheStartOfTheText) {
  char text[12];
  uint16_t length = 0;
  ASSERT_EQ(nls_get_msg("qbrn", 1, 19, text, sizeof text, &length), OK);
  // The length counts the characters stored, not those of the full text.
  EXPECT_EQ(length, 12);
  EXPECT_EQ(std::string(text, 12), source_text(1, 19).substr(0, 12));
}

// The production path: no NLSPATH, the catalogue found beside the module's own file.
TEST(MessagesBesideLibrary, FoundWithoutNlspath) {
  // The fixture's setenv can still be in effect here, so the variable is removed in a child, where
  // it cannot disturb other tests.
  test::ChildResult child = test::run_in_child([] {
    unsetenv("NLSPATH");
    void* module = dlopen(QB_MESSAGE_PROBE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return 10;
    using Get = unsigned (*)(unsigned, unsigned, char*, unsigned short*);
    auto get = reinterpret_cast<Get>(dlsym(module, "qbmsgprobe_get"));
    if (get == nullptr) return 11;
    char text[255];
    unsigned short length = 0;
    unsigned status = get(1, 10, text, &length);
    test::emit(std::to_string(status) + ":" + std::string(text, length));
    return 0;
  });
  ASSERT_TRUE(child.exited);
  ASSERT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output, "0:" + source_text(1, 10));
}

}  // namespace
}  // namespace qb::rt
