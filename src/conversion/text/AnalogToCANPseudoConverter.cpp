#include "conversion/text/AnalogToCANPseudoConverter.h"

#include <array>
#include <bit>
#include <cstring>

#include "busdb/CanDataBase.h"
#include "common/LogInstance.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"

namespace analog_to_can_pseudo {

// Signals shorter than this cannot take a 32-bit sample.
constexpr uint32_t kMinCarrierBits = 32;

int32_t startBitOf(const DBSignal& signal) {
  const PositionField* position = signal.firstPositionField();
  return position != nullptr ? position->getStartBit() : -1;
}

// The first signal of at least 32 bits in the order of start bits, signals with equal start bits
// in list order; the list itself keeps its order.
const DBSignal* carrierSignal(const CanDBMessage& message) {
  const DBSignal* chosen = nullptr;
  int32_t chosenStart = 0;
  for (const auto& signal : message.getSignals()) {
    if (!signal || signal->getBitLength() < kMinCarrierBits) continue;
    const int32_t start = startBitOf(*signal);
    if (chosen == nullptr || start < chosenStart) {
      chosen = signal.get();
      chosenStart = start;
    }
  }
  return chosen;
}

// The raw word of the sample for the signal's value type.
uint64_t rawWord(const DBSignal& signal, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  switch (signal.getValueType()) {
    case DBSignal::kIeeeFloat:
      return std::bit_cast<uint32_t>(static_cast<float>(bits));
    case DBSignal::kIeeeDouble:
      return std::bit_cast<uint64_t>(static_cast<double>(bits));
    default:
      return bits;
  }
}

}  // namespace analog_to_can_pseudo

AnalogToCANPseudoConverter::AnalogToCANPseudoConverter() = default;

AnalogToCANPseudoConverter::~AnalogToCANPseudoConverter() {
  channelDatabases_.clear();
  fileDatabases_.clear();
}

void AnalogToCANPseudoConverter::setSettings(const AnalogToCANPseudoSettings& settings) {
  settings_ = settings;
  if (!settings_.isAnalogToCANPseudoActive()) return;
  for (const auto& [port, entry] : settings_.getAllPortSettings()) {
    if (entry.isActive) addDatabase(entry.dbcPath, entry.CANChannel);
  }
}

bool AnalogToCANPseudoConverter::addDatabase(const std::string& path, uint8_t channel) {
  auto found = fileDatabases_.find(path);
  if (found == fileDatabases_.end()) {
    auto database = std::make_unique<CanDataBase>();
    if (!database->loadFile(path)) {
      LogInstance().logError("AnalogToCANPseudoConverter::addDatabase",
                             "cannot load the database \"" + path + "\" for CAN channel " +
                                 std::to_string(unsigned{channel}));
      return false;
    }
    found = fileDatabases_.emplace(path, std::move(database)).first;
  }
  channelDatabases_[channel] = found->second.get();
  return true;
}

const CanDataBase* AnalogToCANPseudoConverter::getChannelDatabase(uint8_t channel) const {
  const auto found = channelDatabases_.find(channel);
  return found != channelDatabases_.end() ? found->second : nullptr;
}

std::unique_ptr<CANExtTraceMessage> AnalogToCANPseudoConverter::convertAnalogMessage(
    const AnalogTraceMessage& message) const {
  if (message.getPortCount() == 0) return nullptr;
  // The pseudo-message switch only decides what setSettings loads.
  const AnalogPortSettings* port = settings_.getPortSettings(message.getPortNumber(0));
  if (port == nullptr || !port->isActive) return nullptr;
  const CanDataBase* database = getChannelDatabase(port->CANChannel);
  if (database == nullptr) return nullptr;
  const CanDBMessage* dbMessage = database->getCanMessage(port->CANId);
  if (dbMessage == nullptr || dbMessage->getId() != port->CANId) return nullptr;
  return buildFrame(*dbMessage, port->CANChannel, message.getTimeStamp(), message.getPortValue(0));
}

std::unique_ptr<CANExtTraceMessage> AnalogToCANPseudoConverter::buildFrame(const CanDBMessage& message,
                                                                           uint8_t channel, uint64_t timeStamp,
                                                                           int32_t value) {
  namespace atc = analog_to_can_pseudo;
  const uint8_t length = message.getLength();
  if (length == 0) return nullptr;
  const DBSignal* signal = atc::carrierSignal(message);
  if (signal == nullptr) return nullptr;

  const uint64_t word = atc::rawWord(*signal, value);
  const int32_t start = atc::startBitOf(*signal);
  const uint32_t bits = signal->getBitLength();
  std::array<uint8_t, 8> payload{};
  if (signal->isLittleEndian()) {
    const uint64_t placed = word << start;
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(placed >> (8 * i));
  } else {
    const int32_t top = DBSignal::mirrorBitNumbering(start);
    const uint64_t placed = word << (64 - static_cast<int32_t>(bits) - top);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(placed >> (56 - 8 * i));
  }
  const int32_t format = message.isExtended() ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD;
  return std::make_unique<CANExtTraceMessage>(timeStamp, channel, CAN_FRAME_RX, uint8_t{0}, format, length,
                                              message.getCanId(), payload.data());
}
