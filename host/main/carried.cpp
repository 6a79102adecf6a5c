/*
 * Hands out views of data embedded in the executable's own resources, without copying it.
 */
#include "main/carried.h"

#include <windows.h>

#include "res/resource_ids.h"

namespace zelta::startup {
namespace {

std::string_view Resource(int id) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  // A missing resource ends as an empty view, not as an error.
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  // The view points into the loaded module, so nobody frees it.
  return {static_cast<const char*>(bytes), SizeofResource(nullptr, found)};
}

}  // namespace

std::string_view CarriedPage() { return Resource(ZELTA_RC_PAGE); }
std::string_view CarriedIconFile() { return Resource(ZELTA_RC_ICON_FILE); }

}  // namespace zelta::startup
