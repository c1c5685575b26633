#include "busdb/model/autosar/SwDataDefPropsConditional.h"

namespace KRNXClientParser::Autosar {

SwDataDefPropsConditional::SwDataDefPropsConditional()
    : AbstractReferrableNoChilds(TypeId::AUTOSAR_SW_DATA_DEF_PROPS_CONDITIONAL) {}

SwDataDefPropsConditional::~SwDataDefPropsConditional() = default;

}  // namespace KRNXClientParser::Autosar
