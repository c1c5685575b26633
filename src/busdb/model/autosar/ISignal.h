#pragma once

#include <string>
#include <utility>

#include "busdb/model/MappedAbstractReferrableWithChilds.h"

namespace KRNXClientParser::Autosar {

// What the I-signals of both releases have: the path of their system signal (or group) and the
// DEST of that reference. Valid when both are given.
class ISignal : public MappedAbstractReferrableWithChilds {
 public:
  ~ISignal() override;
  bool isValid() const override { return !systemSignalRef_.empty() && !systemSignalRefDest_.empty(); }
  bool keepChild(IValidateable* /*child*/) override { return false; }

  const std::string& getSystemSignalRef() const { return systemSignalRef_; }
  void setSystemSignalRef(std::string reference) { systemSignalRef_ = std::move(reference); }
  const std::string& getSystemSignalRefDest() const { return systemSignalRefDest_; }
  void setSystemSignalRefDest(std::string dest) { systemSignalRefDest_ = std::move(dest); }

 protected:
  explicit ISignal(int32_t typeId) : MappedAbstractReferrableWithChilds(typeId) {}

 private:
  std::string systemSignalRef_;
  std::string systemSignalRefDest_;
};

}  // namespace KRNXClientParser::Autosar
