#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ccpxcp/CompuMethodBase.h"

namespace ccp_xcp {

// Physical value = raw value.
class IdenticalCompuMethod : public CompuMethodBase {
 public:
  IdenticalCompuMethod() { IdenticalCompuMethod::init(); }

  std::unique_ptr<CompuMethodBase> clone() const override;
  void init() override;
  bool isEqual(const CompuMethodBase& other) const override;
};

// "[DEBUG] ccp_xcp::IdenticalCompuMethod" and the common form; no line end.
std::ostream& operator<<(std::ostream& os, const IdenticalCompuMethod& method);

}  // namespace ccp_xcp
