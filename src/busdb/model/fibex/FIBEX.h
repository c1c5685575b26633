#pragma once

#include <string>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// The root object of a FIBEX document, with the version its VERSION attribute names (empty
// without one). Its ID is that of the first-level element that carries an ID, the project.
class FIBEX : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX;
  FIBEX();
  ~FIBEX() override;

  const std::string& getVersion() const { return version_; }
  void setVersion(const std::string& version) { version_ = version; }

 private:
  std::string version_;
};

}  // namespace KRNXClientParser::FIBEX
