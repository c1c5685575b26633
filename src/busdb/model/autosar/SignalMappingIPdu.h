#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/autosar/IPdu.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"

namespace KRNXClientParser::Autosar {

// What the signal PDUs and the NM PDUs share: their I-signal-to-I-PDU mappings, owned, in
// document order; children of other kinds are not kept.
class SignalMappingIPdu : public IPdu {
 public:
  ~SignalMappingIPdu() override = default;
  bool keepChild(IValidateable* child) override { return keepOwned(mappings_, child); }
  // Room for the mappings a document lists, taken for an empty list only: a PDU of a dozen
  // mappings would otherwise grow its list three times.
  void reserveMappings(size_t count) {
    if (mappings_.empty()) mappings_.reserve(count);
  }

  // The pointers stay owned by this object.
  std::vector<ISignalToIPduMapping*> getISignalToIPduMappings() const { return pointersOf(mappings_); }
  ChildView<ISignalToIPduMapping> iSignalToIPduMappings() const { return ChildView<ISignalToIPduMapping>(mappings_); }

 protected:
  explicit SignalMappingIPdu(int32_t typeId) : IPdu(typeId) {}

 private:
  std::vector<std::unique_ptr<ISignalToIPduMapping>> mappings_;
};

}  // namespace KRNXClientParser::Autosar
