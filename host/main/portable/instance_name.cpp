#include "main/portable/instance_name.h"

#include <vector>

#include "main/portable/sha256.h"

namespace zelta::startup {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits off the part of the path that ".." cannot climb out of: "x:\" or "x:" for a drive,
// "\\server\share" for a share, "\" for the current drive's root, nothing for a relative path.
std::string_view SplitRoot(std::string_view& path) {
  std::string_view root;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    root = path.substr(0, path.size() > 2 && path[2] == '\\' ? 3 : 2);
  } else if (StartsWith(path, "\\\\")) {
    // The server and the share are the root's two segments.
    std::size_t end = 2;
    for (int segment = 0; segment < 2; ++segment) {
      while (end < path.size() && path[end] == '\\') ++end;
      while (end < path.size() && path[end] != '\\') ++end;
    }
    root = path.substr(0, end);
  } else if (StartsWith(path, "\\")) {
    root = path.substr(0, 1);
  }
  path.remove_prefix(root.size());
  return root;
}

// The share root "\\server\\\share" with its inner separators collapsed to one.
std::string CollapsedRoot(std::string_view root) {
  if (!StartsWith(root, "\\\\")) return std::string(root);
  std::string out = "\\\\";
  for (std::size_t i = 2; i < root.size(); ++i) {
    if (root[i] == '\\' && out.back() == '\\') continue;
    out += root[i];
  }
  if (out.size() > 2 && out.back() == '\\') out.pop_back();
  return out;
}

}  // namespace

std::string FoldedFolder(std::string_view folder) {
  std::string text(folder);
  for (char& c : text) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  std::string_view path = text;
  if (StartsWith(path, "\\\\?\\unc\\")) {
    text = "\\\\" + text.substr(8);
    path = text;
  } else if (StartsWith(path, "\\\\?\\")) {
    path.remove_prefix(4);
  }

  const std::string root = CollapsedRoot(SplitRoot(path));
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const std::size_t end = path.find('\\');
    const std::string_view segment = path.substr(0, end);
    path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
        continue;
      }
      if (!root.empty()) continue;  // above the root is the root
    }
    segments.push_back(segment);
  }

  std::string out = root;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0 || (!out.empty() && out.back() != '\\' && out.back() != ':')) out += '\\';
    out += segments[i];
  }
  return out;
}

InstanceNames InstanceNamesFor(std::string_view user, std::string_view baseFolder) {
  Sha256 hash;
  hash.Update(user);
  hash.Update("\n");  // neither a security identifier nor a path holds a line feed
  hash.Update(FoldedFolder(baseFolder));
  const std::string digits = HexLower(hash.Finish());
  return {.lock = "Local\\ZELTA-" + digits, .windowMark = "ZELTA-" + digits};
}

}  // namespace zelta::startup
