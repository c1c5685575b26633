/*
 * Records the states of one digital input port as fixed 14-byte records. The constructor runs
 * setup on the first message, which fixes the port and the three 2-byte members; addData then
 * accepts messages of that port and writes the same members in the same order. There is no
 * payload, so the record size does not vary.
 */
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingDigital_4_10.h"

#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/inputs/GpioTraceMessage.h"

namespace mdf41 {
namespace buslogdig {

// SI bus type "other".
constexpr uint8_t kBusTypeOther = 1;

constexpr const char* kBusChannelText = "Logical bus channel number the frame was received.";

} // namespace buslogdig
} // namespace mdf41

MDFMsgDGBlockBusLoggingDigital_4_10::MDFMsgDGBlockBusLoggingDigital_4_10(const MessageBase& message,
                                                                         std::string networkName,
                                                                         const LogInstance* creator,
                                                                         std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit) {
  MDFMsgDGBlockBusLoggingDigital_4_10::setup(message);
}

bool MDFMsgDGBlockBusLoggingDigital_4_10::setup(const MessageBase& message) {
  using namespace mdf41::buslogdig;
  const auto* gpio = dynamic_cast<const GpioTraceMessage*>(&message);
  if (gpio == nullptr) {
    logCannotCast("MDFMsgDGBlockBusLoggingDigital_4_10::setup", message);
  }
  const uint16_t port = gpio != nullptr ? gpio->getPortNumber(0) : 0;
  // The cast keeps the low 8 bits: port 300 gives channel 44, the same as port 44, which is why
  // addData compares the identifier and not the channel.
  setupGroup("DIGITAL_IN", "Digital_DataFrame", kRecordBytes, kBusTypeOther, static_cast<uint8_t>(port));
  // The whole port number tells the group's records apart; the 8-bit channel only names it.
  setIdentifier(port);
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 2, kBusChannelText);
  addByteChannel(byteOffset, "Mask", 2, "GPIO data mask");
  addByteChannel(byteOffset, "Data", 2, "GPIO data.");
  usable_ = gpio != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingDigital_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* gpio = mdf41::messageAs<GpioTraceMessage>(message);
  // usable_ matters for port 0: a group whose setup failed has identifier 0 as well and would
  // otherwise take that port's records.
  if (!usable_ || gpio == nullptr || gpio->getPortNumber(0) != getIdentifier()) {
    logError("MDFMsgDGBlockBusLoggingDigital_4_10::addData", "Wrong trace message");
    return 0;
  }
  RecordFields record(startRecord(timeStamp, kRecordBytes));
  // Port 300 is written as 301, bytes 2D 01; port 65535 wraps to 0 in the two bytes.
  record.value(static_cast<uint64_t>(gpio->getPortNumber(0)) + 1, 2)
      .value(gpio->getPortMask(0), 2)
      .value(gpio->getPortData(0), 2);
  return finishRecord(kRecordBytes, 0);
}
