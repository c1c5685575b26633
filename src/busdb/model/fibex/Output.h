#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/fibex/OutputPort.h"

namespace KRNXClientParser::FIBEX {

// The OUTPUTS of a connector. Valid only with an output port.
class Output : public AbstractReferrableWithChilds {
 public:
  Output();
  ~Output() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  // In document order; the pointers stay owned by this object.
  std::vector<OutputPort*> getOutputPorts() const;

 private:
  std::vector<std::unique_ptr<OutputPort>> outputPorts_;
};

}  // namespace KRNXClientParser::FIBEX
