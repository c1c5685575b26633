#include "busdb/model/autosar/PduToFrameMapping.h"

namespace KRNXClientParser::Autosar {

PduToFrameMapping::PduToFrameMapping() : PduRefContainer(TypeId::AUTOSAR_PDU_TO_FRAME_MAPPING) {}

PduToFrameMapping::~PduToFrameMapping() = default;

}  // namespace KRNXClientParser::Autosar
