// The message converter hosts get from the library gives the ASC line of a message for the
// format "CANOE": counted from the measurement start, as the ASC writer writes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AscTestSupport.h"
#include "client/ClientMessageConverter.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "messages/system/MarkerMessage.h"

namespace AscMessageConverterTest {

namespace {

using asctest::can;
using asctest::counting;
using asctest::kBegin;
using asctest::kSecond;

TEST(AscMessageConverter, CanoeGivesTheAscLineOfTheMessage) {
  const struct {
    const char* name;
    std::shared_ptr<MessageBase> message;
    std::string line;
  } cases[] = {
      {"standard frame", can(kBegin + 1500000, 0, 0, 0, 0, 0x123, {0x01, 0xFF}),
       "   1.500000   1             123 Rx   d 2 01 FF Length = 0 Bitcount = 0 ID = 291  "},
      {"extended frame sent", can(kBegin + 2 * kSecond, 3, 2, 0, 1, 0x1ABCDEF, {0xAA}),
       "   2.000000   4        1ABCDEFx Tx   d 1 AA Length = 0 Bitcount = 0 ID = 28036591x "},
      {"error frame before the measurement start", can(kBegin - 250000, 2, 1, 0, 0, 0, {}),
       "  -0.250000   3 ErrorFrame"},
      {"CAN FD frame of 12 bytes with bit-rate switch", can(kBegin + 3 * kSecond, 1, 0, 0x40, 3, 0x12345, counting(12)),
       "   3.000000 CANFD   2 Rx            12345x   1 0 9  12 00 01 02 03 04 05 06 07 08 09 0A 0B 0 0 3200 0 0 0 0 0"},
      {"a marker has no line", std::make_shared<MarkerMessage>(7, kBegin), ""},
  };
  const std::unique_ptr<QDTMessageConverter> converter = newClientMessageConverter();
  converter->setTimeZone("UTC0");
  converter->setMeasurementStart(kBegin);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(converter->convertMessage(c.message.get(), "CANOE"), c.line);
  }
  // A later measurement start moves the times of the lines.
  converter->setMeasurementStart(kBegin + kSecond);
  EXPECT_EQ(std::string(converter->convertMessage(cases[0].message.get(), "CANOE")),
            "   0.500000   1             123 Rx   d 2 01 FF Length = 0 Bitcount = 0 ID = 291  ");
}

}  // namespace

}  // namespace AscMessageConverterTest
