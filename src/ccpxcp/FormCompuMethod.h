#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ccpxcp/CompuMethodBase.h"

namespace ccp_xcp {

// A method given by a formula text.
class FormCompuMethod : public CompuMethodBase {
 public:
  FormCompuMethod() { FormCompuMethod::init(); }

  std::unique_ptr<CompuMethodBase> clone() const override;
  void init() override;
  bool isEqual(const CompuMethodBase& other) const override;

  std::string formula;  // handed on unchanged
};

// "[DEBUG] ccp_xcp::FormCompuMethod", the common form and "\nformula = "; no line end.
std::ostream& operator<<(std::ostream& os, const FormCompuMethod& method);

}  // namespace ccp_xcp
