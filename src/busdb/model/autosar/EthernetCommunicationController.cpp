#include "busdb/model/autosar/EthernetCommunicationController.h"

namespace KRNXClientParser::Autosar {

EthernetCommunicationController::EthernetCommunicationController()
    : AbstractReferrableNoChilds(TypeId::AUTOSAR_ETHERNET_COMMUNICATION_CONTROLLER) {}

EthernetCommunicationController::~EthernetCommunicationController() = default;

}  // namespace KRNXClientParser::Autosar
