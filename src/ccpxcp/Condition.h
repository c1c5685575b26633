#pragma once

#include <ostream>

namespace ccp_xcp {

// One on/off flag: the "General" section of the CCP/XCP configuration file.
struct Condition {
  Condition() { init(); }
  void init() { active = false; }

  bool active;
};

// "[INFO] ccp_xcp::Condition" and "[INFO] active=" with true or false, each line ended.
std::ostream& operator<<(std::ostream& os, const Condition& condition);

}  // namespace ccp_xcp
