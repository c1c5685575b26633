#include "conversion/text/GpioToCANConverter.h"

#include "messages/can/CANExtTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

std::unique_ptr<CANExtTraceMessage> GpioToCANConverter::convert(const GpioTraceMessage& message) const {
  if (message.getNumPorts() == 0) return nullptr;
  const DigitalPortSettings* port = settings_.getPortSettings(message.getPortNumber(0));
  if (port == nullptr || !port->isActive) return nullptr;
  // An identifier wider than its format would be cut to another frame's identifier.
  const uint32_t widest = port->isExt ? 0x1FFFFFFFu : 0x7FFu;
  if (port->CANId > widest) return nullptr;
  const uint8_t data = static_cast<uint8_t>(message.getPortData(0) & 0xFFu);
  return std::make_unique<CANExtTraceMessage>(message.getTimeStamp(), port->CANChannel, CAN_FRAME_RX, 0,
                                              port->isExt ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD, 1,
                                              port->CANId, &data);
}
