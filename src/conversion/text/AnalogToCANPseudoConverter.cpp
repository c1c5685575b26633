#include "conversion/text/AnalogToCANPseudoConverter.h"

#include <array>
#include <bit>
#include <optional>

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

// The bits of the sample as the signal's value type holds them, in the low bits of the word;
// none when the signal cannot carry them. The sample is a signed number: floats and doubles get
// its value and a signed signal wider than 32 bits its sign, so that a tool reading the signal
// sees the sample. An unsigned signal gets the sample's 32 bits as they are.
std::optional<uint64_t> rawWord(const DBSignal& signal, int32_t value) {
  const uint32_t bits = signal.getBitLength();
  switch (signal.getValueType()) {
    case DBSignal::kIeeeFloat:
      return std::bit_cast<uint32_t>(static_cast<float>(value));
    case DBSignal::kIeeeDouble:
      // Part of a double's pattern would be another number, or spill over other signals.
      if (bits != 64) return std::nullopt;
      return std::bit_cast<uint64_t>(static_cast<double>(value));
    case DBSignal::kSigned: {
      const auto extended = static_cast<uint64_t>(static_cast<int64_t>(value));
      return bits >= 64 ? extended : extended & ((uint64_t{1} << bits) - 1);
    }
    default:
      return static_cast<uint32_t>(value);
  }
}

// Writes the low `bits` bits of the word into the zeroed payload of `size` bytes where a signal
// with this start bit and byte order lies. Bit n of the payload is bit n mod 8 of byte n div 8; a
// little-endian signal starts at its least significant bit and runs upwards, a big-endian one
// starts at its most significant bit and runs towards the end of the payload in the numbering
// that starts at the most significant bit of byte 0. False, nothing written, when the signal
// does not lie wholly inside the payload.
bool placeBits(uint8_t* payload, size_t size, int32_t startBit, uint32_t bits, bool littleEndian, uint64_t word) {
  if (startBit < 0 || bits == 0 || bits > 64) return false;
  const uint64_t first = littleEndian ? uint64_t(startBit) : uint64_t(DBSignal::mirrorBitNumbering(startBit));
  if (first + bits > uint64_t{size} * 8) return false;
  for (uint32_t i = 0; i < bits; ++i) {
    if (((word >> i) & 1) == 0) continue;
    if (littleEndian) {
      const uint64_t n = first + i;
      payload[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
    } else {
      const uint64_t n = first + (bits - 1 - i);  // the word's top bit at the signal's start
      payload[n / 8] |= static_cast<uint8_t>(0x80u >> (n % 8));
    }
  }
  return true;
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

  const std::optional<uint64_t> word = atc::rawWord(*signal, value);
  if (!word) return nullptr;
  // The payload is the message's whole data length, CAN FD's included; a signal that does not
  // lie inside it gives no frame rather than a cut value.
  if (length > CANTraceMessageBase::kMaxDataLength) return nullptr;
  std::array<uint8_t, CANTraceMessageBase::kMaxDataLength> payload{};
  if (!atc::placeBits(payload.data(), length, atc::startBitOf(*signal), signal->getBitLength(),
                      signal->isLittleEndian(), *word))
    return nullptr;
  // Frames longer than 8 bytes exist only as CAN FD frames.
  const bool fd = message.isCanFd() || length > 8;
  const int32_t format = message.isExtended() ? (fd ? CAN_FORMAT_FD_EXT : CAN_FORMAT_EXTENDED)
                                              : (fd ? CAN_FORMAT_FD_STD : CAN_FORMAT_STANDARD);
  return std::make_unique<CANExtTraceMessage>(timeStamp, channel, CAN_FRAME_RX, uint8_t{0}, format, length,
                                              message.getCanId(), payload.data());
}
