// A conversion plug-in of the tests, built in the forms below (PLUGIN_FORM). It uses the
// library's interfaces as headers only, as a plug-in from outside does.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "OwnName.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/base/IFormatInfo.h"
#include "platform/Export.h"

// A description and a factory that makes writers.
#define FORM_WRITER 1
// A description and a factory that throws.
#define FORM_THROWING_FACTORY 2
// getFormatInfo throws.
#define FORM_THROWING_DESCRIPTION 3
// getFormatInfo returns null, and there is no factory.
#define FORM_NULL_DESCRIPTION 4
// A description without a factory.
#define FORM_NO_FACTORY 5
// A description whose id is null, and a factory.
#define FORM_NO_ID 6
// A description whose id is the empty text, and a factory.
#define FORM_EMPTY_ID 7
// A description whose extension leads out of the output folder, and a factory.
#define FORM_ESCAPING_EXTENSION 8

namespace conversionplugin {

class Description final : public IFormatInfo {
 public:
  Description() : id_(pluginOwnName()), german_("Testformat " + id_), english_("Test format " + id_) {}
  const char* getId() const override {
    if (PLUGIN_FORM == FORM_NO_ID) return nullptr;
    return PLUGIN_FORM == FORM_EMPTY_ID ? "" : id_.c_str();
  }
  const char* getName(const char* language) const override {
    const std::string code = language != nullptr ? language : "";
    if (code == "de") return german_.c_str();
    if (code == "en") return english_.c_str();
    return nullptr;
  }
  bool isMultiChannelSupport() const override { return false; }
  bool isBinary() const override { return true; }
  const char* getExtension() const override { return PLUGIN_FORM == FORM_ESCAPING_EXTENSION ? "/../../x" : ".plug"; }
  uint8_t getNumSupportedChannelTypes() const override { return 2; }
  int32_t getChannelType(int32_t index) const override { return index == 0 ? 1 : index == 1 ? 5 : 0; }

 private:
  std::string id_;
  std::string german_;
  std::string english_;
};

const Description& description() {
  static const Description shared;
  return shared;
}

class Writer final : public ostrelin::IConversionFile {
 public:
  bool open(const std::string&) override { return true; }
  bool close() override { return true; }
  uint64_t getFileSize() const override { return 0; }
  bool hasData() const override { return false; }
  void write(const MessageBase&) override {}
  void setTimeZone(const std::string&) override {}
  void setTimeSpan(uint64_t, uint64_t) override {}
  uint64_t getFirstTimeStamp() const override { return 0; }
  uint64_t getLastTimeStamp() const override { return 0; }
  const IFormatInfo& getFormatInfo() const override { return description_; }

 private:
  Description description_;
};

}  // namespace conversionplugin

extern "C" {

KRNX_EXPORT const IFormatInfo* getFormatInfo() {
  if (PLUGIN_FORM == FORM_THROWING_DESCRIPTION) throw std::runtime_error("description not ready");
  if (PLUGIN_FORM == FORM_NULL_DESCRIPTION) return nullptr;
  return &conversionplugin::description();
}

#if PLUGIN_FORM != FORM_NULL_DESCRIPTION && PLUGIN_FORM != FORM_NO_FACTORY
KRNX_EXPORT ostrelin::IConversionFile* createNewTraceFile() {
  if (PLUGIN_FORM == FORM_THROWING_FACTORY) throw std::runtime_error("licence expired");
  return new conversionplugin::Writer();
}
#endif

}  // extern "C"
