#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-CONNECTION-IPDU-IDENTIFIER: the header id under which a PDU travels on a socket
// connection, and the path of the PDU triggering of that PDU.
class SocketConnectionIPduIdentifier : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SOCKET_CONNECTION_I_PDU_IDENTIFIER;
  SocketConnectionIPduIdentifier();
  ~SocketConnectionIPduIdentifier() override;

  int64_t getHeaderId() const { return headerId_; }
  void setHeaderId(int64_t headerId) { headerId_ = headerId; }
  const std::string& getPduTriggeringRef() const { return pduTriggeringRef_; }
  void setPduTriggeringRef(std::string reference) { pduTriggeringRef_ = std::move(reference); }

 private:
  int64_t headerId_ = 0;
  std::string pduTriggeringRef_;
};

}  // namespace KRNXClientParser::Autosar
