#pragma once

#include <string>
#include <utility>
#include <vector>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// A FRAME-PORT or I-PDU-PORT of a communication connector, with its direction.
class CommConnectorPort : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_COMM_CONNECTOR_PORT;
  CommConnectorPort();
  ~CommConnectorPort() override;

  const std::string& getCommunicationDirection() const { return communicationDirection_; }
  void setCommunicationDirection(std::string direction) { communicationDirection_ = std::move(direction); }
  // The direction is exactly "OUT".
  bool isOut() const;
  // The short name of the first ECU instance, in ID order, that holds this port; empty for none.
  std::string getEcuName(const ReferrableMap& map) const;

 private:
  std::string communicationDirection_;
};

// The first of the port references, in their order, that names a port of direction "OUT";
// references that name nothing are passed over. None when there is no such port.
const CommConnectorPort* findOutPort(const ReferrableMap& map, const std::vector<std::string>& portRefs);

}  // namespace KRNXClientParser::Autosar
