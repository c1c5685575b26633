#pragma once

#include <memory>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/DynamicPart.h"
#include "busdb/model/fibex/StaticPart.h"
#include "busdb/model/fibex/Switch.h"

namespace KRNXClientParser::FIBEX {

// A MULTIPLEXER of a PDU: its switch (the selector field), its dynamic part (PDUs present for
// given switch codes) and optional static part (PDUs always present). Valid with a switch and a
// dynamic part; a later SWITCH, DYNAMIC-PART or STATIC-PART replaces the one held.
class Multiplexer : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_MULTIPLEXER;
  Multiplexer();
  ~Multiplexer() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  Switch* getSwitch() const { return switch_.get(); }
  DynamicPart* getDynamicPart() const { return dynamicPart_.get(); }
  StaticPart* getStaticPart() const { return staticPart_.get(); }
  bool getExtendedAddressing() const { return extendedAddressing_; }
  void setExtendedAddressing(bool extended) { extendedAddressing_ = extended; }

 private:
  std::unique_ptr<Switch> switch_;
  std::unique_ptr<DynamicPart> dynamicPart_;
  std::unique_ptr<StaticPart> staticPart_;
  bool extendedAddressing_ = false;
};

}  // namespace KRNXClientParser::FIBEX
