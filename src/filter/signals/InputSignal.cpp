#include "filter/signals/InputSignal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "common/StringUtils.h"
#include "config/ConfigConsoleLog.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/KeyboardMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemUsageMessage.h"
#include "filter/signals/PseudoSignalTables.h"

namespace InputSignalDetail {

// Never destroyed: signals may still leave it while static objects are destroyed at exit.
InputSignal::Container& container() {
  static auto* map = new InputSignal::Container();
  return *map;
}

uint64_t portKey(uint64_t kindBase, uint8_t qlxId, uint16_t port) {
  return kindBase + (static_cast<uint64_t>(qlxId) << 16) + port;
}

// Removes signal from the list of key in map; the key goes when its list becomes empty.
// Returns whether the signal stood there.
template <typename Map, typename Signal>
bool removeFromList(Map& map, uint64_t key, const Signal* signal) {
  const auto entry = map.find(key);
  if (entry == map.end()) return false;
  auto& list = entry->second;
  const auto it = std::find(list.begin(), list.end(), signal);
  if (it == list.end()) return false;
  list.erase(it);
  if (list.empty()) map.erase(entry);
  return true;
}

uint64_t doubleWord(double value) {
  uint64_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

// A double rounded to single precision, saturating to infinity the way IEEE rounding does:
// converting a finite double beyond the float range is undefined in C++.
float toSingle(double value) {
  // Half a unit in the last place above FLT_MAX: from there on rounding gives infinity.
  constexpr double kOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// raw * 10^exponent in double precision. A negative exponent divides by the power of ten, which
// is exact up to 10^22, so 1234 with exponent -3 gives the double nearest to 1.234.
double scaledAnalogValue(int32_t raw, int8_t exponent) {
  if (exponent < 0) return static_cast<double>(raw) / std::pow(10.0, -static_cast<int>(exponent));
  return static_cast<double>(raw) * std::pow(10.0, exponent);
}

// The 64-bit word an analog entry gives a signal of the value type.
uint64_t analogWord(int32_t type, int32_t raw, int8_t exponent) {
  switch (type) {
    case SVT_FLOAT: {
      const float single = toSingle(scaledAnalogValue(raw, exponent));
      uint32_t bits;
      std::memcpy(&bits, &single, sizeof(bits));
      return bits;
    }
    case SVT_DOUBLE: return doubleWord(scaledAnalogValue(raw, exponent));
    default:
      // Integer types take the raw value as it is, sign-extended; the exponent is the reader's.
      return static_cast<uint64_t>(static_cast<int64_t>(raw));
  }
}

}  // namespace InputSignalDetail

InputSignal::InputSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : BaseSignal(def, sharedMemory, registry), d_inputDef(def) {}

InputSignal::~InputSignal() {
  auto& inputSignals = d_registry->inputSignals;
  if (const auto entry = inputSignals.find(d_gpId); entry != inputSignals.end()) {
    if (!InputSignalDetail::removeFromList(inputSignals, d_gpId, this))
      ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "~InputSignal",
                              d_inputDef.instance + "instance not found in vector");
  }
  // The signal stands in one list only, that of its key: no need to walk the container.
  if (d_inContainer) InputSignalDetail::removeFromList(InputSignalDetail::container(), d_inputKey, this);
}

const InputSignal::Container& InputSignal::inputContainer() { return InputSignalDetail::container(); }

bool InputSignal::takeInputId(uint64_t kindBase, const char* className) {
  d_gpId = takeSignalId(kindBase);
  d_registry->inputSignals[d_gpId].push_back(this);
  if (enterId()) return true;
  std::ostringstream text;
  text << "gpId 0x" << std::hex << d_gpId << " already exists";
  ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, className, text.str());
  // Out of inputSignals at once: that list belongs to the signal that holds the id, and the
  // destructor, which looks under the refused id, would leave a dangling entry there.
  InputSignalDetail::removeFromList(d_registry->inputSignals, d_gpId, this);
  d_gpId = kRefusedSignalId;
  return false;
}

void InputSignal::enterInputContainer(uint64_t key) {
  InputSignalDetail::container()[key].push_back(this);
  d_inputKey = key;
  d_inContainer = true;
}

const uint64_t* InputSignal::findPseudoId(const std::map<std::string, uint64_t, std::less<>>& table,
                                          const char* className) {
  const auto it = table.find(d_inputDef.instance);
  if (it != table.end()) return &it->second;
  ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, className,
                          d_inputDef.instance + " not found in predefined input lists, gpId = 0");
  return nullptr;
}

void InputSignal::setUnit(const std::string& unit) {
  d_inputDef.unit = unit;
  d_def.unit = unit;
}

void InputSignal::setType(int32_t type) {
  d_inputDef.type = type;
  d_def.type = type;
}

bool InputSignal::decodeMessage(const AnalogTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                                signalRegistry_t* /*registry*/) {
  decodedIds.clear();
  // A message without an entry carries no value; its empty accessors would read as port 0.
  if (message.getPortCount() == 0) return false;
  const AnalogTraceMessage::portDescriptor_t& port = message.getPorts().front();
  const auto& map = InputSignalDetail::container();
  const auto entry = map.find(InputSignalDetail::portKey(kAnalogSignalIdBase, qlxId, port.portNumber));
  if (entry == map.end()) return false;
  const uint64_t timestamp = message.getTimeStamp();
  for (InputSignal* signal : entry->second) {
    signal->write(InputSignalDetail::analogWord(signal->d_inputDef.type, port.value, port.exponent), timestamp);
    decodedIds.push_back(signal->d_gpId);
  }
  return true;
}

bool InputSignal::decodeMessage(const GpioTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                                signalRegistry_t* registry) {
  decodedIds.clear();
  if (message.getNumPorts() == 0) return false;
  const GpioPortEntry& port = message.getPorts().front();
  const uint64_t value = static_cast<uint16_t>(port.data & port.mask);
  return writeValue(InputSignalDetail::portKey(kDigitalSignalIdBase, qlxId, port.port), value,
                    message.getTimeStamp(), decodedIds, registry, nullptr);
}

bool InputSignal::decodeMessage(const KeyboardMessage& message, std::vector<uint64_t>& decodedIds,
                                signalRegistry_t* registry) {
  decodedIds.clear();
  const uint64_t key = kKeyboardSignalIdBase + static_cast<uint32_t>(message.getKeyCode());
  const uint64_t state = static_cast<uint64_t>(static_cast<int64_t>(message.getKeyState()));
  return writeValue(key, state, message.getTimeStamp(), decodedIds, registry, nullptr);
}

bool InputSignal::decodeMessage(const SystemMessage& message, std::vector<uint64_t>& decodedIds,
                                signalRegistry_t* registry) {
  decodedIds.clear();
  const uint64_t timestamp = message.getTimeStamp();
  const char* name = nullptr;
  switch (message.getSystemMessageType()) {
    case SYSMSG_LOGGER_STATUS: name = "Logger.Status"; break;
    case SYSMSG_LOGGER_START: name = "Logger.Start"; break;
    case SYSMSG_LOGGER_TIMER: name = "Logger.Timer"; break;
    case SYSMSG_USAGE: {
      const auto* usage = dynamic_cast<const SystemUsageMessage*>(&message);
      if (usage == nullptr) return false;
      const uint64_t key = loggerSignalIds().at("Logger.IntMemory");
      const auto& devices = usage->getUsage();
      const uint8_t internal = devices[0].fillLevel;
      const uint8_t external = devices[1].fillLevel != 255 ? devices[1].fillLevel : devices[2].fillLevel;
      if (external != 255) writeValue(key, external, timestamp, decodedIds, registry, "Logger.ExtMemory");
      return writeValue(key, internal, timestamp, decodedIds, registry, "Logger.IntMemory");
    }
    default: return false;
  }
  // The number the text starts with, as the C library reads it; no number reads as 0, and
  // numbers beyond 64 bits as the nearest limit.
  const int64_t number = parseIntegerPrefix(message.getText(), 10);
  return writeValue(loggerSignalIds().at(name), static_cast<uint64_t>(number), timestamp, decodedIds, registry,
                    nullptr);
}

bool InputSignal::writeValue(uint64_t inputKey, uint64_t value, uint64_t timestamp,
                             std::vector<uint64_t>& decodedIds, signalRegistry_t* /*registry*/, const char* name) {
  const auto& map = InputSignalDetail::container();
  const auto entry = map.find(inputKey);
  if (entry == map.end()) return false;
  bool written = false;
  for (InputSignal* signal : entry->second) {
    if (name != nullptr && signal->d_inputDef.instance != name) continue;
    signal->write(value, timestamp);
    decodedIds.push_back(signal->d_gpId);
    written = true;
  }
  return written;
}

bool InputSignal::signalsInUse(const uint8_t* first, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry) {
  if (signalRegistryOrGlobal(registry).inputSignals.empty()) return false;
  if (first == nullptr || end == nullptr || end < first) return false;
  const size_t size = static_cast<size_t>(end - first);
  // Header: length word, message ID at bytes 2 and 3, flag word, time stamp; payload at 14.
  constexpr size_t kPayload = 14;
  if (size < 4) return false;
  uint64_t key = 0;
  switch (readUInt16BE(first + 2)) {
    case MSGID_ANALOG:
    case MSGID_GPIO: {
      // Port number (2 bytes) and direction of the first entry.
      if (size < kPayload + 3) return false;
      if (first[kPayload + 2] != AnalogTraceMessage::PORT_DIR_IN) return false;
      const uint64_t base = readUInt16BE(first + 2) == MSGID_ANALOG ? kAnalogSignalIdBase : kDigitalSignalIdBase;
      key = InputSignalDetail::portKey(base, qlxId, readUInt16BE(first + kPayload));
      break;
    }
    case MSGID_KEYBOARD:
      // Key code and key state: a whole keyboard record is 16 bytes.
      if (size < kPayload + 2) return false;
      key = kKeyboardSignalIdBase + first[kPayload];
      break;
    default: return false;
  }
  return InputSignalDetail::container().count(key) != 0;
}
