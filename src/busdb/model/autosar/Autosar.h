#pragma once

#include <string>
#include <string_view>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// Whether a schema location ("namespace location" pairs, blank-separated) names one of the
// release 3 namespaces or the release 4 one. A namespace is one blank-separated word that equals
// the published URI exactly: a longer URI that merely begins like one names another release.
bool isAutosar3Namespace(std::string_view schemaLocation);
bool isAutosar4Namespace(std::string_view schemaLocation);

// The root object of an AUTOSAR document, registered as "AUTOSARROOT" once its schema location
// is accepted; its short name is "/" whatever it is set to.
class Autosar : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR;
  static constexpr const char* kRootId = "AUTOSARROOT";

  Autosar();
  ~Autosar() override;

  std::string getShortName() const override { return "/"; }

  const std::string& getSchemaLocation() const { return schemaLocation_; }
  void setSchemaLocation(const std::string& schemaLocation);
  bool isAutosar3() const { return autosar3_; }
  bool isAutosar4() const { return autosar4_; }

 private:
  std::string schemaLocation_;
  // Told once from the schema location: every signal mapping asks.
  bool autosar3_ = false;
  bool autosar4_ = false;
};

// Whether the document of the ID map is of release 3 (or 4): what its root object registered as
// "AUTOSARROOT" says; false without one.
bool isAutosar3Document(const ReferrableMap& map);
bool isAutosar4Document(const ReferrableMap& map);

}  // namespace KRNXClientParser::Autosar
