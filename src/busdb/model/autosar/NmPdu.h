#pragma once

#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/IPdu.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"

namespace KRNXClientParser::Autosar {

// A network-management NM-PDU with its signal mappings.
class NmPdu : public IPdu {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_NM_PDU;
  NmPdu();
  ~NmPdu() override;
  bool keepChild(IValidateable* child) override { return keepOwned(mappings_, child); }

  // In document order; the pointers stay owned by this object.
  std::vector<ISignalToIPduMapping*> getISignalToIPduMappings() const { return pointersOf(mappings_); }
  ChildView<ISignalToIPduMapping> iSignalToIPduMappings() const { return ChildView<ISignalToIPduMapping>(mappings_); }

 private:
  std::vector<std::unique_ptr<ISignalToIPduMapping>> mappings_;
};

}  // namespace KRNXClientParser::Autosar
