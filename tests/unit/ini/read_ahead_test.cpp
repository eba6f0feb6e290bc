// Indexing a file larger than the block it is read ahead in: what is found must not
// depend on where a block ends, whatever line the end of a block cuts.
#include <map>

#include "ini_support.h"

namespace qb::ini::test {
namespace {

// The blocks are 256 KB; a file of three of them has two block ends inside it.
constexpr size_t kBlock = 256 * 1024;

struct EdgeCase {
  const char* name;
  // The line laid across each block end, with `split` of its bytes before the end.
  // "@" in it is replaced by the number of the block end (1 or 2).
  std::string line;
  size_t split;
};

class ReadAhead : public IniTest, public ::testing::WithParamInterface<EdgeCase> {};

std::string numbered(std::string text, int n) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
    text.replace(at, 1, std::to_string(n));
  return text;
}

TEST_P(ReadAhead, EveryKeyIsFoundWhereverABlockEnds) {
  const EdgeCase& c = GetParam();
  std::string content;
  std::map<std::pair<std::string, std::string>, std::string> expected;
  std::string section = "S0";
  content += "[" + section + "]\n";
  int key = 0;
  auto add_key = [&](const std::string& name, const std::string& value) {
    content += name + "=" + value + "\n";
    expected.emplace(std::make_pair(section, name), value);
  };
  for (int edge = 1; edge <= 2; ++edge) {
    size_t at = edge * kBlock - c.split;  // where the cut line is to begin
    while (content.size() + 300 < at) {
      add_key("K" + std::to_string(key), "value-" + std::to_string(key) + std::string(80, 'v'));
      ++key;
    }
    // A comment line long enough to bring the cut line to its place.
    size_t gap = at - content.size();
    content += ";" + std::string(gap - 2, 'c') + "\n";
    std::string line = numbered(c.line, edge);
    content += line;
    if (line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
    } else if (size_t eq = line.find('='); eq != std::string::npos) {
      std::string value = line.substr(eq + 1);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
      expected.emplace(std::make_pair(section, line.substr(0, eq)), value);
    }
    add_key("after" + std::to_string(edge), "tail" + std::to_string(edge));
  }
  while (content.size() < 3 * kBlock - 100) {
    add_key("K" + std::to_string(key), "value-" + std::to_string(key) + std::string(80, 'v'));
    ++key;
  }
  ASSERT_EQ(open({write_file("big.ini", content)}), 0);
  for (const auto& [where, value] : expected) {
    LineResult v = this->value(where.first, where.second);
    ASSERT_EQ(v.status, 0) << where.first << " " << where.second;
    ASSERT_EQ(v.text, value) << where.first << " " << where.second;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ReadAhead,
    ::testing::Values(EdgeCase{"SectionLine", "[Cut@]\n", 3}, EdgeCase{"KeyName", "cut@=v@\n", 2},
                      EdgeCase{"Value", "cut@=" + std::string(150, 'w') + "\n", 100},
                      EdgeCase{"CarriageReturnBeforeTheEnd", "cut@=crlf@\r\n", 10},
                      EdgeCase{"LineFeedJustBeforeTheEnd", "cut@=lf@\n", 8},
                      EdgeCase{"LineStartsAtTheEnd", "cut@=start@\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An end-of-text mark in a later block ends the file there: keys before it are found,
// those after it are not.
TEST_F(IniTest, EndOfTextMarkInALaterBlockEndsTheFile) {
  std::string content = "[S]\n";
  int key = 0;
  while (content.size() < kBlock + 5000) {
    content += "K" + std::to_string(key) + "=v" + std::to_string(key) + std::string(90, 'v') + "\n";
    ++key;
  }
  content += "last=before\n";
  content += '\x1a';
  content += "\nhidden=after\n[T]\nx=y\n";
  ASSERT_EQ(open({write_file("mark.ini", content)}), 0);
  EXPECT_EQ(value("S", "K0").text, "v0" + std::string(90, 'v'));
  EXPECT_EQ(value("S", "K" + std::to_string(key - 1)).text,
            "v" + std::to_string(key - 1) + std::string(90, 'v'));
  EXPECT_EQ(value("S", "last").text, "before");
  EXPECT_NE(value("S", "hidden").status, 0);
  EXPECT_NE(value("T", "x").status, 0);
}

}  // namespace
}  // namespace qb::ini::test
