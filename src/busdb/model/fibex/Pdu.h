#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/Multiplexer.h"
#include "busdb/model/fibex/SignalInstance.h"

namespace KRNXClientParser::FIBEX {

// A PDU: its length and the signal instances and multiplexers it holds.
class Pdu : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_PDU;
  Pdu();
  ~Pdu() override;
  bool keepChild(IValidateable* child) override;

  int32_t getByteLength() const { return byteLength_; }
  void setByteLength(int32_t value) { byteLength_ = value; }
  // In document order; the pointers stay owned by this object.
  std::vector<SignalInstance*> getSignalInstances() const;
  // The same without a copy, valid while the object lives.
  ChildView<SignalInstance> signalInstances() const { return ChildView<SignalInstance>(signalInstances_); }
  // Room for this many more signal instances: the walk counts a PDU's before it reads them, so
  // that its list is one block, not one for each time it doubles. A list that is already in use
  // still at least doubles, so that many small groups of instances stay linear.
  void reserveSignalInstances(size_t more);
  // In document order; the pointers stay owned by this object.
  std::vector<Multiplexer*> getMultiplexers() const;
  // The same without a copy, valid while the object lives.
  ChildView<Multiplexer> multiplexers() const { return ChildView<Multiplexer>(multiplexers_); }

 private:
  int32_t byteLength_ = 0;
  std::vector<std::unique_ptr<SignalInstance>> signalInstances_;
  std::vector<std::unique_ptr<Multiplexer>> multiplexers_;
};

}  // namespace KRNXClientParser::FIBEX
