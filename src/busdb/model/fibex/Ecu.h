#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/Connector.h"

namespace KRNXClientParser::FIBEX {

// An ECU with its connectors. Valid only with a connector, so an ECU that sends nothing
// (no connector with an output port) is not registered.
class Ecu : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_ECU;
  Ecu();
  ~Ecu() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  // In document order; the pointers stay owned by this object.
  std::vector<Connector*> getConnectors() const;
  // The same without a copy, valid while the object lives.
  ChildView<Connector> connectors() const { return ChildView<Connector>(connectors_); }

 private:
  std::vector<std::unique_ptr<Connector>> connectors_;
};

}  // namespace KRNXClientParser::FIBEX
