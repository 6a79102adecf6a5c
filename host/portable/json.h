#pragma once
// A small JSON reader (RFC 8259) and string writer, enough for the message bridge: values keep
// the raw text they were read from so that arguments can stay undecoded.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "portable/error.h"

namespace zelta::json {

enum class Type { Null, Bool, Number, String, Array, Object };

struct Value {
  Type type = Type::Null;
  std::string_view raw;         // the value's text inside the parsed document
  bool boolean = false;
  std::string string;           // decoded, for Type::String
  std::vector<Value> items;     // Type::Array
  std::vector<std::pair<std::string, Value>> members;  // Type::Object, in document order

  // Last member with this key (JSON readers commonly let a repeated key win), or null.
  const Value* Find(std::string_view key) const;
};

// Parses a whole document; text after the value other than white space is an error.
// The returned value refers into text, which must outlive it.
std::pair<Value, Error> Parse(std::string_view text);

// A JSON string literal (with quotes) for UTF-8 text.
std::string Quote(std::string_view text);

std::string_view TypeName(Type type);

}  // namespace zelta::json
