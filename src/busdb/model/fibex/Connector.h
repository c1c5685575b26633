#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/Output.h"

namespace KRNXClientParser::FIBEX {

// A CONNECTOR of an ECU: the channel it is attached to and its OUTPUTS. Valid only with an
// output.
class Connector : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_CONNECTOR;
  Connector();
  ~Connector() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  const std::string& getChannelRef() const { return channelRef_; }
  void setChannelRef(const std::string& value) { channelRef_ = value; }
  // In document order; the pointers stay owned by this object.
  std::vector<Output*> getOutputs() const;
  // The same without a copy, valid while the object lives.
  ChildView<Output> outputs() const { return ChildView<Output>(outputs_); }

 private:
  std::string channelRef_;
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace KRNXClientParser::FIBEX
