/*
 * Registers the endpoint's type number with its base; the accessors are inline in the header.
 */
#include "busdb/model/autosar/ApplicationEndpoint.h"

namespace KRNXClientParser::Autosar {

ApplicationEndpoint::ApplicationEndpoint() : AbstractReferrableNoChilds(TypeId::AUTOSAR_APPLICATION_ENDPOINT) {}

ApplicationEndpoint::~ApplicationEndpoint() = default;

}  // namespace KRNXClientParser::Autosar
