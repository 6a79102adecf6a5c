/*
 * Builds the page's addresses and the list of prefixes that count as the page. The file address is
 * kept as navigated, with an escaped form added where the two differ.
 */
#include "main/portable/page_address.h"

#include <algorithm>

namespace zelta::startup {
namespace {

// Percent-encodes what a browser engine escapes in the path of a file address.
std::string CanonicalFileAddress(const std::string& address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that UTF-8 bytes from 0x80 up compare and shift as positive numbers. Each byte is
  // escaped by itself: a space becomes %20, the byte 0xD8 becomes %D8.
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

std::string VirtualHostPageAddress(const std::string& hostName) {
  return "https://" + hostName + "/zelta.html";
}

std::string FilePageAddress(const std::string& pagePath) {
  std::string path = pagePath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return "file:///" + path;
}

std::vector<std::string> AppOrigins(const std::string& hostName, const std::string& pagePath) {
  std::vector<std::string> origins = {"https://" + hostName + "/", FilePageAddress(pagePath)};
  std::string canonical = CanonicalFileAddress(origins[1]);
  // A path with nothing to escape gives two entries, otherwise three.
  if (canonical != origins[1]) origins.push_back(std::move(canonical));
  return origins;
}

}  // namespace zelta::startup
