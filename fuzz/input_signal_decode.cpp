// Input and GPS signals fed from outside records. Input: one record (length word first, no sync
// word). It goes through createMessage after start-up registration and, by its class, to the
// analog, GPIO, keyboard, system or GPS decoder, which write a fixed set of signals: analog ports
// 0 to 3 of every value type, digital ports 0 to 3, every remote-control key, every logger and
// GPS name. The raw pre-check signalsInUse sees the same bytes.
// Properties: nothing crashes or throws; every id a decoder reports belongs to a signal of the
// registry and that signal holds a valid value; a record that the pre-check says reaches a
// signal, and that decodes, does reach one; the texts of whatever was written can be made.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "filter/records/GPSSignalTables.h"
#include "filter/signals/AnalogSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/GPSSignal.h"
#include "filter/signals/KeyboardSignal.h"
#include "filter/signals/LoggerStatusSignal.h"
#include "filter/signals/PseudoSignalTables.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/KeyboardMessage.h"
#include "messages/system/SystemMessage.h"

namespace InputSignalFuzz {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "input_signal_decode: %s\n", what);
  std::abort();
}

inputSignalDef_t definition(const std::string& instance, uint8_t channel, int32_t type) {
  inputSignalDef_t def;
  def.instance = instance;
  def.signal = instance;
  def.channel = channel;
  def.type = type;
  return def;
}

// Made once; they live until the process ends.
struct Signals {
  signalRegistry_t registry;
  std::vector<std::unique_ptr<InputSignal>> all;

  Signals() {
    registerAllMessageFactories();
    for (uint8_t port = 0; port < 4; ++port) {
      all.push_back(std::make_unique<AnalogSignal>(definition("AI." + std::to_string(port), port, port), false,
                                                   &registry));
      all.push_back(std::make_unique<DigitalSignal>(definition("DI." + std::to_string(port), port, SVT_UNSIGNED),
                                                    false, &registry));
    }
    for (const auto& [name, id] : remoteControlKeyIds())
      all.push_back(std::make_unique<KeyboardSignal>(definition(name, 0, SVT_UNSIGNED), false, &registry));
    for (const auto& [name, id] : loggerSignalIds())
      all.push_back(std::make_unique<LoggerStatusSignal>(definition(name, 0, SVT_UNSIGNED), false, &registry));
    for (const auto& [name, id] : gpsSignalIds())
      all.push_back(std::make_unique<GPSSignal>(definition(name, 0, SVT_UNSIGNED), false, &registry));
  }
};

void checkIds(Signals& s, const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids) {
    const auto it = s.registry.byId.find(id);
    if (it == s.registry.byId.end()) fail("a reported id has no signal");
    uint64_t raw = 0, timestamp = 0;
    if (!it->second->read(raw, timestamp)) fail("a reported signal holds no valid value");
    double value = 0;
    it->second->read(value, timestamp);
    (void)it->second->getValueDescription(raw);
  }
}

}  // namespace InputSignalFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace InputSignalFuzz;
  static Signals* signals = new Signals();
  const bool inUse = InputSignal::signalsInUse(data, data + size, 0, &signals->registry);
  std::unique_ptr<MessageBase> message = createMessage(data, size);
  if (!message) return 0;
  std::vector<uint64_t> ids;
  bool written = false;
  bool checkedByPrecheck = false;
  if (const auto* analog = dynamic_cast<const AnalogTraceMessage*>(message.get())) {
    written = InputSignal::decodeMessage(*analog, ids, 0, &signals->registry);
    checkedByPrecheck = true;
  } else if (const auto* gpio = dynamic_cast<const GpioTraceMessage*>(message.get())) {
    written = InputSignal::decodeMessage(*gpio, ids, 0, &signals->registry);
    checkedByPrecheck = true;
  } else if (const auto* key = dynamic_cast<const KeyboardMessage*>(message.get())) {
    written = InputSignal::decodeMessage(*key, ids, &signals->registry);
    checkedByPrecheck = true;
  } else if (const auto* system = dynamic_cast<const SystemMessage*>(message.get())) {
    written = InputSignal::decodeMessage(*system, ids, &signals->registry);
  } else if (const auto* gps = dynamic_cast<const GPSTraceMessage*>(message.get())) {
    written = GPSSignal::decodeMessage(*gps, ids, &signals->registry);
  }
  if (written != !ids.empty()) fail("the result disagrees with the reported ids");
  if (checkedByPrecheck && inUse && !written) fail("the pre-check promised a signal that the record did not reach");
  checkIds(*signals, ids);
  return 0;
}
