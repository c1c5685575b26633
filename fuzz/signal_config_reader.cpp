// The signal configuration reader on any text from memory: it never crashes or hangs, and a
// read that fails leaves no definition behind. Every definition whose position the reader
// computes (CAN FD, FlexRay, Ethernet) fits 64 bits and 8 bytes; the others are kept as the
// text gives them. Schemas come from the source tree's own folder.

#include <cstdint>
#include <string>

#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"
#include "config/SignalConfigBase.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

class FuzzSignalReader : public SignalConfigBase {
 public:
  explicit FuzzSignalReader(const LoggerConfigPaths* paths)
      : SignalConfigBase(8, "SignalConfiguration", false, paths, "") {
    parsers.emplace("SignalConfiguration", nullptr);
  }
  void dump(std::ostream&) const override {}
  size_t count() const {
    return canSignalDefs.size() + linSignalDefs.size() + flexRaySignalDefs.size() + ethernetSignalDefs.size() +
           digitalInputDefs.size() + analogInputDefs.size() + loggerSignalDefs.size() + gpsSignalDefs.size();
  }
};

const LoggerConfigPaths& fuzzSignalPaths() {
  static const LoggerConfigPaths paths = [] {
    ConfigConsoleLog::setSink([](bool, const std::string&) {});
    XmlSafety::setDefaultSchemaFolder(KRNX_FUZZ_SCHEMA_DIR "/");
    LoggerConfigPaths p;
    p.schemaDirectory = "";
    p.schemaFile = "SignalConfiguration.xsd";
    p.instanceFile = "signals.xml";
    return p;
  }();
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSignalReader reader(&fuzzSignalPaths());
  reader.readConfigText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  if (!reader.isValid()) check(reader.count() == 0);
  for (const auto& [id, def] : reader.canSignalDefs)
    if (def.canFD) check(def.bits >= 1 && def.bits <= 64 && def.numBytes >= 1 && def.numBytes <= 8);
  for (const auto& [id, def] : reader.flexRaySignalDefs) check(def.bits >= 1 && def.bits <= 64);
  for (const auto& [id, def] : reader.ethernetSignalDefs) check(def.bits >= 1 && def.bits <= 64);
  return 0;
}
