#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A SIGNAL-INSTANCE: where a signal lies in its PDU and in which byte order.
class SignalInstance : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_SIGNAL_INSTANCE;
  SignalInstance();
  ~SignalInstance() override;

  // True: most significant byte first (big endian).
  bool getIsHighLowByteOrder() const { return isHighLowByteOrder_; }
  void setIsHighLowByteOrder(bool value) { isHighLowByteOrder_ = value; }
  int32_t getBitPosition() const { return bitPosition_; }
  void setBitPosition(int32_t value) { bitPosition_ = value; }
  const std::string& getSignalRef() const { return signalRef_; }
  void setSignalRef(std::string_view value) { signalRef_.assign(value); }

 private:
  bool isHighLowByteOrder_ = false;
  int32_t bitPosition_ = 0;
  std::string signalRef_;
};

}  // namespace KRNXClientParser::FIBEX
