#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "busdb/model/KeptText.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"

namespace KRNXClientParser::Autosar {

// What the I-signals of both releases have: the path of their system signal (or group) and the
// DEST of that reference. Valid when both are given.
class ISignal : public MappedAbstractReferrableWithChilds {
 public:
  ~ISignal() override;
  bool isValid() const override { return !systemSignalRef_.empty() && !systemSignalRefDest_.empty(); }
  bool keepChild(IValidateable* /*child*/) override { return false; }

  std::string_view getSystemSignalRef() const { return systemSignalRef_.view(); }
  void setSystemSignalRef(std::string reference) { systemSignalRef_.assign(std::move(reference)); }
  // A reference kept elsewhere that outlives the signal (see KeptText).
  void setSystemSignalRefView(std::string_view reference) { systemSignalRef_.assignView(reference); }
  const std::string& getSystemSignalRefDest() const { return systemSignalRefDest_; }
  void setSystemSignalRefDest(std::string dest) { systemSignalRefDest_ = std::move(dest); }

 protected:
  explicit ISignal(int32_t typeId) : MappedAbstractReferrableWithChilds(typeId) {}

 private:
  KeptText systemSignalRef_;
  std::string systemSignalRefDest_;
};

}  // namespace KRNXClientParser::Autosar
