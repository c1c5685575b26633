#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/fibex/Multiplexer.h"
#include "busdb/model/fibex/SignalInstance.h"

namespace KRNXClientParser::FIBEX {

// A PDU: its length and the signal instances and multiplexers it holds.
class Pdu : public MappedAbstractReferrableWithChilds {
 public:
  Pdu();
  ~Pdu() override;
  bool keepChild(IValidateable* child) override;

  int32_t getByteLength() const { return byteLength_; }
  void setByteLength(int32_t value) { byteLength_ = value; }
  // In document order; the pointers stay owned by this object.
  std::vector<SignalInstance*> getSignalInstances() const;
  // In document order; the pointers stay owned by this object.
  std::vector<Multiplexer*> getMultiplexers() const;

 private:
  int32_t byteLength_ = 0;
  std::vector<std::unique_ptr<SignalInstance>> signalInstances_;
  std::vector<std::unique_ptr<Multiplexer>> multiplexers_;
};

}  // namespace KRNXClientParser::FIBEX
