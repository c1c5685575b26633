#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/OutputPort.h"

namespace KRNXClientParser::FIBEX {

// The OUTPUTS of a connector. Valid only with an output port.
class Output : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_OUTPUT;
  Output();
  ~Output() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  // In document order; the pointers stay owned by this object.
  std::vector<OutputPort*> getOutputPorts() const;
  // The same without a copy, valid while the object lives.
  ChildView<OutputPort> outputPorts() const { return ChildView<OutputPort>(outputPorts_); }

 private:
  std::vector<std::unique_ptr<OutputPort>> outputPorts_;
};

}  // namespace KRNXClientParser::FIBEX
