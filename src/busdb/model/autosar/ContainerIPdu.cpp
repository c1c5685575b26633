/*
 * Sets the type ID of a container PDU through the IPdu constructor.
 */
#include "busdb/model/autosar/ContainerIPdu.h"

namespace KRNXClientParser::Autosar {

ContainerIPdu::ContainerIPdu() : IPdu(TypeId::AUTOSAR_CONTAINER_I_PDU) {}

ContainerIPdu::~ContainerIPdu() = default;

}  // namespace KRNXClientParser::Autosar
