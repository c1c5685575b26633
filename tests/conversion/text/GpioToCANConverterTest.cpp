#include "conversion/text/GpioToCANConverter.h"

#include <gtest/gtest.h>

#include <optional>

#include "messages/can/CANExtTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

namespace gpiotocantest {

GpioTraceMessage record(std::initializer_list<std::pair<uint16_t, uint16_t>> portsAndData) {
  GpioTraceMessage message(123456);
  for (const auto& [port, data] : portsAndData) {
    GpioPortEntry entry;
    entry.port = port;
    entry.mask = 0xFFFF;
    entry.data = data;
    message.addPort(entry);
  }
  return message;
}

TEST(GpioToCANConverter, FirstPortEntryBecomesOneDataByte) {
  DigitalToCANPseudoSettings settings;
  settings.addPortSettings(DigitalPortSettings(true, 2, 0x321, 1, false));
  settings.addPortSettings(DigitalPortSettings(true, 0, 0x18FEF100, 4, true));
  GpioToCANConverter converter;
  converter.setSettings(settings);

  struct Case {
    const char* name;
    GpioTraceMessage message;
    std::optional<uint32_t> id;  // none: no frame
    uint8_t channel = 0;
    int32_t format = CAN_FORMAT_STANDARD;
    uint8_t data = 0;
  };
  const Case cases[] = {
      {"standard port, low byte of the data word", record({{1, 0xA5C3}}), 0x321, 2, CAN_FORMAT_STANDARD, 0xC3},
      {"extended port", record({{4, 0x0001}}), 0x18FEF100, 0, CAN_FORMAT_EXTENDED, 0x01},
      {"only the first entry counts", record({{4, 0x0007}, {1, 0x00FF}}), 0x18FEF100, 0, CAN_FORMAT_EXTENDED, 0x07},
      {"unconfigured port", record({{2, 1}}), std::nullopt},
      {"configured port not first", record({{2, 1}, {1, 1}}), std::nullopt},
      {"no entry", record({}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = converter.convert(c.message);
    ASSERT_EQ(frame != nullptr, c.id.has_value());
    if (!frame) continue;
    EXPECT_EQ(frame->getId(), *c.id);
    EXPECT_EQ(frame->getChannel(), c.channel);
    EXPECT_EQ(frame->getFrameFormat(), c.format);
    EXPECT_EQ(frame->getCanMessageType(), CAN_FRAME_RX);
    EXPECT_EQ(frame->getTimeStamp(), 123456u);
    ASSERT_EQ(frame->getDlc(), 1);
    EXPECT_EQ(frame->getData()[0], c.data);
  }
}

TEST(GpioToCANConverter, InactiveOrUnfitPortsGiveNoFrame) {
  DigitalToCANPseudoSettings settings;
  settings.addPortSettings(DigitalPortSettings(false, 0, 0x100, 0, false));  // inactive
  settings.addPortSettings(DigitalPortSettings(true, 0, 0x800, 1, false));   // 12 bits, standard format
  settings.addPortSettings(DigitalPortSettings(true, 0, 0x20000000, 2, true));  // 30 bits, extended format
  GpioToCANConverter converter;
  converter.setSettings(settings);
  for (uint16_t port : {0, 1, 2}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(converter.convert(record({{port, 1}})), nullptr);
  }
}

}  // namespace gpiotocantest
