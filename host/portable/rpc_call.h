#pragma once
// The binding-call format of the message bridge: {"id": N, "method": "...", "params": [...]},
// and the scripts that answer a call in the page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "portable/error.h"

namespace zelta {

struct RpcCall {
  std::int64_t id = 0;
  std::string method;
  std::vector<std::string> params;  // each argument's raw JSON text
};

// Reads a binding call. Keys that are missing keep their zero values and other keys are
// ignored; a text that is not a JSON object, or a key of the wrong type, is an error.
std::pair<RpcCall, Error> ParseRpcCall(std::string_view text);

// "window._rpc[N].resolve(R); window._rpc[N] = undefined"
std::string RpcResolveScript(std::int64_t id, std::string_view resultJson);
// The same with ".reject(" and the error text as a JSON string.
std::string RpcRejectScript(std::int64_t id, std::string_view errorText);

}  // namespace zelta
