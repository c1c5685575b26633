#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ccpxcp/CompuMethodBase.h"

namespace ccp_xcp {

// Physical value = factor * raw + offset.
class LinearCompuMethod : public CompuMethodBase {
 public:
  LinearCompuMethod() { LinearCompuMethod::init(); }

  std::unique_ptr<CompuMethodBase> clone() const override;
  void init() override;
  bool isEqual(const CompuMethodBase& other) const override;

  double factor;  // physical = factor * raw + offset
  double offset;
};

// "[DEBUG] ccp_xcp::LinearCompuMethod", the common form, "factor=" and "offset = " one a line; no
// line end.
std::ostream& operator<<(std::ostream& os, const LinearCompuMethod& method);

}  // namespace ccp_xcp
