/*
 * Parses JSON by recursive descent and writes string literals. Parse runs one Parser over the
 * text; ParseValue picks a routine by the first character, and the object and array routines call
 * it again one level deeper, all moving the same position forward. The first error returned
 * unwinds the whole parse, and the caller then gets an empty Value with it. In the finished tree
 * raw slices are views of the input, while keys and decoded strings are copies.
 */
#include "portable/json.h"

#include "portable/utf.h"

namespace zelta::json {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Error ParseDocument(Value& out) {
    SkipSpace();
    if (auto err = ParseValue(out, 0)) return err;
    SkipSpace();
    // Catches a second value or stray text: "1 2" stops here at offset 2.
    if (pos_ != text_.size()) return Fail("invalid character after top-level value");
    return std::nullopt;
  }

 private:
  // Bounds the recursion so that deep nesting cannot use up the stack. The top value has depth 0,
  // so a value inside 512 arrays is still read and one inside 513 is refused.
  static constexpr int kMaxDepth = 512;

  // Describes the byte at pos_, so callers must leave pos_ on the offending one: "[1 2]" gives
  // "invalid character after array element '2' at offset 3". At the end of the input the given
  // text is dropped for a fixed message.
  Error Fail(const std::string& what) const {
    if (pos_ >= text_.size()) return MakeError("unexpected end of JSON input");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    std::string shown = (c >= 0x20 && c < 0x7F) ? std::string("'") + char(c) + "'"
                                                : "byte " + std::to_string(c);
    return MakeError(what + " " + shown + " at offset " + std::to_string(pos_));
  }

  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  // Moves only on a full match, so a misspelt word is reported at its first letter. Text directly
  // after the word is left for the caller to refuse.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Expects white space to be skipped already and leaves pos_ just past the value.
  Error ParseValue(Value& out, int depth) {
    if (depth > kMaxDepth) return MakeError("JSON nested too deeply");
    if (pos_ >= text_.size()) return Fail("");
    const size_t start = pos_;
    Error err;
    switch (text_[pos_]) {
      case '{': err = ParseObject(out, depth); break;
      case '[': err = ParseArray(out, depth); break;
      case '"': out.type = Type::String; err = ParseString(out.string); break;
      case 't':
      case 'f':
        out.type = Type::Bool;
        out.boolean = text_[pos_] == 't';
        if (!Literal(out.boolean ? "true" : "false")) err = Fail("invalid character");
        break;
      case 'n':
        out.type = Type::Null;
        if (!Literal("null")) err = Fail("invalid character");
        break;
      // Any other character is tried as a number, so a stray letter or bracket is refused by
      // ParseNumber.
      default: out.type = Type::Number; err = ParseNumber(); break;
    }
    if (err) return err;
    // Runs from the value's first byte to its last, without surrounding white space; numbers are
    // kept only in this form.
    out.raw = text_.substr(start, pos_ - start);
    return std::nullopt;
  }

  Error ParseObject(Value& out, int depth) {
    out.type = Type::Object;
    ++pos_;
    SkipSpace();
    // The empty object is settled before the loop, because the loop demands a key on each round;
    // that also refuses a comma before the closing brace.
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, std::nullopt;
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("invalid character looking for object key");
      std::string key;
      if (auto err = ParseString(key)) return err;
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("invalid character after object key");
      ++pos_;
      SkipSpace();
      Value v;
      if (auto err = ParseValue(v, depth + 1)) return err;
      // A repeated key is stored again rather than replaced; Find relies on this order.
      out.members.emplace_back(std::move(key), std::move(v));
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, std::nullopt;
      return Fail("invalid character after object key:value pair");
    }
  }

  // Works like ParseObject: "[]" is settled first, and after a comma a value must follow, so
  // "[1,]" fails on the bracket at offset 3.
  Error ParseArray(Value& out, int depth) {
    out.type = Type::Array;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, std::nullopt;
    for (;;) {
      SkipSpace();
      Value v;
      if (auto err = ParseValue(v, depth + 1)) return err;
      out.items.push_back(std::move(v));
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, std::nullopt;
      return Fail("invalid character after array element");
    }
  }

  bool Digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

  // Only checks the grammar and moves past the number; converting the raw text is left to the
  // reader of the value.
  Error ParseNumber() {
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (!Digit()) return Fail("invalid character");
    // A leading zero stands alone: for "012" the number ends after the 0, and the caller then
    // refuses the 1.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (Digit()) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!Digit()) return Fail("invalid character in numeric literal");
      while (Digit()) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!Digit()) return Fail("invalid character in exponent of numeric literal");
      while (Digit()) ++pos_;
    }
    return std::nullopt;
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  Error ParseHex4(char16_t& unit) {
    if (pos_ + 4 > text_.size()) return Fail("invalid character in \\u escape");
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = HexValue(text_[pos_]);
      if (h < 0) return Fail("invalid character in \\u escape");
      // The most significant digit comes first: 00e9 goes 0, 0, 14, 14 * 16 + 9 = 233.
      unit = static_cast<char16_t>(unit * 16 + h);
      ++pos_;
    }
    return std::nullopt;
  }

  // Starts on the opening quote, appends the decoded text to out and stops just past the closing
  // quote.
  Error ParseString(std::string& out) {
    ++pos_;  // opening quote
    std::u16string pending;  // \u escapes, joined so that surrogate pairs combine
    auto flush = [&] {
      if (!pending.empty()) out += Utf16ToUtf8(pending), pending.clear();
    };
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        flush();
        ++pos_;
        return std::nullopt;
      }
      // Raw control characters must be escaped in JSON. The cast keeps bytes from 0x80 up from
      // counting as negative and being refused here.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("invalid character in string literal");
      if (c != '\\') {
        flush();
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      // A backslash at the very end leaves the loop for the end-of-input error below.
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_];
      if (e == 'u') {
        ++pos_;
        char16_t unit = 0;
        if (auto err = ParseHex4(unit)) return err;
        pending += unit;
        continue;
      }
      flush();
      // The two strings match by position: 'n' is at index 5 in the first, and the line feed at
      // index 5 in the second.
      static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      const size_t k = kFrom.find(e);
      if (k == std::string_view::npos) return Fail("invalid character in string escape code");
      out += kTo[k];
      ++pos_;
    }
    return MakeError("unexpected end of JSON input");
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

// Goes through all members without stopping at a match, so the last one wins. The pointer refers
// into this Value and becomes invalid when members changes.
const Value* Value::Find(std::string_view key) const {
  const Value* found = nullptr;
  for (const auto& [k, v] : members)
    if (k == key) found = &v;
  return found;
}

std::pair<Value, Error> Parse(std::string_view text) {
  Value v;
  Parser p(text);
  // The partly filled tree is dropped, so no caller sees half a document.
  if (auto err = p.ParseDocument(v)) return {Value{}, err};
  return {std::move(v), std::nullopt};
}

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line in older script engines.
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // The loop's own step passes the third byte's predecessor count: two are skipped here
          // and one there, three in all.
          i += 2;
        } else {
          // Bytes of other multi-byte characters pass through unchanged.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string_view TypeName(Type type) {
  // The names stand in the order of the Type enumerators, which index them; a new type needs its
  // name at the same place.
  static constexpr std::string_view kNames[] = {"null", "bool", "number", "string", "array", "object"};
  return kNames[static_cast<int>(type)];
}

}  // namespace zelta::json
