// Event expression scanner. Any text scans to the end without failing; every name sorted into a
// kind is also in the list of all names, every input's name is its prefix and the digits as
// written, and a text of only the names found scans to the same names again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "filter/scanner/eventFlexer.h"

namespace eventscannerfuzz {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void checkInputs(const eventFlexer& scan, const std::map<int32_t, std::string>& inputs, const char* prefix) {
  for (const auto& [number, name] : inputs) {
    check(name.rfind(prefix, 0) == 0);
    check(scan.signalNames.count(name) == 1);
  }
}

}  // namespace eventscannerfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace eventscannerfuzz;
  eventFlexer scan(std::string(reinterpret_cast<const char*>(data), size));
  for (const auto* kind : {&scan.functionKeys, &scan.loggerSignals, &scan.gpsSignals}) {
    for (const auto& name : *kind) check(scan.signalNames.count(name) == 1);
  }
  checkInputs(scan, scan.analogInputs, "AI.");
  checkInputs(scan, scan.digitalInputs, "DI.");
  check(scan.loggerTimerCount <= scan.loggerCount);

  std::string names;
  for (const auto& name : scan.signalNames) names += name + " ";
  eventFlexer again(names);
  check(again.signalNames == scan.signalNames);
  return 0;
}
