// Every writer of the marker, analog, ECU log, TTY, PHY status and PDU messages writes exactly
// getLength() + 2 bytes (+ 2 with the sync word) and writes nothing into a buffer one byte
// short.

#include <gtest/gtest.h>

#include "WriterCapacityCheck.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/core/QDException.h"
#include "messages/inputs/TTYTraceMessage.h"

namespace GroupWriterCapacityTest {

namespace {

// The EcuLog and Tty cases point into this string, so it must stay unchanged while the tests run.
// It holds 10 bytes, the line feed included.
const std::string kText = "some text\n";
// The cases add kText.size() to this pointer for the end of the range, so the terminating zero is
// not part of the message text.
const uint8_t* textBegin() { return reinterpret_cast<const uint8_t*>(kText.data()); }

// The make function runs inside the test, not at registration, so a message that cannot be built
// fails its own case only.
struct WriterCase {
  const char* name;
  std::function<std::unique_ptr<MessageBase>()> make;
};

class GroupWriter : public ::testing::TestWithParam<WriterCase> {};

// The message stays alive in this scope for the whole check, and the shared helper sees nothing
// but the MessageBase interface.
TEST_P(GroupWriter, WritesExactlyItsRecordOrNothing) {
  const std::unique_ptr<MessageBase> message = GetParam().make();
  msgtest::expectWritesRecordOrNothing(*message);
}

// Each case is listed with a short name that becomes the test name's suffix, so a failure points
// at the message class. Two cases with one name would be rejected by the test framework.
INSTANTIATE_TEST_SUITE_P(
    Classes, GroupWriter,
    ::testing::Values(
        WriterCase{"Marker", [] { return std::make_unique<MarkerMessage>(3, 4, 5); }},
        WriterCase{"Analog",
                   [] {
                     // Two ports are added so that the record holds a repeated part. They differ
                     // in direction and unit, and the first has negative values, so signed fields
                     // are written as well.
                     auto m = std::make_unique<AnalogTraceMessage>(5);
                     m->addPort({1, 0, AnalogTraceMessage::PORT_DIR_IN, -7, -3, AnalogTraceMessage::UNIT_VOLT});
                     m->addPort({2, 8, AnalogTraceMessage::PORT_DIR_OUT, 9, 0, AnalogTraceMessage::UNIT_NONE});
                     return m;
                   }},
        WriterCase{"EcuLog",
                   [] { return std::make_unique<EcuLogMessage>(5, 1, 2, 3, textBegin(), textBegin() + kText.size()); }},
        WriterCase{"Tty",
                   [] { return std::make_unique<TTYTraceMessage>(5, 1, 2, textBegin(), textBegin() + kText.size()); }},
        WriterCase{"PhyStatus",
                   [] {
                     // The vector type is spelled out because make_unique cannot deduce a type
                     // from a bare braced list. Two register entries are given, one with the top
                     // bit of a 16-bit value set.
                     return std::make_unique<PhyStatusMessage>(
                         6, 1, 1, std::vector<PhyStatusMessage::RegisterValue>{{23, 0x8000}, {1, 4}}, 5);
                   }},
        WriterCase{"PhyStatusExt",
                   [] {
                     return std::make_unique<PhyStatusExtMessage>(
                         6, 1, 1, std::vector<PhyStatusExtMessage::Entry>{{1, 2, 3, 4}}, 5);
                   }},
        WriterCase{
            "Pdu",
            [] {
              return std::make_unique<PduDataMessage>(5, PHT_SHORT, kPduBusCan, 0, std::vector<uint8_t>{0, 0, 1, 1, 9});
            }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace GroupWriterCapacityTest
