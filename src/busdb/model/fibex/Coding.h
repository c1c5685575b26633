#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/CompuMethod.h"

namespace KRNXClientParser::FIBEX {

// A CODING: the coded length and encoding of a signal and its computation methods. Valid when
// every method it kept is (also without any). It holds no byte order: that is the signal
// instance's.
class Coding : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_CODING;
  // ENCODING of CODED-TYPE: "SIGNED" 0, "IEEE-FLOATING-TYPE" 3, anything else 1. The codes are
  // those of a database signal's value type.
  static constexpr int32_t kSigned = 0;
  static constexpr int32_t kUnsigned = 1;
  static constexpr int32_t kIeeeFloatingType = 3;

  Coding();
  ~Coding() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  int32_t getEncoding() const { return encoding_; }
  void setEncoding(int32_t encoding) { encoding_ = encoding; }
  int32_t getBitLength() const { return bitLength_; }
  void setBitLength(int32_t bitLength) { bitLength_ = bitLength; }
  // In document order; the pointers stay owned by this object.
  std::vector<CompuMethod*> getCompuMethods() const;
  // The same without a copy, valid while the object lives.
  ChildView<CompuMethod> compuMethods() const { return ChildView<CompuMethod>(compuMethods_); }

 private:
  int32_t encoding_ = kUnsigned;
  int32_t bitLength_ = 0;
  // Nearly always one.
  OwnedChildren<CompuMethod> compuMethods_;
};

}  // namespace KRNXClientParser::FIBEX
