// A JSON reader for the block map's decoder, in this header only: one pass over the text
// into a flat array of values that point into it, with no allocation per value (the maps of
// a large application are hundreds of megabytes). It accepts exactly what a conforming
// parser accepts (RFC 8259: one value, UTF-8 checked in strings, escapes and surrogate
// pairs, no text after the value; a leading byte order mark is skipped) and keeps numbers as
// unsigned, negative or other, as the decoder's checks need them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qb::qbmap::json {

enum class Type : uint8_t {
  NULL_VALUE,
  FALSE_VALUE,
  TRUE_VALUE,
  UNSIGNED,  // an integer without a minus sign that fits 64 bits
  NEGATIVE,  // an integer with a minus sign that fits 64 bits (-0 included)
  FLOAT,     // any other number
  STRING,
  ARRAY,
  OBJECT,
};

class Document;

// A value of a parsed document; valid while the document lives and is not parsed again.
class Value {
 public:
  Type type() const;
  bool is_object() const { return type() == Type::OBJECT; }
  bool is_array() const { return type() == Type::ARRAY; }
  bool is_string() const { return type() == Type::STRING; }
  bool is_unsigned() const { return type() == Type::UNSIGNED; }
  bool is_integer() const { return type() == Type::UNSIGNED || type() == Type::NEGATIVE; }
  // REQUIRES: is_unsigned() (the value) or is_integer() (as a signed value).
  uint64_t as_unsigned() const;
  int64_t as_integer() const;
  // REQUIRES: is_string(). The text with its escapes undone.
  std::string_view as_string() const;
  // Elements of an array, members of an object, else 0.
  size_t size() const;
  // REQUIRES: is_array() and k < size().
  Value operator[](size_t k) const;
  // REQUIRES: is_object(). The value of the member named key (the last one when the name
  // is repeated); false when there is none.
  bool find(std::string_view key, Value* out) const;

  // The elements of an array, in order.
  class Iterator {
   public:
    Value operator*() const { return Value(doc_, index_); }
    Iterator& operator++();  // REQUIRES: not at the end
    bool operator!=(const Iterator& other) const { return index_ != other.index_; }

   private:
    friend class Value;
    Iterator(const Document* doc, uint32_t index) : doc_(doc), index_(index) {}
    const Document* doc_;
    uint32_t index_;
  };
  // REQUIRES: is_array().
  Iterator begin() const;
  Iterator end() const;

 private:
  friend class Document;
  Value(const Document* doc, uint32_t index) : doc_(doc), index_(index) {}
  const Document* doc_;
  uint32_t index_;
};

class Document {
 public:
  // Parses text (which must outlive the document); false when it is not one JSON value.
  bool parse(std::string_view text);
  // REQUIRES: parse() returned true.
  Value root() const { return Value(this, 0); }

 private:
  friend class Value;
  struct Node {
    Type type = Type::NULL_VALUE;
    bool unescaped = false;  // a string whose text is in unescaped_, not in the document
    uint32_t count = 0;      // elements or members; a member name's hash
    uint32_t end = 0;        // the index after this value and everything inside it
    uint32_t length = 0;     // of a string
    uint64_t payload = 0;    // a number's bits, a string's offset
  };

  bool parse_string();
  bool parse_number();
  bool parse_literal(std::string_view word, Type type);
  bool parse_key();
  void skip_space();
  Node& add() {
    if (used_ == nodes_.size()) nodes_.resize(nodes_.size() * 2 + 16);
    return nodes_[used_++];
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<Node> nodes_;  // the first used_ are the document's values
  uint32_t used_ = 0;
  std::string unescaped_;  // strings that held escapes, with them undone
};

// Everything is inline, in this header: the decoder calls the accessors for every value of
// large maps, and the programs that compile the map's sources themselves need no other file.
inline Type Value::type() const { return doc_->nodes_[index_].type; }
inline uint64_t Value::as_unsigned() const { return doc_->nodes_[index_].payload; }
inline int64_t Value::as_integer() const {
  return static_cast<int64_t>(doc_->nodes_[index_].payload);
}
inline std::string_view Value::as_string() const {
  const Document::Node& n = doc_->nodes_[index_];
  const std::string_view from = n.unescaped ? std::string_view(doc_->unescaped_) : doc_->text_;
  return from.substr(n.payload, n.length);
}
inline size_t Value::size() const { return doc_->nodes_[index_].count; }
inline Value::Iterator& Value::Iterator::operator++() {
  index_ = doc_->nodes_[index_].end;
  return *this;
}
inline Value::Iterator Value::begin() const { return Iterator(doc_, index_ + 1); }
inline Value::Iterator Value::end() const { return Iterator(doc_, doc_->nodes_[index_].end); }

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the well-formed UTF-8 sequence at text[at] whose first byte is 0x80 or
// above (no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
inline size_t utf8_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(at);
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  return length;
}

inline void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Four hexadecimal digits at text[at]; -1 when they are not.
inline int32_t hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int32_t value = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

// A small hash of a member name, kept beside it so that a look-up compares text only when
// the hashes agree.
inline uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

}  // namespace detail

inline Value Value::operator[](size_t k) const {
  uint32_t child = index_ + 1;
  for (size_t i = 0; i < k; ++i) child = doc_->nodes_[child].end;
  return Value(doc_, child);
}

inline bool Value::find(std::string_view key, Value* out) const {
  const uint32_t hash = detail::name_hash(key);
  const std::vector<Document::Node>& nodes = doc_->nodes_;
  bool found = false;
  uint32_t member = index_ + 1;
  for (uint32_t k = 0; k < size(); ++k) {
    if (nodes[member].count == hash && Value(doc_, member).as_string() == key) {
      *out = Value(doc_, member + 1);
      found = true;
    }
    member = nodes[member + 1].end;
  }
  return found;
}

inline void Document::skip_space() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++at_;
  }
}

inline bool Document::parse_literal(std::string_view word, Type type) {
  if (text_.substr(at_, word.size()) != word) return false;
  at_ += word.size();
  Node n;
  n.type = type;
  n.end = static_cast<uint32_t>(used_ + 1);
  add() = n;
  return true;
}

inline bool Document::parse_number() {
  const bool negative = text_[at_] == '-';
  if (negative) ++at_;
  if (at_ >= text_.size() || !detail::is_digit(text_[at_])) return false;
  bool integer = true;
  // The digits' value, or overflow: the number is then kept as a float, as JSON allows.
  uint64_t value = 0;
  bool overflow = false;
  const size_t digits = at_;
  while (at_ < text_.size() && detail::is_digit(text_[at_])) {
    const uint64_t d = static_cast<uint64_t>(text_[at_] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
    value = value * 10 + d;
    ++at_;
  }
  if (text_[digits] == '0' && at_ - digits > 1) return false;  // no leading zeros
  if (at_ < text_.size() && text_[at_] == '.') {
    integer = false;
    ++at_;
    if (at_ >= text_.size() || !detail::is_digit(text_[at_])) return false;
    while (at_ < text_.size() && detail::is_digit(text_[at_])) ++at_;
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    integer = false;
    ++at_;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    if (at_ >= text_.size() || !detail::is_digit(text_[at_])) return false;
    while (at_ < text_.size() && detail::is_digit(text_[at_])) ++at_;
  }
  Node n;
  n.end = static_cast<uint32_t>(used_ + 1);
  if (!integer || overflow) {
    n.type = Type::FLOAT;
  } else if (!negative) {
    n.type = Type::UNSIGNED;
    n.payload = value;
  } else if (value <= uint64_t{1} << 63) {
    n.type = Type::NEGATIVE;
    n.payload = static_cast<uint64_t>(-static_cast<int64_t>(value - 1) - 1);
  } else {
    n.type = Type::FLOAT;
  }
  add() = n;
  return true;
}

inline bool Document::parse_string() {
  ++at_;  // the opening quote
  const size_t start = at_;
  Node n;
  n.type = Type::STRING;
  n.end = static_cast<uint32_t>(used_ + 1);
  // The common case: no escape, the text is the string.
  while (at_ < text_.size()) {
    const uint8_t c = static_cast<uint8_t>(text_[at_]);
    if (c == '"') {
      n.payload = start;
      n.length = static_cast<uint32_t>(at_ - start);
      ++at_;
      add() = n;
      return true;
    }
    if (c == '\\') break;
    if (c < 0x20) return false;
    if (c < 0x80) {
      ++at_;
      continue;
    }
    const size_t length = detail::utf8_length(text_, at_);
    if (length == 0) return false;
    at_ += length;
  }
  if (at_ >= text_.size()) return false;
  // Escapes: the string is built in unescaped_.
  n.unescaped = true;
  n.payload = unescaped_.size();
  unescaped_.append(text_, start, at_ - start);
  while (at_ < text_.size()) {
    const uint8_t c = static_cast<uint8_t>(text_[at_]);
    if (c == '"') {
      n.length = static_cast<uint32_t>(unescaped_.size() - n.payload);
      ++at_;
      add() = n;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const size_t length = detail::utf8_length(text_, at_);
      if (length == 0) return false;
      unescaped_.append(text_, at_, length);
      at_ += length;
      continue;
    }
    if (c != '\\') {
      unescaped_ += static_cast<char>(c);
      ++at_;
      continue;
    }
    if (++at_ >= text_.size()) return false;
    const char e = text_[at_++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        unescaped_ += e;
        break;
      case 'b':
        unescaped_ += '\b';
        break;
      case 'f':
        unescaped_ += '\f';
        break;
      case 'n':
        unescaped_ += '\n';
        break;
      case 'r':
        unescaped_ += '\r';
        break;
      case 't':
        unescaped_ += '\t';
        break;
      case 'u': {
        int32_t code = detail::hex4(text_, at_);
        if (code < 0) return false;
        at_ += 4;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
        if (code >= 0xD800 && code <= 0xDBFF) {
          // A high surrogate: a low one must follow.
          if (text_.substr(at_, 2) != "\\u") return false;
          const int32_t low = detail::hex4(text_, at_ + 2);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          at_ += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        detail::append_utf8(unescaped_, static_cast<uint32_t>(code));
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

inline bool Document::parse_key() {
  skip_space();
  if (at_ >= text_.size() || text_[at_] != '"' || !parse_string()) return false;
  // A name's node keeps its hash where a container keeps its count.
  nodes_[used_ - 1].count =
      detail::name_hash(Value(this, static_cast<uint32_t>(used_ - 1)).as_string());
  skip_space();
  if (at_ >= text_.size() || text_[at_] != ':') return false;
  ++at_;
  return true;
}

inline bool Document::parse(std::string_view text) {
  text_ = text;
  at_ = 0;
  nodes_.clear();
  unescaped_.clear();
  // Indices of the nodes this array is far too small for are refused, not wrapped.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return false;
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
  // About one value per 13 bytes in a written map; a large text grows the array as it is
  // read rather than claiming memory before its first byte is known to be JSON.
  nodes_.resize(std::min<size_t>(text.size() / 8 + 16, size_t{1} << 16));
  used_ = 0;
  std::vector<uint32_t> open;  // the arrays and objects being read, innermost last
  for (;;) {
    // A value.
    skip_space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    bool done_value = true;
    if (c == '{' || c == '[') {
      Node n;
      n.type = c == '{' ? Type::OBJECT : Type::ARRAY;
      open.push_back(used_);
      add() = n;
      ++at_;
      skip_space();
      if (at_ < text_.size() && text_[at_] == (c == '{' ? '}' : ']')) {
        ++at_;
        nodes_[open.back()].end = static_cast<uint32_t>(used_);
        open.pop_back();
      } else {
        if (c == '{' && !parse_key()) return false;
        done_value = false;  // its first element or member value comes next
      }
    } else if (c == '"') {
      if (!parse_string()) return false;
    } else if (c == '-' || detail::is_digit(c)) {
      if (!parse_number()) return false;
    } else if (c == 't') {
      if (!parse_literal("true", Type::TRUE_VALUE)) return false;
    } else if (c == 'f') {
      if (!parse_literal("false", Type::FALSE_VALUE)) return false;
    } else if (c == 'n') {
      if (!parse_literal("null", Type::NULL_VALUE)) return false;
    } else {
      return false;
    }
    if (!done_value) continue;
    // After a value: the enclosing containers go on or close.
    for (;;) {
      if (open.empty()) {
        skip_space();
        return at_ == text_.size();
      }
      Node& container = nodes_[open.back()];
      ++container.count;
      skip_space();
      if (at_ >= text_.size()) return false;
      const bool object = container.type == Type::OBJECT;
      if (text_[at_] == ',') {
        ++at_;
        if (object && !parse_key()) return false;
        break;  // the next value
      }
      if (text_[at_] != (object ? '}' : ']')) return false;
      ++at_;
      container.end = static_cast<uint32_t>(used_);
      open.pop_back();
    }
  }
}

}  // namespace qb::qbmap::json
