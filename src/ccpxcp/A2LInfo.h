#pragma once

#include <ostream>
#include <string>

namespace ccp_xcp {

// Which A2L description a device was taken from.
struct A2LInfo {
  A2LInfo() { init(); }
  void init();
  bool operator==(const A2LInfo& other) const = default;

  std::string localPath;  // where the A2L file was found
  std::string checksum;   // of that file, as text
  std::string projectName;
  std::string moduleName;
};

// "[DEBUG] ccp_xcp::A2LInfo", then the four texts as "\nname=value"; no line end.
std::ostream& operator<<(std::ostream& os, const A2LInfo& info);

}  // namespace ccp_xcp
