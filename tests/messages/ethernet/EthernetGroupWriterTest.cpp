// Every writer of the Ethernet, MII and test-tool configuration messages writes exactly
// getLength() + 2 bytes (+ 2 with the sync word), and nothing at all into a buffer one byte
// short.

#include <gtest/gtest.h>

#include "WriterCapacityCheck.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/system/TesttoolsConfigMessage.h"

namespace EthernetGroupWriterTest {

namespace {

using Bytes = std::vector<uint8_t>;
// Lives at namespace scope, so the pointers that the case lambdas pass on stay valid while the
// messages are written.
const Bytes kFrame{0x01, 0x02, 0x03, 0x04, 0x05};
const uint8_t* frameBegin() { return kFrame.data(); }
const uint8_t* frameEnd() { return kFrame.data() + kFrame.size(); }

Bytes ethernetExtension() { return {1, 0, 0x12, 0x34, 3, 1, '1', '.', '2', '3'}; }
Bytes pseudoCanExtension() { return {0, 0, 1, 0, 1, 0, 0, 0, 9, 2, 'p', 'c'}; }

// Holds a function instead of a finished message, because GoogleTest copies its parameters and a
// unique_ptr cannot be copied. The test thus builds a new message when it runs.
struct WriterCase {
  const char* name;
  std::function<std::unique_ptr<MessageBase>()> make;
};

class EthernetGroupWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(EthernetGroupWriter, WritesExactlyItsRecordOrNothing) {
  const std::unique_ptr<MessageBase> message = GetParam().make();
  msgtest::expectWritesRecordOrNothing(*message);
}

// For the five-byte frame, the three Ethernet records differ in what stands before it: RAW takes
// 14 + 2 + 5 = 21 bytes, DLT adds a four-byte identifier for 25, and MII adds six bytes for 27.
// The extension arrays of the test-tool cases are locals of their lambdas and are gone by the time
// the message is written.
INSTANTIATE_TEST_SUITE_P(
    Classes, EthernetGroupWriter,
    ::testing::Values(
        WriterCase{"EthernetRaw",
                   [] {
                     return std::make_unique<EthernetTraceMessage_RX>(1, 0, ETHPROTO_RAW, frameBegin(), frameEnd());
                   }},
        WriterCase{"EthernetDlt",
                   [] {
                     return std::make_unique<EthernetTraceMessage_TX>(1, 0, ETHPROTO_DLT, "ECU", frameBegin(),
                                                                      frameEnd());
                   }},
        WriterCase{"EthernetMii",
                   [] {
                     return std::make_unique<EthernetTraceMessage_RX>(1, 0, ETHPROTO_MII, 7, frameBegin(), frameEnd());
                   }},
        WriterCase{"Mii",
                   [] { return std::make_unique<MIITraceMessage>(1, 2, 3, 0, 1, 4, 5, frameBegin(), frameEnd()); }},
        WriterCase{"TesttoolsPlain",
                   [] {
                     return std::make_unique<TesttoolsConfigMessage>(1, TTMSG_STREAMING_CONFIG, 1, 0, true, 3, "name",
                                                                     80);
                   }},
        WriterCase{"TesttoolsEthernet",
                   [] {
                     const Bytes ext = ethernetExtension();
                     return std::make_unique<TesttoolsEthernetConfigMessage>(1, TTMSG_CONFIG, 0, true, 3, "eth", 0,
                                                                             ext.data(), ext.size(), 6);
                   }},
        WriterCase{"TesttoolsSerial",
                   [] {
                     const Bytes ext{2};
                     return std::make_unique<TesttoolsSerialConfigMessage>(1, TTMSG_CONFIG, 0, true, 3, "ser", 0,
                                                                           ext.data(), ext.size());
                   }},
        WriterCase{"TesttoolsPseudoCan",
                   [] {
                     const Bytes ext = pseudoCanExtension();
                     return std::make_unique<TesttoolsPseudoCANConfigMessage>(1, TTMSG_CONFIG, 12, 0, true, 3, "gpio",
                                                                              0, ext.data(), ext.size());
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EthernetGroupWriter, FramesBeyondTheLengthWordAreRefused) {
  // 12 + 2 + 6 + N: the largest MII-kind frame is 65515 bytes.
  const Bytes big(65516, 0x5A);
  // 12 + 2 + 6 + 65516 = 65536, one more than the 16-bit length word can hold.
  const EthernetTraceMessage_RX tooBig(1, 0, ETHPROTO_MII, 0, big.data(), big.data() + big.size());
  // Larger than any record here, so a refusal comes from the length word and not from lack of
  // room.
  Bytes buffer(70000, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(tooBig.writeToByteArray(cursor, buffer.size(), false), 0u);
  // A refused write must leave the cursor alone. The next write relies on that to start at the
  // beginning of the buffer.
  EXPECT_EQ(cursor, buffer.data());
  const EthernetTraceMessage_RX largest(1, 0, ETHPROTO_MII, 0, big.data(), big.data() + big.size() - 1);
  // The result is the value of the length word, which leaves out the two bytes of the word itself.
  EXPECT_EQ(largest.writeToByteArray(cursor, buffer.size(), false), 65535u);
  // The count follows 14 header bytes, channel, kind, three reserved bytes and the status: 14 + 2
  // + 3 + 1 = 20.
  EXPECT_EQ(buffer[20], 0xFF);  // frame count 65515 = 0xFFEB
  EXPECT_EQ(buffer[21], 0xEB);

  // This record type has a longer fixed part: 65512 frame bytes are already too many here, though
  // the Ethernet record above takes 65515.
  const MIITraceMessage miiTooBig(1, 0, 0, 0, 0, 0, 0, big.data(), big.data() + 65512);
  // The successful write may have moved the cursor, so it is set back to leave the full 70000
  // bytes.
  cursor = buffer.data();
  EXPECT_EQ(miiTooBig.writeToByteArray(cursor, buffer.size(), false), 0u);
}

}  // namespace

}  // namespace EthernetGroupWriterTest
