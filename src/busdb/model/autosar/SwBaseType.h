#pragma once

#include <string>
#include <utility>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// A SW-BASE-TYPE: how the raw values of the signals that name it are coded (its
// BASE-TYPE-ENCODING). Signals name it in their data definition properties (release 4) or
// through the data type of their system signal (release 3).
class SwBaseType : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SW_BASE_TYPE;
  // What the encoding says about a sign.
  enum class Sign { kUnstated, kSigned, kUnsigned };

  SwBaseType();
  ~SwBaseType() override;

  // Two's complement ("2C"), one's complement ("1C"), sign and magnitude ("SM") and fractional
  // ("DSP-FRACTIONAL") values carry a sign; plain ("NONE"), boolean and BCD values do not. No
  // encoding, a floating-point or text encoding and one not known state none.
  Sign sign() const;

  const std::string& getEncoding() const { return encoding_; }
  void setEncoding(std::string encoding) { encoding_ = std::move(encoding); }

 private:
  std::string encoding_;
};

// Whether a signal's raw values are unsigned: as its base type says where there is one that
// states a sign, otherwise when its minimum is 0 or more (a NaN is not).
bool isUnsignedCoding(const SwBaseType* baseType, double minimum);

}  // namespace KRNXClientParser::Autosar
