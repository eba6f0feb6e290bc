// Lookups over the files of a context: search orders, case option, cutting, lists,
// key arrays, key and section enumeration.
#include <cstring>
#include <functional>

#include "ini_support.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::ini::test {
namespace {

using Lines = std::vector<std::pair<std::string, int>>;

class Lookup : public IniTest {
 protected:
  // Three files with section S in each, and sections of their own.
  void open_three() {
    ASSERT_EQ(open({write_file("1.ini", "[S]\none=1\nA=from1\n[only1]\nx\n"),
                    write_file("2.ini", "[S]\n[only2]\ny\n"),
                    write_file("3.ini", "[s]\nthree=3\nB=from3\nA=from3\n")}),
              0);
  }

  IniRequest list_request(uint16_t function, const std::string& tag, uint32_t pointer,
                          uint32_t capacity, uint16_t text_size) {
    IniRequest r = base();
    r.function = function;
    r.tag_length = static_cast<uint16_t>(tag.size());
    r.list_pointer = pointer;
    r.list_count = capacity;
    r.text_length = text_size;
    return r;
  }

  // The entries of a list: (length, text of text_size characters).
  static std::vector<std::pair<uint16_t, std::string>> entries(uint32_t pointer, uint32_t count,
                                                               uint16_t text_size) {
    std::vector<std::pair<uint16_t, std::string>> out;
    auto* p = static_cast<const uint8_t*>(rt::from_address32(pointer));
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = p + i * (text_size + 2u);
      out.emplace_back(load_native16(ConstBytes(e, 2), 0),
                       std::string(reinterpret_cast<const char*>(e + 2), text_size));
    }
    return out;
  }
};

TEST_F(Lookup, SearchOrderRunsOverTwoFilesEitherWay) {
  std::string f1 = write_file("1.ini", "[QUILBRANE]\na\nb\n[X]\nx\n");
  std::string f2 = write_file("2.ini", "[QUILBRANE]\nc\n");
  ASSERT_EQ(open({f1, f2}), 0);
  EXPECT_EQ(all_lines("QUILBRANE"), (Lines{{"a", 1}, {"b", 1}, {"c", 2}}));
  close();
  search_order_ = 1;
  ASSERT_EQ(open({f1, f2}), 0);
  EXPECT_EQ(all_lines("QUILBRANE"), (Lines{{"c", 2}, {"a", 1}, {"b", 1}}));
}

TEST_F(Lookup, SearchOrderOverThreeFilesSkipsAnEmptySection) {
  open_three();
  EXPECT_EQ(all_lines("S"),
            (Lines{{"one=1", 1}, {"A=from1", 1}, {"three=3", 3}, {"B=from3", 3}, {"A=from3", 3}}));
  EXPECT_EQ(value("S", "A").text, "from1");
  close();
  search_order_ = 1;
  open_three();
  EXPECT_EQ(value("S", "A").text, "from3");
  LineResult first = line("S", true);
  EXPECT_EQ(first.text, "three=3");
  EXPECT_EQ(first.file_number, 3);
}

TEST_F(Lookup, EmptySectionInFirstFileGivesTheSecondFilesLine) {
  ASSERT_EQ(open({write_file("1.ini", "[S]\n; only a comment\n\n[T]\nt\n"),
                  write_file("2.ini", "[S]\nsecond\n")}),
            0);
  LineResult l = line("S", true);
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.text, "second");
  EXPECT_EQ(l.file_number, 2);
}

TEST_F(Lookup, NextLineAfterTheEndStaysAtTheEnd) {
  ASSERT_EQ(open({write_file("1.ini", "[S]\na\n[T]\nt1\nt2\n")}), 0);
  EXPECT_EQ(line("S", true).text, "a");
  EXPECT_EQ(line("S", false).status, 2);
  EXPECT_EQ(line("S", false).status, 2) << "must not run on into the next section";
  EXPECT_EQ(line("missing", true).status, 1);
  EXPECT_EQ(line("missing", false).status, 2);
}

// Sections that repeat within a file and across files, under both case options and both
// search orders: each file answers with its first section of the name (a key missing
// there is looked for in the next file, never in a later section of the same file), and
// within that section with the first key of the name. Two thousand sections lie between
// the duplicates, so the look-up cannot be a lucky scan of a few records.
struct DuplicateCase {
  uint8_t search_order;
  uint8_t case_option;
  const char* tag;
  const char* key;
  const char* expected;  // null: not found
};

class DuplicateLookup : public Lookup, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateLookup, FirstSectionOfEachFileInSearchOrder) {
  const DuplicateCase& c = GetParam();
  std::string fillers;
  for (int i = 0; i < 2000; ++i)
    fillers += "[F" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  std::string f1 = write_file(
      "1.ini", "[S]\nA=1a\n[T]\nB=1b\n[S]\nA=1a-second\nC=1c\n" + fillers + "[s]\nA=1-lower\n");
  std::string f2 = write_file("2.ini", "[T]\nB=2b\nB=2b-second\n[S]\nD=2d\n");
  std::string f3 = write_file("3.ini", "[s]\nA=3-lower\nE=3e\n[S]\nA=3a\n");
  search_order_ = c.search_order;
  case_option_ = c.case_option;
  ASSERT_EQ(open({f1, f2, f3}), 0);
  LineResult found = value(c.tag, c.key);
  if (c.expected == nullptr) {
    EXPECT_EQ(found.status, 1) << found.text;
  } else {
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.text, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateLookup,
    ::testing::Values(
        // Names folded, files 1, 2, 3.
        DuplicateCase{0, 0, "S", "A", "1a"}, DuplicateCase{0, 0, "s", "A", "1a"},
        DuplicateCase{0, 0, "S", "C", nullptr}, DuplicateCase{0, 0, "S", "E", "3e"},
        DuplicateCase{0, 0, "T", "B", "1b"}, DuplicateCase{0, 0, "T", "b", "1b"},
        DuplicateCase{0, 0, "f1999", "K", "1999"},
        // Names folded, files 3, 2, 1.
        DuplicateCase{1, 0, "S", "A", "3-lower"}, DuplicateCase{1, 0, "S", "C", nullptr},
        DuplicateCase{1, 0, "S", "D", "2d"}, DuplicateCase{1, 0, "T", "B", "2b"},
        // Names as written, files 1, 2, 3.
        DuplicateCase{0, 1, "S", "A", "1a"}, DuplicateCase{0, 1, "s", "A", "1-lower"},
        DuplicateCase{0, 1, "s", "E", "3e"}, DuplicateCase{0, 1, "S", "E", nullptr},
        DuplicateCase{0, 1, "T", "b", nullptr}, DuplicateCase{0, 1, "f1999", "k", nullptr},
        DuplicateCase{0, 1, "F1999", "k", "1999"},
        // Names as written, files 3, 2, 1.
        DuplicateCase{1, 1, "S", "A", "3a"}, DuplicateCase{1, 1, "s", "A", "3-lower"},
        DuplicateCase{1, 1, "S", "E", nullptr}, DuplicateCase{1, 1, "T", "B", "2b"}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) {
      const DuplicateCase& c = info.param;
      return std::string(c.search_order == 0 ? "Up" : "Down") +
             (c.case_option == 0 ? "Folded" : "Exact") + "_" + c.tag + "_" + c.key;
    });

TEST_F(Lookup, CaseOptionZeroFoldsNamesAndOneComparesExactly) {
  std::string f = write_file("c.ini", "[MixedCase]\nKeyName=v\n[other]\n");
  ASSERT_EQ(open({f}), 0);
  EXPECT_EQ(line("mixedcase", true).text, "KeyName=v");
  EXPECT_EQ(line("MIXEDCASE", true).status, 0);
  EXPECT_EQ(value("MIXEDcase", "keyname").text, "v");
  EXPECT_EQ(section_names(), (std::vector<std::string>{"MIXEDCASE", "OTHER"}));
  close();

  case_option_ = 1;
  ASSERT_EQ(open({f}), 0);
  EXPECT_EQ(line("mixedcase", true).status, 1);
  EXPECT_EQ(line("MixedCase", true).text, "KeyName=v");
  EXPECT_EQ(value("MixedCase", "keyname").status, 1);
  EXPECT_EQ(value("MixedCase", "KeyName").text, "v");
  EXPECT_EQ(section_names(), (std::vector<std::string>{"MixedCase", "other"}));
}

TEST_F(Lookup, ReturnedTextIsCutAndTheCutSizeCarriesToTheNextCall) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\ntwelve chars\nanother long line\nk=" +
                                          std::string(25, 'v') + "\n")}),
            0);
  IniRequest r = base();
  r.function = 10;
  std::string tag = "S";
  r.tag_length = 1;
  r.text_length = 5;
  char item[32];
  std::memset(item, '#', sizeof item);
  IniRequest out = call_qzini(r, tag.data(), item, nullptr);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.text_length, 5);
  EXPECT_EQ(std::string(item, 8), "twelv###");
  // The caller does not set the size again: at most 5 characters again.
  out.function = 11;
  out = call_qzini(out, tag.data(), item, nullptr);
  EXPECT_EQ(out.text_length, 5);
  EXPECT_EQ(std::string(item, 8), "anoth###");

  EXPECT_EQ(value("S", "k", 10).text, std::string(10, 'v'));
  EXPECT_EQ(value("S", "k", 40).text, std::string(25, 'v'));
}

TEST_F(Lookup, ReaderAllocatedListHoldsTheWholeSection) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n[T]\n")}), 0);
  std::string tag = "S";
  IniRequest out = call_qzini(list_request(12, tag, 0, 0, 4), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.list_count, 7u);
  EXPECT_EQ(out.file_number, 1);
  ASSERT_NE(out.list_pointer, 0u);
  auto e = entries(out.list_pointer, 7, 4);
  EXPECT_EQ(e.front(), (std::pair<uint16_t, std::string>{2, "l1  "}));
  EXPECT_EQ(e.back(), (std::pair<uint16_t, std::string>{2, "l7  "}));
  EXPECT_EQ(rt::free_mem(rt::from_address32(out.list_pointer)), rt::OK)
      << "the list belongs to the caller and was allocated through the run-time";
}

TEST_F(Lookup, CallerListFillsInPiecesThenReportsTheRest) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\nl1\nl2\nl3\nl4\nl5\nl6\nline seven\n[T]\nt\n")}), 0);
  void* area = nullptr;
  ASSERT_EQ(rt::alloc_mem(&area, 3 * (6 + 2), 0), rt::OK);
  uint32_t pointer = rt::address32(area);
  std::string tag = "S";

  IniRequest out = call_qzini(list_request(12, tag, pointer, 3, 6), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.list_count, 3u);
  EXPECT_EQ(entries(pointer, 3, 6)[2].second, "l3    ");

  out = call_qzini(list_request(13, tag, pointer, 3, 6), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.list_count, 3u);
  EXPECT_EQ(entries(pointer, 3, 6)[0].second, "l4    ");

  out = call_qzini(list_request(13, tag, pointer, 3, 6), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.list_count, 1u);
  EXPECT_EQ(entries(pointer, 1, 6)[0], (std::pair<uint16_t, std::string>{6, "line s"}));

  out = call_qzini(list_request(13, tag, pointer, 3, 6), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.list_count, 0u);

  out = call_qzini(list_request(13, tag, 0, 3, 6), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 2) << "no list memory given";
  rt::free_mem(area);
}

TEST_F(Lookup, ExactlyFullListReportsThatNothingIsLeft) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\na\nb\nc\nd\n[T]\nt\n")}), 0);
  void* area = nullptr;
  ASSERT_EQ(rt::alloc_mem(&area, 2 * 3, 0), rt::OK);
  std::string tag = "S";
  uint32_t pointer = rt::address32(area);
  EXPECT_EQ(call_qzini(list_request(12, tag, pointer, 2, 1), tag.data(), nullptr, nullptr).status,
            0);
  IniRequest out = call_qzini(list_request(13, tag, pointer, 2, 1), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.list_count, 2u);
  EXPECT_EQ(out.status, 2);
  rt::free_mem(area);
}

TEST_F(Lookup, ListFromTheNextFileAndThenNone) {
  open_three();
  std::string tag = "S";
  IniRequest out = call_qzini(list_request(12, tag, 0, 0, 8), tag.data(), nullptr, nullptr);
  ASSERT_EQ(out.status, 2);
  EXPECT_EQ(out.list_count, 2u);
  rt::free_mem(rt::from_address32(out.list_pointer));

  out = call_qzini(list_request(14, tag, 0, 0, 8), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.file_number, 3) << "file 2's section has no lines";
  EXPECT_EQ(out.list_count, 3u);
  EXPECT_EQ(entries(out.list_pointer, 3, 8)[1].second, "B=from3 ");
  rt::free_mem(rt::from_address32(out.list_pointer));

  out = call_qzini(list_request(14, tag, 0, 0, 8), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.list_count, 0u);
}

TEST_F(Lookup, ListOfAMissingSectionIsNotFound) {
  open_three();
  std::string tag = "nowhere";
  IniRequest out = call_qzini(list_request(12, tag, 0, 0, 8), tag.data(), nullptr, nullptr);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.list_pointer, 0u);
}

// A key array of names, each entry a 2-byte length and key_size characters.
std::string key_array(const std::vector<std::string>& keys, uint16_t key_size) {
  std::string a;
  for (const std::string& k : keys) {
    uint8_t length[2];
    store_native16(Bytes(length, 2), 0, static_cast<uint16_t>(k.size()));
    a.append(reinterpret_cast<char*>(length), 2);
    std::string field = k;
    field.resize(key_size, ' ');
    a += field;
  }
  return a;
}

TEST_F(Lookup, KeyArrayTakesEachKeyFromTheFirstFileThatHasIt) {
  open_three();
  std::string tag = "S";
  std::string keys = key_array({"A", "B", "nothere", "three"}, 8);
  IniRequest r = list_request(24, tag, 0, 4, 6);
  r.key_length = 8;
  IniRequest out = call_qzini(r, tag.data(), keys.data(), nullptr);
  EXPECT_EQ(out.status, 0);
  ASSERT_NE(out.list_pointer, 0u);
  auto e = entries(out.list_pointer, 4, 6);
  EXPECT_EQ(e[0].first, 5);
  EXPECT_EQ(e[0].second.substr(0, 5), "from1");
  EXPECT_EQ(e[1].first, 5);
  EXPECT_EQ(e[1].second.substr(0, 5), "from3");
  EXPECT_EQ(e[2].first, 0);
  EXPECT_EQ(e[3].first, 1);
  EXPECT_EQ(e[3].second.substr(0, 1), "3");
  EXPECT_EQ(out.key_length, 5) << "length of the last key processed";
  rt::free_mem(rt::from_address32(out.list_pointer));
}

TEST_F(Lookup, KeyArrayWritesOnlyTheValueCharacters) {
  ASSERT_EQ(open({write_file("t.ini", "[S]\nk=abcdefgh\nm=x\n")}), 0);
  void* area = nullptr;
  ASSERT_EQ(rt::alloc_mem(&area, 2 * (4 + 2), 0), rt::OK);
  std::memset(area, '*', 12);
  std::string tag = "S";
  std::string keys = key_array({"k", "m"}, 1);
  IniRequest r = list_request(24, tag, rt::address32(area), 2, 4);
  r.key_length = 1;
  EXPECT_EQ(call_qzini(r, tag.data(), keys.data(), nullptr).status, 0);
  auto e = entries(rt::address32(area), 2, 4);
  EXPECT_EQ(e[0], (std::pair<uint16_t, std::string>{4, "abcd"}));
  EXPECT_EQ(e[1], (std::pair<uint16_t, std::string>{1, "x***"}));
  rt::free_mem(area);
}

TEST_F(Lookup, ListThatCannotBeAllocatedGivesStatusTwo) {
  open_three();
  std::string tag = "S";
  std::string keys = key_array({"A"}, 1);
  // 0xFFFFFFFF entries of 65,537 bytes: more than any 4-byte address can reach.
  IniRequest r = list_request(24, tag, 0, 0xFFFFFFFF, 65535);
  r.key_length = 1;
  IniRequest out = call_qzini(r, tag.data(), keys.data(), nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.list_pointer, 0u);
  // Below 4 GiB in size, but far more than the memory below 4 GiB can give.
  r.list_count = 60000;
  out = call_qzini(r, tag.data(), keys.data(), nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.list_pointer, 0u);
}

TEST_F(Lookup, KeysAreEnumeratedAcrossFiles) {
  open_three();
  std::vector<std::pair<std::string, std::string>> keys;
  for (uint16_t fn = 22;; fn = 23) {
    IniRequest r = base();
    r.function = fn;
    std::string tag = "S";
    r.tag_length = 1;
    r.key_length = 16;
    r.text_length = 16;
    std::string item(16, ' ');
    std::string value(16, ' ');
    IniRequest out = call_qzini(r, tag.data(), item.data(), value.data());
    if (out.status != 0) {
      EXPECT_EQ(out.status, 2);
      break;
    }
    keys.emplace_back(item.substr(0, out.key_length), value.substr(0, out.text_length));
    ASSERT_LT(keys.size(), 10u);
  }
  EXPECT_EQ(keys,
            (std::vector<std::pair<std::string, std::string>>{
                {"ONE", "1"}, {"A", "from1"}, {"THREE", "3"}, {"B", "from3"}, {"A", "from3"}}));
  IniRequest r = base();
  r.function = 22;
  std::string tag = "only1";
  r.tag_length = 5;
  r.key_length = 16;
  std::string item(16, ' ');
  EXPECT_EQ(call_qzini(r, tag.data(), item.data(), nullptr).status, 1) << "a section without keys";
}

TEST_F(Lookup, SectionNamesInSearchOrderAndTheEndRepeats) {
  open_three();
  EXPECT_EQ(section_names(), (std::vector<std::string>{"S", "ONLY1", "S", "ONLY2", "S"}));
  IniRequest r = base();
  r.function = 31;
  r.tag_length = 10;
  std::string tag(10, ' ');
  EXPECT_EQ(call_qzini(r, tag.data(), nullptr, nullptr).status, 2) << "31 after the end, again";
  EXPECT_EQ(call_qzini(r, tag.data(), nullptr, nullptr).status, 2);
  EXPECT_EQ(section_names(3), (std::vector<std::string>{"S", "ONL", "S", "ONL", "S"}));
  close();
  search_order_ = 1;
  open_three();
  EXPECT_EQ(section_names(), (std::vector<std::string>{"S", "S", "ONLY2", "S", "ONLY1"}));
}

TEST_F(Lookup, InterleavedContextsKeepTheirOwnReadingState) {
  std::string big;
  for (int i = 0; i < 400; ++i) big += "line" + std::to_string(i) + "=value\n";
  ASSERT_EQ(open({write_file("a.ini", "[S]\n" + big)}), 0);
  uint32_t first = handle_;
  handle_ = 0;
  ASSERT_EQ(open({write_file("b.ini", "[S]\nother\n[T]\n" + big)}), 0);
  uint32_t second = handle_;
  handle_ = first;
  EXPECT_EQ(line("S", true).text, "line0=value");
  for (int i = 1; i < 300; ++i) line("S", false);
  handle_ = second;
  EXPECT_EQ(line("T", true).text, "line0=value");
  EXPECT_EQ(line("T", false).text, "line1=value");
  handle_ = first;
  EXPECT_EQ(line("S", false).text, "line300=value");
  close();
  handle_ = second;
}

// ---- Continuing functions with calls on other contexts in between ---------------------

struct ContinueCase {
  const char* name;
  uint16_t first;
  uint16_t next;
  std::vector<std::string> steps;  // "status:text" of the first call and each next call
};

class ContinueAcrossContexts : public Lookup, public ::testing::WithParamInterface<ContinueCase> {
 protected:
  // One call of function on the context: "status:text", the text being the line, the
  // list's single entry, the key and its value, or the section name returned.
  std::string step(uint16_t function) {
    IniRequest r = base();
    r.function = function;
    std::string tag = "S";
    tag.resize(16, ' ');
    r.tag_length = function >= 30 ? 16 : 1;
    r.key_length = 16;
    r.text_length = 16;
    std::string item(16, ' ');
    std::string value(16, ' ');
    void* area = nullptr;
    if (function == 12 || function == 13) {
      // A caller's list of one entry, so that each call gives back one line.
      EXPECT_EQ(rt::alloc_mem(&area, 18, 0), rt::OK);
      r.list_pointer = rt::address32(area);
      r.list_count = 1;
    }
    IniRequest out = call_qzini(r, tag.data(), item.data(), value.data());
    std::string text;
    if (out.status == 0 || (area != nullptr && out.list_count == 1)) {
      switch (function) {
        case 10:
        case 11:
          text = item.substr(0, out.text_length);
          break;
        case 12:
        case 13:
          text = entries(r.list_pointer, 1, 16)[0].second;
          text.erase(text.find_last_not_of(' ') + 1);
          break;
        case 22:
        case 23:
          text = item.substr(0, out.key_length) + "=" + value.substr(0, out.text_length);
          break;
        default:
          text = tag.substr(0, out.tag_length);
      }
    }
    if (area != nullptr) rt::free_mem(area);
    return std::to_string(out.status) + ":" + text;
  }

  // The first function, then the continuing one until it gives a status other than 0, on
  // the context in handle_; between the calls, between() runs.
  std::vector<std::string> walk(const ContinueCase& c, const std::function<void()>& between) {
    std::vector<std::string> steps{step(c.first)};
    while (steps.back()[0] == '0' && steps.size() < 20) {
      between();
      steps.push_back(step(c.next));
    }
    return steps;
  }
};

TEST_P(ContinueAcrossContexts, CallsOnAnotherContextDoNotDisturbTheWalk) {
  const ContinueCase& c = GetParam();
  // The section's own comment character and a second file both matter to the walk.
  std::string a1 =
      write_file("a1.ini", "[S]\nCOMMENT-INDICATOR: #\nk1=a;b#c\nk2=x;y#z\n[T]\nt=1\n");
  std::string a2 = write_file("a2.ini", "[S]\nk3=y\n");
  std::string b = write_file("b.ini", "[S]\nother=1\n[U]\n");
  ASSERT_EQ(open({a1, a2}), 0);
  const uint32_t context_a = handle_;
  EXPECT_EQ(walk(c, [] {}), c.steps) << "undisturbed";

  handle_ = 0;
  ASSERT_EQ(open({b}), 0);
  const uint32_t context_b = handle_;
  handle_ = context_a;
  EXPECT_EQ(walk(c,
                 [&] {
                   // The same function run to its end on another context, and a third
                   // context opened and closed.
                   handle_ = context_b;
                   walk(c, [] {});
                   handle_ = 0;
                   EXPECT_EQ(open({b}), 0);
                   close();
                   handle_ = context_a;
                 }),
            c.steps)
      << "with calls on other contexts in between";
  close();
  handle_ = context_b;
}

INSTANTIATE_TEST_SUITE_P(
    Interleaved, ContinueAcrossContexts,
    ::testing::Values(ContinueCase{"lines", 10, 11, {"0:k1=a;b", "0:k2=x;y", "0:k3=y", "2:"}},
                      ContinueCase{"list", 12, 13, {"0:k1=a;b", "2:k2=x;y"}},
                      ContinueCase{"keys", 22, 23, {"0:K1=a;b", "0:K2=x;y", "0:K3=y", "2:"}},
                      ContinueCase{"section_names", 30, 31, {"0:S", "0:T", "0:S", "2:"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Key chains that run over many index windows: keys of names of up to 240 characters
// (records of several hundred bytes), lines that are not keys between them, sections without keys
// in between. Each section enumerates exactly its own keys in file order (the chain ends at its
// last key) and every key's value is found.
TEST_F(Lookup, LongKeyChainsEnumerateEachSectionsOwnKeys) {
  std::string content;
  std::vector<std::vector<std::pair<std::string, std::string>>> expected;
  for (int s = 0; s < 6; ++s) {
    content += "[S" + std::to_string(s) + "]\n";
    expected.emplace_back();
    if (s % 3 == 2) {
      content += "no key here\n";  // a section whose lines hold no key
      continue;
    }
    for (int k = 0; k < 40 + 30 * s; ++k) {
      std::string name = "K" + std::to_string(s) + "X" + std::to_string(k);
      name.resize(k % 7 == 0 ? 240 : name.size() + static_cast<size_t>(k % 50), 'N');
      std::string value = std::to_string(s) + "-" + std::to_string(k);
      content += name + "=" + value + "\n";
      if (k % 5 == 0) content += "plain line\n";
      expected.back().emplace_back(name, value);
    }
  }
  ASSERT_EQ(open({write_file("chains.ini", content)}), 0);
  case_option_ = 1;
  for (int s = 0; s < 6; ++s) {
    std::string tag = "S" + std::to_string(s);
    std::vector<std::pair<std::string, std::string>> keys;
    for (uint16_t fn = 22;; fn = 23) {
      IniRequest r = base();
      r.function = fn;
      r.tag_length = static_cast<uint16_t>(tag.size());
      r.key_length = 255;
      r.text_length = 32;
      std::string item(255, ' ');
      std::string value(32, ' ');
      IniRequest out = call_qzini(r, tag.data(), item.data(), value.data());
      if (out.status != 0) break;
      keys.emplace_back(item.substr(0, out.key_length), value.substr(0, out.text_length));
      ASSERT_LE(keys.size(), expected[s].size()) << tag << " runs on past its keys";
    }
    EXPECT_EQ(keys, expected[s]) << tag;
    for (const auto& [name, value] : expected[s]) EXPECT_EQ(this->value(tag, name).text, value);
  }
}

// A value is read from its key line alone, as far as indexing found the line to go; the
// answers must be those of reading on through the file: the line after it, a line ending
// in a carriage return, one ending the file without a line feed, one longer than the
// reader's I/O buffer (cut to the line buffer).
struct ValueLineCase {
  const char* name;
  std::string content;
  const char* key;
  std::string expected;
};

class ValueLine : public Lookup, public ::testing::WithParamInterface<ValueLineCase> {};

TEST_P(ValueLine, IsTheWholeCurrentLine) {
  const ValueLineCase& c = GetParam();
  ASSERT_EQ(open({write_file("v.ini", c.content)}), 0);
  LineResult v = value("S", c.key);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.text, c.expected);
  // The other key, and the same one again, read as well after it as before.
  EXPECT_EQ(value("S", "after").text, "tail");
  EXPECT_EQ(value("S", c.key).text, c.expected);
  EXPECT_EQ(line("S", true).status, 0);
}

const std::string kLong(5000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lookup, ValueLine,
    ::testing::Values(
        ValueLineCase{"next_line_follows", "[S]\nkey=value\nafter=tail\n", "key", "value"},
        ValueLineCase{"carriage_return", "[S]\r\nkey=value\r\nafter=tail\r\n", "key", "value"},
        ValueLineCase{"last_line_without_line_feed", "[S]\nafter=tail\nkey=value", "key", "value"},
        ValueLineCase{"longer_than_the_buffer", "[S]\nkey=" + kLong + "\nafter=tail\n", "key",
                      std::string(252, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::ini::test
