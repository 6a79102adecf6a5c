/*
 * Turns a message of the page into an RpcCall and builds the scripts that answer one. ParseRpcCall
 * parses the whole text, then looks up the three known keys and checks their types; the id it
 * reads is the number by which the answer scripts address the page's window._rpc entry.
 */
#include "portable/rpc_call.h"

#include <charconv>

#include "portable/json.h"

namespace zelta {

namespace {

// For an id of "x" the text is: cannot read string "x" as the integer "id".
Error WrongType(std::string_view key, const json::Value& v, std::string_view want) {
  return MakeError("cannot read " + std::string(json::TypeName(v.type)) + " " + std::string(v.raw) +
                   " as the " + std::string(want) + " \"" + std::string(key) + "\"");
}

// valueJson goes into the script as it stands, so it must already be a valid expression;
// RpcRejectScript quotes its plain text first. The entry is cleared after it has been called.
std::string Answer(std::int64_t id, std::string_view verb, std::string_view valueJson) {
  const std::string n = std::to_string(id);
  std::string s = "window._rpc[" + n + "].";
  s += verb;
  s += "(";
  s += valueJson;
  s += "); window._rpc[" + n + "] = undefined";
  return s;
}

}  // namespace

std::pair<RpcCall, Error> ParseRpcCall(std::string_view text) {
  auto [doc, err] = json::Parse(text);
  if (err) return {RpcCall{}, err};
  if (doc.type != json::Type::Object)
    return {RpcCall{}, MakeError("cannot read " + std::string(json::TypeName(doc.type)) +
                                 " as a call object")};
  RpcCall call;
  // An explicit null counts as a missing key, here and for the other two.
  if (const json::Value* id = doc.Find("id"); id && id->type != json::Type::Null) {
    const auto* first = id->raw.data();
    const auto* last = first + id->raw.size();
    auto [end, ec] = std::from_chars(first, last, call.id);
    // The conversion must use up the whole raw text: 1.5 stops at the point and 1e3 at the e, and
    // both are refused, as is a number outside 64 bits.
    if (id->type != json::Type::Number || ec != std::errc() || end != last)
      return {RpcCall{}, WrongType("id", *id, "integer")};
  }
  if (const json::Value* m = doc.Find("method"); m && m->type != json::Type::Null) {
    if (m->type != json::Type::String) return {RpcCall{}, WrongType("method", *m, "string")};
    call.method = m->string;
  }
  if (const json::Value* p = doc.Find("params"); p && p->type != json::Type::Null) {
    if (p->type != json::Type::Array) return {RpcCall{}, WrongType("params", *p, "array")};
    // Copies each argument's text, so the finished call no longer depends on the message.
    for (const auto& item : p->items) call.params.emplace_back(item.raw);
  }
  return {std::move(call), std::nullopt};
}

std::string RpcResolveScript(std::int64_t id, std::string_view resultJson) {
  return Answer(id, "resolve", resultJson);
}

std::string RpcRejectScript(std::int64_t id, std::string_view errorText) {
  return Answer(id, "reject", json::Quote(errorText));
}

}  // namespace zelta
