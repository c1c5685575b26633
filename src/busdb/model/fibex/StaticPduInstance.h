#pragma once

#include <cstdint>
#include <string>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A STATIC-PDU-INSTANCE of a static part: the PDU that is always present. Kept in the ID map.
class StaticPduInstance : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_STATIC_PDU_INSTANCE;
  StaticPduInstance();
  ~StaticPduInstance() override;

  const std::string& getPduRef() const { return pduRef_; }
  void setPduRef(const std::string& value) { pduRef_ = value; }

 private:
  std::string pduRef_;
};

}  // namespace KRNXClientParser::FIBEX
