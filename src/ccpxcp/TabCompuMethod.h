#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ccpxcp/CompuMethodBase.h"

namespace ccp_xcp {

// A method that looks the raw value up in a computation table.
class TabCompuMethod : public CompuMethodBase {
 public:
  TabCompuMethod() { TabCompuMethod::init(); }

  std::unique_ptr<CompuMethodBase> clone() const override;
  void init() override;
  bool isEqual(const CompuMethodBase& other) const override;

  std::string compuTabRef;  // id of a computation table of the same device
};

// "[DEBUG] ccp_xcp::TabCompuMethod", the common form and "\ncompuTabRef = "; no line end.
std::ostream& operator<<(std::ostream& os, const TabCompuMethod& method);

}  // namespace ccp_xcp
