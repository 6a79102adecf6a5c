// Binding calls read from page messages, and the scripts that answer them.
#include "portable/rpc_call.h"

#include <gtest/gtest.h>

namespace zelta {
namespace {

TEST(RpcCall, ReadsIdMethodAndRawParams) {
  auto [call, err] = ParseRpcCall(R"({"id":7,"method":"save","params":[1, {"a":[2,"x"]} ,"s\"q",null,-2.5e3]})");
  ASSERT_FALSE(err) << err->text;
  EXPECT_EQ(call.id, 7);
  EXPECT_EQ(call.method, "save");
  EXPECT_EQ(call.params, (std::vector<std::string>{"1", R"({"a":[2,"x"]})", R"("s\"q")", "null", "-2.5e3"}));
}

TEST(RpcCall, MissingKeysKeepZeroValuesAndUnknownKeysAreIgnored) {
  auto [call, err] = ParseRpcCall(R"( {"method":"m","other":{"deep":[1,2]}} )");
  ASSERT_FALSE(err);
  EXPECT_EQ(call.id, 0);
  EXPECT_EQ(call.method, "m");
  EXPECT_TRUE(call.params.empty());
}

TEST(RpcCall, EscapedMethodNamesAreDecoded) {
  auto [call, err] = ParseRpcCall(R"({"id":-3,"method":"\u0645\u062d\u0641\u0638\ud83d\ude00\n","params":[]})");
  ASSERT_FALSE(err);
  EXPECT_EQ(call.id, -3);
  EXPECT_EQ(call.method, "\u0645\u062d\u0641\u0638\U0001F600\n");
}

TEST(RpcCall, RejectsWhatIsNotACallObject) {
  const char* kBad[] = {
      "",                                   // empty text (a JSON object message arrives so)
      "Open:x",                             // not JSON
      "open",                               //
      "[1,2]",                              // not an object
      "\"text\"",                           //
      R"({"id":"7","method":"m"})",         // id of the wrong type
      R"({"id":7.5,"method":"m"})",         // not an integer
      R"({"id":1e2,"method":"m"})",         //
      R"({"id":99999999999999999999})",     // out of range
      R"({"id":1,"method":5})",             // method not a string
      R"({"id":1,"params":{"a":1}})",       // params not an array
      R"({"id":1,"method":"m",})",          // trailing comma
      R"({"id":1} trailing)",               // text after the value
      R"({"id":01})",                       // leading zero
      "{\"method\":\"a\tb\"}",              // raw control character in a string
      R"({"method":"\x"})",                 // bad escape
      R"({"method":"\ud83"})",              // short \u escape
      R"({"id":1,"method":"m")",            // unterminated
  };
  for (const char* text : kBad) {
    auto [call, err] = ParseRpcCall(text);
    EXPECT_TRUE(err) << "accepted: " << text;
    if (err) EXPECT_FALSE(err->text.empty()) << text;
  }
}

TEST(RpcCall, ParseErrorsSayWhereAndWhat) {
  EXPECT_EQ(ParseRpcCall("").second->text, "unexpected end of JSON input");
  EXPECT_EQ(ParseRpcCall("Open:x").second->text, "invalid character 'O' at offset 0");
  EXPECT_EQ(ParseRpcCall(R"({"id":"7"})").second->text, R"(cannot read string "7" as the integer "id")");
}

TEST(RpcCall, DeeplyNestedParamsFailWithoutExhaustingTheStack) {
  std::string text = R"({"id":1,"params":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  auto [call, err] = ParseRpcCall(text);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text, "JSON nested too deeply");
}

TEST(RpcReplyScript, ResolveAndReject) {
  EXPECT_EQ(RpcResolveScript(7, "null"), "window._rpc[7].resolve(null); window._rpc[7] = undefined");
  EXPECT_EQ(RpcResolveScript(-12, R"({"a":[1]})"),
            R"(window._rpc[-12].resolve({"a":[1]}); window._rpc[-12] = undefined)");
  // The error text is a JSON string: quotes, backslashes, line ends and U+2028 cannot break out.
  EXPECT_EQ(RpcRejectScript(3, "bad \"x\"\\\n\u2028</script>"),
            "window._rpc[3].reject(\"bad \\\"x\\\"\\\\\\n\\u2028</script>\"); window._rpc[3] = undefined");
}

}  // namespace
}  // namespace zelta
