// A trace with a line of every LIN, FlexRay, Ethernet, MII, PHY status and MOST25 kind between
// CAN frames, read by python-can's ASC reader: the lines it does not know must not pass for CAN
// frames nor stop it, so it gives exactly the CAN frames written.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AscLinesTestSupport.h"
#include "formats/text/MostTestMessages.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "support/TempDir.h"

namespace CANoeLinesReaderTest {

using asclines::Bytes;
using asclines::kBegin;

// Builds a batch of non-CAN records around a given time and writes it after each of three CAN
// frames, then lets a Python script read the trace back. The records are made directly as message
// objects and go through the same writer as the CAN frames, in rising time order. What the script
// prints must equal the list of expected CAN lines built alongside the writing. The writer has to
// be closed before the trace is read.
std::vector<std::unique_ptr<MessageBase>> otherKinds(uint64_t t) {
  std::vector<std::unique_ptr<MessageBase>> records;
  const uint8_t linBytes[] = {0x01, 0x02, 0x03, 0xF9};
  records.push_back(std::make_unique<LINTraceMessage>(t, 0, 0, 52, 3000, 700, 60, 1400, 0x50, linBytes, 4));
  // A count of 3 makes 03 the checksum of 01 02. Their sum 3 inverted is FC, so this record gives
  // the CSErr line.
  records.push_back(std::make_unique<LINTraceMessage>(t, 1, 0, 52, 3000, 700, 60, 1400, 0x50, linBytes, 3));
  records.push_back(std::make_unique<LINTraceMessage>(t, 1, 0x10, 52, 3000, 700, 60, 1400, 0x50, linBytes, 4));
  records.push_back(std::make_unique<LINTraceMessage>(t, 1, 0, 52, 3000, 700, 60, 1400, 0x50, nullptr, 0));
  records.push_back(std::make_unique<LINTraceMessage>(t, 1, 0x01, 52, 2500));
  const uint16_t words[] = {0x0102, 0x0304};
  const FlexRayFrame frame(0, 5, 2, 0x641, 7, words, nullptr);
  records.push_back(std::make_unique<FlexRayExtTraceMessage>(t, qdpFlexRayHeader_t(16, 0, 0), frame));
  // This symbol is held back until a later record shows whether it belongs to a pattern. The next
  // one follows 11 µs later, and the symbol of kind 0 after it releases that one too.
  records.push_back(std::make_unique<FlexRayExtTraceMessage>(t + 1, qdpFlexRayHeader_t(4, 0, 0), FlexRayFrame()));
  records.push_back(std::make_unique<FlexRayExtTraceMessage>(t + 12, qdpFlexRayHeader_t(4, 0, 0), FlexRayFrame()));
  records.push_back(std::make_unique<FlexRayExtTraceMessage>(t + 100, qdpFlexRayHeader_t(0, 3, 0), FlexRayFrame()));
  const Bytes ethernet = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00, 0x45, 0x00};
  records.push_back(std::make_unique<EthernetTraceMessage_RX>(t + 100, 0, ETHPROTO_SPYMODE, ethernet.data(),
                                                              ethernet.data() + ethernet.size()));
  records.push_back(std::make_unique<MIITraceMessage>(t + 100, 0, 1, 0, 0, 0, 0, ethernet.data(), ethernet.data() + 10));
  records.push_back(std::make_unique<MIITraceMessage>(t + 100, 0, 1, 0, 1, 0, 0, ethernet.data(),
                                                      ethernet.data() + ethernet.size()));
  // The shift binds tighter than the or, so register 23 holds 0x80A0.
  records.push_back(std::make_unique<PhyStatusMessage>(
      6, 2, 1, std::vector<PhyStatusMessage::RegisterValue>{{23, 0x8000 | 5 << 5}}, t + 100));
  records.push_back(mosttest::most25Control(t + 100, 0x0101, 0x0100, 0, {0x01, 0x02}, 0x1234, 0x31));
  records.push_back(mosttest::most25Data(t + 100, 0x0102, 0xFFFF, {0xAA, 0xBB, 0xCC}));
  records.push_back(mosttest::most25Status(t + 100, true, true, 0, 0));
  return records;
}

TEST(CANoeLinesReader, PythonCanSkipsTheLinesOfOtherBusesAndReadsTheCanFramesBetweenThem) {
  testsupport::TempDir dir;
  const std::string path = dir.file("mixed.asc");
  auto writer = asclines::writerFromBegin();
  ASSERT_TRUE(writer->open(path));
  const uint8_t data[] = {0x11, 0x22};
  std::vector<std::string> expected;
  // Time, channel and identifier all change with i, so a lost, repeated or swapped frame shows up:
  // round 0 is 1 s, channel 0, identifier 100.
  for (uint64_t i = 0; i < 3; ++i) {
    const uint64_t t = kBegin + (i + 1) * 1000000;
    writer->write(CANExtTraceMessage(t, static_cast<uint8_t>(i), 0, 0, 0, 2, static_cast<uint32_t>(0x100 + i), data));
    char line[64];
    std::snprintf(line, sizeof line, "msg %u.000000 %u %X 0 0 0 0 0 1 2 1122", static_cast<unsigned>(i + 1),
                  static_cast<unsigned>(i), static_cast<unsigned>(0x100 + i));
    expected.push_back(line);
    // The batch starts 1 ms after its CAN frame and ends 100 µs later, well before the next frame
    // a second on.
    for (const auto& record : otherKinds(t + 1000)) writer->write(*record);
  }
  ASSERT_TRUE(writer->close());
  // The tags are looked for in the file because the reader's output cannot show a missing kind:
  // with those lines absent it would still give the right CAN frames.
  const std::string content = testsupport::readFile(path);
  // Every kind above gave its lines.
  for (const char* tag : {" Li ", " L2 ", "CSErr", "RcvError", "TransmErr", "WakeupFrame", "Fr RMSG", "Fr SE",
                          " Rx  10:", "RxEr", "BUSSTATISTIC", " STAT ", "M1 Rx", "M1 Pkt:", "M1 LL:"})
    EXPECT_NE(content.find(tag), std::string::npos) << tag;

  std::string output;
  const int status =
      testsupport::runPython(dir, std::string("'") + KRNX_ASCREAD_SCRIPT + "' '" + path + "'", &output);
  std::vector<std::string> read;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) read.push_back(line);
  EXPECT_EQ(status, 0) << output;
  // Comparing the whole lists catches a foreign line taken for a CAN frame as well as a reader
  // that stopped early.
  EXPECT_EQ(read, expected);
}

}  // namespace CANoeLinesReaderTest
