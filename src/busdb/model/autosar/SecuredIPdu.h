#pragma once

#include <string>
#include <utility>

#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/IPdu.h"

namespace KRNXClientParser::Autosar {

// A SECURED-I-PDU: the path of the PDU triggering of its payload. It keeps no children.
class SecuredIPdu : public IPdu {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SECURED_I_PDU;
  SecuredIPdu();
  ~SecuredIPdu() override;
  bool addChild(IValidateable* /*child*/) override { return true; }
  bool keepChild(IValidateable* /*child*/) override { return false; }

  const std::string& getPayloadRef() const { return payloadRef_; }
  void setPayloadRef(std::string reference) { payloadRef_ = std::move(reference); }

 private:
  std::string payloadRef_;
};

}  // namespace KRNXClientParser::Autosar
