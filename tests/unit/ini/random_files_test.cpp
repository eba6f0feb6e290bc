// Generated files made of the characters the syntax gives meaning to: every reading
// function walks them without harm (the sanitizer build checks the memory accesses), and
// a key set in an existing section reads back after the write-back.
#include <random>

#include "ini_support.h"
#include "runtime/services.h"

namespace qb::ini::test {
namespace {

class RandomFiles : public IniTest {
 protected:
  std::string random_content(std::mt19937& random) {
    static const std::string alphabet = "[[]];;==\\\\  \r\n\n\nabcXYZ\x1a#<>";
    std::string content;
    size_t length = random() % 1500;
    for (size_t i = 0; i < length; ++i) {
      char c = alphabet[random() % alphabet.size()];
      // A byte 26 now and then, where files have it: after a line feed. (Text between a
      // last line feed and a byte 26 is dropped by the reader but kept by a write-back.)
      if (c == '\x1a' && (random() % 4 != 0 || content.empty() || content.back() != '\n')) c = 'q';
      content.push_back(c);
    }
    return content;
  }

  // Every section's lines, list, keys and the section names, by every reading function.
  void walk_everything() {
    case_option_ = 1;
    for (const std::string& name : section_names()) {
      all_lines(name);
      IniRequest r = base();
      r.function = 12;
      r.tag_length = static_cast<uint16_t>(name.size());
      r.text_length = 7;
      std::string tag = name;
      IniRequest out = call_qzini(r, tag.data(), nullptr, nullptr);
      if (out.status != 1) {
        EXPECT_NE(out.list_pointer, 0u);
        rt::free_mem(rt::from_address32(out.list_pointer));
      }
      for (uint16_t fn = 22; fn <= 23; ++fn) {
        r = base();
        r.function = fn;
        r.tag_length = static_cast<uint16_t>(name.size());
        r.key_length = 300;
        r.text_length = 300;
        std::string item(300, ' ');
        std::string value(300, ' ');
        out = call_qzini(r, tag.data(), item.data(), value.data());
        if (out.status == 0) {
          EXPECT_LE(out.key_length, 255);
          EXPECT_LE(out.text_length, 256);
        }
      }
    }
  }
};

TEST_F(RandomFiles, ReadingNeverFailsAndASetKeyReadsBack) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string original = random_content(random);
    std::string path = write_file("r.ini", original);
    case_option_ = 1;
    ASSERT_EQ(open({path}, 2), 0);
    walk_everything();
    std::vector<std::string> names = section_names();
    std::string target = names.empty() ? std::string("fresh") : names[random() % names.size()];
    IniRequest r = base();
    r.function = 21;
    std::string tag = target;
    std::string key = "zz";
    std::string value = "set";
    r.tag_length = static_cast<uint16_t>(tag.size());
    r.key_length = 2;
    r.text_length = 3;
    EXPECT_EQ(call_qzini(r, tag.data(), key.data(), value.data()).status, 0);
    EXPECT_EQ(close(), 0);

    ASSERT_EQ(open({path}, 1), 0);
    walk_everything();
    EXPECT_EQ(this->value(target, "zz").text, "set") << "section [" << target << "]\n"
                                                     << ::testing::PrintToString(original) << "\n"
                                                     << ::testing::PrintToString(read_file(path));
    close();
  }
}

}  // namespace
}  // namespace qb::ini::test
