// Every writer of the FlexRay, LIN, CCP command and GPIO messages writes exactly getLength() + 2
// bytes (+ 2 with the sync word), as serialize does, and writes nothing into a buffer one byte
// short.

#include <gtest/gtest.h>

#include "WriterCapacityCheck.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/core/QDException.h"

namespace FlexRayLinCcpGpioWriterTest {

namespace {

// The cases pass pointers into these two arrays. At namespace scope the arrays outlive every
// message, and the lambdas can name them without capturing anything.
const uint8_t kBytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const uint16_t kWords[] = {0x0102, 0x0304, 0x0506};

// Holds a factory instead of a finished message, because the parameter has to be copyable and a
// unique_ptr is not. Each run of the test therefore builds its own message.
struct WriterCase {
  const char* name;
  std::function<std::unique_ptr<MessageBase>()> make;
};

class FlexRayGroupWriter : public ::testing::TestWithParam<WriterCase> {};

// The message is handled through MessageBase from here on, so one body serves all the classes and
// a new class only needs another WriterCase.
TEST_P(FlexRayGroupWriter, WritesExactlyItsRecordOrNothing) {
  const std::unique_ptr<MessageBase> message = GetParam().make();
  msgtest::expectWritesRecordOrNothing(*message);
}

// The last lambda turns the name field into the end of the test name, as in
// Classes/FlexRayGroupWriter.WritesExactlyItsRecordOrNothing/LinFrame. Names must be unique and
// may hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Classes, FlexRayGroupWriter,
    ::testing::Values(
        WriterCase{"LinFrame",
                   [] { return std::make_unique<LINTraceMessage>(1, 2, 0, 52, 3000, 700, 60, 1400, 7, kBytes, 9); }},
        WriterCase{"LinWakeUp", [] { return std::make_unique<LINTraceMessage>(1, 2, 1, 52, 250); }},
        WriterCase{"FlexRayFrame",
                   [] {
                     return std::make_unique<FlexRayExtTraceMessage>(1, qdpFlexRayHeader_t(16, 1, 2),
                                                                     FlexRayFrame(1, 2, 3, 4, 5, kWords, kBytes));
                   }},
        WriterCase{"FlexRayInvalidData",
                   [] {
                     // Builds from a byte vector instead of a FlexRayFrame, so the other
                     // constructor is covered too. The range kBytes to kBytes + 5 gives the bytes
                     // 1 to 5.
                     return std::make_unique<FlexRayExtTraceMessage>(1, qdpFlexRayHeader_t(18, 1, 2),
                                                                     std::vector<uint8_t>(kBytes, kBytes + 5));
                   }},
        WriterCase{"CcpCommand",
                   [] {
                     return std::make_unique<CCP_CRO_Message>(1, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 8, 0x7E0,
                                                              kBytes, 0);
                   }},
        WriterCase{"CcpErrorFrame",
                   [] {
                     // The data pointer is null here, so this record has to be written without any
                     // payload to copy from.
                     return std::make_unique<CCP_CRO_Message>(1, 1, CAN_FRAME_ERROR, 3, CAN_FORMAT_STANDARD, 0, 0,
                                                              nullptr, 0);
                   }},
        WriterCase{"Gpio",
                   [] {
                     // Ports are added after construction, which is why this case needs a local
                     // variable. Two entries with opposite directions make the record depend on
                     // more than a single port.
                     auto gpio = std::make_unique<GpioTraceMessage>(1);
                     gpio->addPort(GpioPortEntry{1, AnalogTraceMessage::PORT_DIR_IN, 2, 3});
                     gpio->addPort(GpioPortEntry{4, AnalogTraceMessage::PORT_DIR_OUT, 5, 6});
                     return gpio;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace FlexRayLinCcpGpioWriterTest
