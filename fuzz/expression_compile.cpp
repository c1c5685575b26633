// Event expressions compiled and evaluated. Any text compiles or fails with a text; a failed
// text is never registered; an evaluation that fails gives false; the program of a text that
// compiled leaves one value on every evaluation; nothing ends the process.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/expression/ExpParser.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/SignalRegistry.h"

namespace expressionfuzz {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

struct Signals {
  Signals() {
    for (const char* name : {"x", "y", "RC.TRG", "CAN.signal1", "DI.1", "a[1]"}) {
      signalDef_t def;
      def.instance = def.signal = name;
      def.type = SVT_DOUBLE;
      def.bits = 64;
      def.scale = 1.0;
      signals.push_back(std::make_unique<BaseSignal>(def, false, &registry));
    }
  }
  signalRegistry_t registry;
  std::vector<std::unique_ptr<BaseSignal>> signals;
};

}  // namespace expressionfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace expressionfuzz;
  static Signals s;
  ExpParser parser(std::string(reinterpret_cast<const char*>(data), size), &s.registry);
  check(parser.isCompiled() != !parser.getCompileError().empty());
  check(parser.isCompiled() == ExpParser::isRegistered(&parser));
  // Values of every kind: none, zero, negative, huge, infinite.
  const double values[] = {0.0, -1.5, 1e300, std::bit_cast<double>(0x7FF0000000000000ull)};
  for (int round = 0; round < 5; ++round) {
    for (size_t i = 0; i < s.signals.size(); ++i) {
      if (round == 0) {
        s.signals[i]->reset();
      } else {
        s.signals[i]->writeRaw(std::bit_cast<uint64_t>(values[(i + static_cast<size_t>(round)) % 4]), 1);
      }
    }
    bool result = true;
    const bool evaluated = parser.evaluate(result);
    if (!evaluated) check(!result);
    if (parser.isCompiled()) check(parser.getEvaluationError().empty());
  }
  return 0;
}
