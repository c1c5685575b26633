/*
 * Records analog input samples as fixed 16-byte records of a bus-logging group. setup describes
 * the record's fields through the base class's addByteChannel, and addData fills the same fields
 * in the same order, so the two must change together. usable_ connects them: setup sets it only
 * for an analog message, and addData refuses every message while it is false.
 */
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingAnalog_4_10.h"

#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/inputs/AnalogTraceMessage.h"

namespace mdf41 {
namespace buslogana {

// SI bus type "other".
constexpr uint8_t kBusTypeOther = 1;
// CN data type of a signed little-endian integer.
constexpr uint8_t kSignedLE = 2;

constexpr const char* kBusChannelText = "Logical bus channel number the frame was received.";

} // namespace buslogana
} // namespace mdf41

MDFMsgDGBlockBusLoggingAnalog_4_10::MDFMsgDGBlockBusLoggingAnalog_4_10(const MessageBase& message,
                                                                       std::string networkName,
                                                                       const LogInstance* creator, std::ostream* sink,
                                                                       std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit) {
  // A virtual call during construction does not reach a further subclass, which the qualified name
  // makes plain. The result is not lost, since usable_ keeps it.
  MDFMsgDGBlockBusLoggingAnalog_4_10::setup(message);
}

bool MDFMsgDGBlockBusLoggingAnalog_4_10::setup(const MessageBase& message) {
  using namespace mdf41::buslogana;
  const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message);
  if (analog == nullptr) {
    logCannotCast("MDFMsgDGBlockBusLoggingAnalog_4_10::setup", message);
  }
  // A failed cast does not end setup: the group is still built completely, for port 0, so that it
  // can be placed and written.
  const uint16_t port = analog != nullptr ? analog->getPortNumber(0) : 0;
  // For port 300 the cast leaves 44, giving the name "ANALOG_IN44". setupGroup also sets the
  // identifier to 44, so setIdentifier(port) must come after it to restore 300.
  setupGroup("ANALOG_IN", "Analog_DataFrame", kRecordBytes, kBusTypeOther, static_cast<uint8_t>(port));
  // The whole port number tells the group's records apart; the 8-bit channel only names it.
  setIdentifier(port);
  // Starts behind the time stamp and is advanced by each addByteChannel call: 8, 10, 14, 15 and
  // finally 16, which equals kRecordBytes.
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 2, kBusChannelText);
  // The logger's sample values are signed: a reader must not show -5 V as 4294967291 V.
  addByteChannel(byteOffset, "Data", 4, "Signal data.");
  getChannels().back()->getCNBlock()->setDataType(kSignedLE);
  auto exponents = makeValueTable("Exponent",
                                  {{-24, "y"}, {-21, "z"}, {-18, "a"}, {-15, "f"}, {-12, "p"}, {-9, "n"},
                                   {-6, "\xC2\xB5"}, {-3, "m"}, {-1, "d"}, {0, ""}, {1, "de"}, {2, "h"},
                                   {3, "k"}, {6, "M"}, {9, "G"}, {12, "T"}, {15, "P"}, {18, "E"}, {21, "Z"},
                                   {24, "Y"}},
                                  24);
  // makeValueTable sets the minimum to 0, which would put the negative exponents outside the
  // declared range.
  exponents->getCCBlock().setPhysicalRangeMin(-24);
  addByteChannel(byteOffset, "Exponent", 1, "Tens exponent of signal data", std::move(exponents));
  getChannels().back()->getCNBlock()->setDataType(kSignedLE);
  addByteChannel(byteOffset, "Unit", 1, "Unit of signal data",
                 makeValueTable("Unit", {{0, ""}, {1, ""}, {2, "V"}, {3, "A"}}, 3));
  usable_ = analog != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingAnalog_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* analog = mdf41::messageAs<AnalogTraceMessage>(message);
  if (!usable_ || analog == nullptr || analog->getPortNumber(0) != getIdentifier()) {
    logError("MDFMsgDGBlockBusLoggingAnalog_4_10::addData", "Wrong trace message");
    return 0;
  }
  // A message without entries reads as port 0 with every value 0.
  AnalogTraceMessage::portDescriptor_t sample;
  if (!analog->getPorts().empty()) {
    sample = analog->getPorts().front();
  }
  // Opened only after all checks, so a refused message leaves no partial record behind.
  RecordFields record(startRecord(timeStamp, kRecordBytes));
  // The casts keep the bit pattern of negative numbers: an exponent of -3 goes in as 253, and the
  // signed data type chosen in setup makes it read as -3 again.
  record.value(static_cast<uint64_t>(sample.portNumber) + 1, 2)
      .value(static_cast<uint32_t>(sample.value), 4)
      .value(static_cast<uint8_t>(sample.exponent), 1)
      .value(static_cast<uint8_t>(sample.unit), 1);
  return finishRecord(kRecordBytes, 0);
}
