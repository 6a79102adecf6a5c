// The addresses the application page is loaded from: HTTPS under the virtual host name, or the
// installed file itself when the engine cannot map the host name.
#pragma once

#include <string>
#include <vector>

namespace zelta::startup {

// "https://<host>/zelta.html"
std::string VirtualHostPageAddress(const std::string& hostName);

// "file:///" + the page path with every backslash turned into a forward slash.
std::string FilePageAddress(const std::string& pagePath);

// The address prefixes whose documents count as the application page: the virtual host's root,
// the file address as navigated, and the file address as the engine reports it once it has
// percent-encoded the spaces and non-ASCII letters of the path (a profile folder named after
// an Arabic user name, for example).
std::vector<std::string> AppOrigins(const std::string& hostName, const std::string& pagePath);

}  // namespace zelta::startup
