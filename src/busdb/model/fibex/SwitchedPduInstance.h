#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A SWITCHED-PDU-INSTANCE of a dynamic part: the PDU present for one switch code.
class SwitchedPduInstance : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_SWITCHED_PDU_INSTANCE;
  SwitchedPduInstance();
  ~SwitchedPduInstance() override;

  const std::string& getPduRef() const { return pduRef_; }
  void setPduRef(std::string_view value) { pduRef_.assign(value); }
  int32_t getSwitchCode() const { return switchCode_; }
  void setSwitchCode(int32_t value) { switchCode_ = value; }

 private:
  std::string pduRef_;
  int32_t switchCode_ = 0;
};

}  // namespace KRNXClientParser::FIBEX
