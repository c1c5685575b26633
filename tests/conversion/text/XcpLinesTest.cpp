/*
 * Checks the text lines of XCP packets, from the head with transport, direction and ECU to the
 * decoded parameters. Most packets start as a Packet, are laid out as record bytes by xcpPayload
 * and pass through the record decoder, so a wrong byte layout shows up here as well as a wrong
 * line. The table tests compare one line per message. The last test feeds streams to one
 * formatter, because the byte order of multi-byte parameters is state learnt from earlier packets
 * of the same ECU.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/text/MessageTextFormatter.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/MessageIds.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace xcplines_test {
namespace {

using msgtest::Bytes;
using msgtest::append16;
using msgtest::append32;

// Transport codes as they stand in the first payload byte. The value 3 between them is FlexRay,
// which the head test uses directly.
constexpr uint8_t kEthernet = 1;
constexpr uint8_t kCan = 2;
constexpr uint8_t kCanFd = 4;
// Direction codes. The values 0 and 3, used in the tests, are neither of these and print as
// UNKNOWN.
constexpr uint8_t kRx = 1;
constexpr uint8_t kTx = 2;
// Identification types: absolute ODT numbers, relative with a byte DAQ number, command packet.
constexpr uint8_t kAbsoluteOdt = 0;
// With relative numbers the PID itself is the ODT number; with absolute ones the first PID is
// subtracted from it.
constexpr uint8_t kRelativeOdt = 1;
constexpr uint8_t kPacketCode = 5;

// The parts of one recorded XCP packet; CAN on channel 0 with identifier 0x7F0 unless told.
struct Packet {
  // The defaults describe a command to the first ECU, so a test sets just the members its case is
  // about.
  uint8_t transport = kCan;
  uint8_t direction = kTx;
  // Counted from zero, while the line counts from one: 0 prints as ECU[1] and 255 as ECU[256], so
  // the printed number doesn't fit in a byte.
  uint8_t ecu = 0;
  uint8_t pid = 0;
  Bytes data{};
  uint8_t idType = kPacketCode;
  uint8_t firstPid = 0;
  uint16_t daq = 0;
  // Independent of the bytes below: a type other than 0 with no bytes is a valid test case and
  // prints as [TIME=Empty].
  uint8_t timestampType = 0;
  Bytes timestamp{};
  Bytes tail{};
};

// Writes the fields in the order the decoder reads them, so they can't be rearranged. The counts
// come from the vectors themselves. Time stamp and tail have one-byte counts and the data a
// two-byte count; beyond 255 or 65535 bytes the cast would drop high bits and the count would no
// longer match what follows.
Bytes xcpPayload(const Packet& p) {
  Bytes b{p.transport, p.direction, p.ecu};
  if (p.transport == kEthernet) {
    // The leading 4 is the number of header bytes that follow. LEN stays 8 whatever the data size,
    // and the four bytes come back unchanged in the line as HEADER[08 00 2a 00].
    b.insert(b.end(), {0x04, 0x08, 0x00, 0x2A, 0x00});  // LEN 8, CTR 42, little-endian
  } else {
    // A header length of 0, so the lines of CAN packets have no HEADER part.
    b.push_back(0x00);
  }
  b.insert(b.end(), {p.idType, p.pid, p.firstPid});
  append16(b, p.daq);
  b.insert(b.end(), {p.timestampType, static_cast<uint8_t>(p.timestamp.size())});
  b.insert(b.end(), p.timestamp.begin(), p.timestamp.end());
  append16(b, static_cast<uint16_t>(p.data.size()));
  b.insert(b.end(), p.data.begin(), p.data.end());
  b.push_back(static_cast<uint8_t>(p.tail.size()));
  b.insert(b.end(), p.tail.begin(), p.tail.end());
  if (p.transport == kEthernet) {
    // The loop variable is a std::string made from each literal, so size() gives the count of
    // characters without the closing NUL. That count goes in front of each text.
    for (const std::string text : {"192.168.1.20", "192.168.1.10", "255.255.255.0"}) {
      b.push_back(static_cast<uint8_t>(text.size()));
      b.insert(b.end(), text.begin(), text.end());
    }
    append16(b, 5555);
    b.push_back(0x00);
  } else {
    // The fields that close the record differ by transport. None of them, the identifier included,
    // appears in the expected lines.
    append32(b, 0x7F0);
    b.insert(b.end(), {0x00, 0x00});
  }
  return b;
}

// All packets made here carry the same time stamp, which is why the expected lines can share one
// time prefix.
std::shared_ptr<MessageBase> xcp(const Packet& packet) {
  return linecases::decode(msgtest::buildRecord(MSGID_XCP, linecases::kStamp, xcpPayload(packet)));
}

// The data starts after the PID, so parameter offsets are one lower than in a packet counted from
// its PID. For SET_MTA, data bytes 3 to 6 hold the address.
Packet command(uint8_t pid, Bytes data = {}, uint8_t ecu = 0) {
  Packet p;
  p.pid = pid;
  p.data = std::move(data);
  p.ecu = ecu;
  return p;
}

// Only the direction differs from a command, yet it changes what a PID means: 0xFF is CONNECT when
// sent and a positive response when received, 0xFD is GET_STATUS or an event.
Packet answer(uint8_t pid, Bytes data = {}, uint8_t ecu = 0) {
  Packet p = command(pid, std::move(data), ecu);
  p.direction = kRx;
  return p;
}

// The decimals come last with a default, so a row leaves them out unless it tests six.
struct XcpCase {
  const char* name;
  std::shared_ptr<MessageBase> message;
  std::string expected;
  uint8_t decimals = 4;
};

// A message of the wrong type ends the table at that row, since its line would mean nothing. A
// line that differs is reported under the row's name and the remaining rows still run.
void expectXcpLines(const std::vector<XcpCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.message->getMessageId(), MSGID_XCP);
    EXPECT_EQ(linecases::lineOf(*c.message, c.decimals), c.expected);
  }
}

// This prefix already includes the packet type, as the commands that use it all print [CMD]. The
// one for answers stops before the type, which may be RES, ERR, EVT, SRV or DAQ.
const std::string canTx = linecases::kTime4 + "  XCP on CAN Tx | ECU[1], [CMD]";
const std::string canRx = linecases::kTime4 + "  XCP on CAN Rx | ECU[1], ";

// Without a known direction a PID can't be told apart as command or answer. Directions 0 and 3
// therefore print [UNKNOWN] and list the PID as a number, where the same 0xFF received reads
// [RES][OK].
TEST(XcpLinesTest, HeadNamesTransportDirectionEcuAndPacketType) {
  Packet canFd = command(0xFD);
  canFd.transport = kCanFd;
  Packet ethernet = answer(0xFF, {}, 1);
  ethernet.transport = kEthernet;
  Packet noDirection = command(0xFF);
  noDirection.direction = 0;
  Packet otherDirection = command(0xFF);
  otherDirection.direction = 3;

  // The record decoder refuses FlexRay and unknown transports: such packets are made in memory.
  auto flexRay = std::make_shared<XCP_Message>(linecases::kStamp, 3, kTx, 0);
  // The identification field is filled by hand here, as no payload is decoded for this packet.
  flexRay->getPacket().getIdentificationField().pid = 0xFD;
  // The arguments are time, transport, direction and ECU: 7 has no transport name, and ECU 9
  // prints as ECU[10].
  auto otherTransport = std::make_shared<XCP_Message>(linecases::kStamp, 7, kRx, 9);
  otherTransport->getPacket().getIdentificationField().pid = 0xFF;

  expectXcpLines({
      {"CAN FD command to the first ECU", xcp(canFd), linecases::kTime4 + "  XCP on CAN FD Tx | ECU[1], [CMD][GET_STATUS]"},
      {"Ethernet answer of the second ECU", xcp(ethernet), linecases::kTime4 + "  XCP on ETH Rx | ECU[2], [RES][OK]"},
      {"CAN command", xcp(command(0xFD)), canTx + "[GET_STATUS]"},
      {"last ECU", xcp(command(0xFD, {}, 255)), linecases::kTime4 + "  XCP on CAN Tx | ECU[256], [CMD][GET_STATUS]"},
      {"six decimals", xcp(command(0xFD)), linecases::kTime6 + "  XCP on CAN Tx | ECU[1], [CMD][GET_STATUS]", 6},
      {"FlexRay", flexRay, linecases::kTime4 + "  XCP on FLEXRAY Tx | ECU[1], [CMD][GET_STATUS]"},
      {"transport outside the table", otherTransport,
       linecases::kTime4 + "  XCP on UNKNOWN Rx | ECU[10], [RES][OK]"},
      {"no direction", xcp(noDirection),
       linecases::kTime4 + "  XCP on CAN UNKNOWN | ECU[1], [UNKNOWN]; PACKET[PID=0xFF]"},
      {"direction outside the table", xcp(otherDirection),
       linecases::kTime4 + "  XCP on CAN UNKNOWN | ECU[1], [UNKNOWN]; PACKET[PID=0xFF]"},
  });
}

// No CONNECT comes before these commands, so multi-byte parameters are read most significant byte
// first: 01 00 is DAQ 256. Numbers are padded with blanks to a width that depends on the field,
// five for a DAQ number but three or two for an ODT number. An address extension is printed when
// it isn't 0.
TEST(XcpLinesTest, CommandsWithNamedParameters) {
  // The first data byte holds four flags within the mask 0x33, each choosing one of two wordings.
  // 0xCC is the complement of that mask and must read like 0x00.
  const std::string listMode = "[SET_DAQ_LIST_MODE][Mode=";
  expectXcpLines({
      {"allocate ODT entries", xcp(command(0xD3, {0x00, 0x00, 0x02, 0x03, 0x04})),
       canTx + "[ALLOC_ODT_ENTRY] [DAQ=    2, ODT=  3, ODT-Entry-Count=  4]"},
      {"allocate ODTs", xcp(command(0xD4, {0x00, 0x01, 0x00, 0x05})),
       canTx + "[ALLOC_ODT][DAQ=  256, ODT-Count=  5]"},
      {"allocate DAQ lists", xcp(command(0xD5, {0x00, 0x00, 0x03})), canTx + "[ALLOC_DAQ][DAQ-Count=    3]"},
      {"event channel info", xcp(command(0xD7, {0x00, 0x00, 0x07})), canTx + "[GET_DAQ_EVENT_INFO][DAQ=    7]"},
      {"DAQ list info", xcp(command(0xD8, {0x00, 0xFF, 0xFF})), canTx + "[GET_DAQ_LIST_INFO][DAQ=65535]"},
      {"clear DAQ list", xcp(command(0xE3, {0x00, 0x00, 0x0C})), canTx + "[CLEAR_DAQ_LIST][DAQ=   12]"},
      {"stop all lists", xcp(command(0xDD, {0x00})), canTx + "[START_STOP_SYNCH][STOP all]"},
      {"start selected lists", xcp(command(0xDD, {0x01})), canTx + "[START_STOP_SYNCH][START selected]"},
      {"stop selected lists", xcp(command(0xDD, {0x02})), canTx + "[START_STOP_SYNCH][STOP selected]"},
      {"synchronous mode outside the table leaves the bracket open", xcp(command(0xDD, {0x03})),
       canTx + "[START_STOP_SYNCH]["},
      {"stop a list", xcp(command(0xDE, {0x00, 0x00, 0x02})), canTx + "[START_STOP_DAQ_LIST][STOP DAQ=    2]"},
      {"start a list", xcp(command(0xDE, {0x01, 0x00, 0x02})), canTx + "[START_STOP_DAQ_LIST][START DAQ=    2]"},
      {"select a list", xcp(command(0xDE, {0x02, 0x00, 0x02})), canTx + "[START_STOP_DAQ_LIST][SELECT DAQ=    2]"},
      {"list mode outside the table", xcp(command(0xDE, {0x05, 0x00, 0x02})),
       canTx + "[START_STOP_DAQ_LIST][ DAQ=    2]"},
      {"list mode, all bits clear", xcp(command(0xE0, {0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x00})),
       canTx + listMode +
           "disable alternating display mode/DAQ(Slave -> Master)/disable timestamp/DTO with Identification Field "
           ", DAQ=    1, EventChannel=    2, Prescaler= 1, Priority= 0]"},
      {"list mode, all bits set", xcp(command(0xE0, {0x33, 0x00, 0x01, 0x01, 0x00, 0x0A, 0xFF})),
       canTx + listMode +
           "enable alternating display mode/STIM(Master -> Slave)/enable timestamp/DTO without Identification Field "
           ", DAQ=    1, EventChannel=  256, Prescaler=10, Priority=255]"},
      {"list mode, bits outside the four ignored", xcp(command(0xE0, {0xCC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})),
       canTx + listMode +
           "disable alternating display mode/DAQ(Slave -> Master)/disable timestamp/DTO with Identification Field "
           ", DAQ=    0, EventChannel=    0, Prescaler= 0, Priority= 0]"},
      {"write DAQ entry", xcp(command(0xE1, {0xFF, 0x04, 0x00, 0x00, 0x00, 0x40, 0x00})),
       canTx + "[WRITE_DAQ][Signal: Length= 4, Address=0x00004000]"},
      {"write DAQ entry with extension", xcp(command(0xE1, {0xFF, 0x02, 0x01, 0xDE, 0xAD, 0xBE, 0xEF})),
       canTx + "[WRITE_DAQ][Signal: Length= 2, Address=0xDEADBEEF, Ext=0x01]"},
      {"DAQ pointer", xcp(command(0xE2, {0x00, 0x00, 0x01, 0x02, 0x03})),
       canTx + "[SET_DAQ_PTR][DAQ=    1, ODT= 2, ODT-Entry= 3]"},
      {"short upload", xcp(command(0xF4, {0x04, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78})),
       canTx + "[SHORT_UPLOAD][Signal: Length= 4, Address=0x12345678]"},
      {"short upload with extension", xcp(command(0xF4, {0x04, 0x00, 0xAB, 0x12, 0x34, 0x56, 0x78})),
       canTx + "[SHORT_UPLOAD][Signal: Length= 4, Address=0x12345678, Ext=0xAB]"},
      {"upload", xcp(command(0xF5, {0x10})), canTx + "[UPLOAD][Length=16]"},
      {"memory transfer address", xcp(command(0xF6, {0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78})),
       canTx + "[SET_MTA][Address=0x12345678]"},
      {"memory transfer address with extension", xcp(command(0xF6, {0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01})),
       canTx + "[SET_MTA][Address=0x00000001, Ext=0xFF]"},
      {"connect in normal mode", xcp(command(0xFF, {0x00})), canTx + "[CONNECT][Normal mode]"},
      {"connect in a user-defined mode", xcp(command(0xFF, {0x01})), canTx + "[CONNECT][User defined]"},
  });
}

// A command whose data is too short for its parameters falls back to listing the bytes in
// lower-case hex, so nothing is read past the end. SET_MTA needs seven data bytes; with three it
// prints [00 00 01]. Commands without a parameter layout print the same way, and with no data at
// all the second bracket is left out.
TEST(XcpLinesTest, OtherCommandsAndShortCommandsListTheirBytes) {
  expectXcpLines({
      {"clock without parameters", xcp(command(0xDC)), canTx + "[GET_DAQ_CLOCK]"},
      {"clock with parameters", xcp(command(0xDC, {0x01, 0x02})), canTx + "[GET_DAQ_CLOCK][01 02]"},
      {"unlock", xcp(command(0xF7, {0x04, 0xA1, 0xB2, 0xC3, 0xD4})), canTx + "[UNLOCK][04 a1 b2 c3 d4]"},
      {"code below the table", xcp(command(0xC0, {0x00})), canTx + "[INVALID_COMMAND_CODE][00]"},
      {"oldest code of the table", xcp(command(0xC7, {0x02})), canTx + "[WRITE_DAQ_MULTIPLE][02]"},
      {"connect without its mode", xcp(command(0xFF)), canTx + "[CONNECT]"},
      {"memory transfer address without the address", xcp(command(0xF6, {0x00, 0x00, 0x01})),
       canTx + "[SET_MTA][00 00 01]"},
      {"list mode without the priority", xcp(command(0xE0, {0x00, 0x00, 0x01, 0x00, 0x02, 0x01})),
       canTx + "[SET_DAQ_LIST_MODE][00 00 01 00 02 01]"},
      {"allocate ODT entries without the count", xcp(command(0xD3, {0x00, 0x00, 0x02, 0x03})),
       canTx + "[ALLOC_ODT_ENTRY][00 00 02 03]"},
      {"DAQ list info without the list", xcp(command(0xD8, {0x00, 0x01})), canTx + "[GET_DAQ_LIST_INFO][00 01]"},
      {"synchronous start and stop without its mode", xcp(command(0xDD)), canTx + "[START_STOP_SYNCH]"},
  });
}

// The first data byte is the error, event or service code, and a missing code must be handled as
// well as an unknown one. For errors the two read differently, ERR_NOT_SET and INVALID_ERROR_CODE,
// each in all three brackets. The session id needs two bytes after the event code: 12 34 is 0x1234
// = 4660, while 12 alone prints no id. In service texts the bytes 0A, 00 and E4 become one dot
// each.
TEST(XcpLinesTest, AnswersErrorsEventsAndServiceRequests) {
  expectXcpLines({
      {"positive response without data", xcp(answer(0xFF)), canRx + "[RES][OK]"},
      {"positive response with data", xcp(answer(0xFF, {0x01, 0x02})), canRx + "[RES][OK] [01 02]"},
      {"synchronisation error", xcp(answer(0xFE, {0x00})),
       canRx + "[ERR][CMD_SYNCH] [S0] [Command processor synchronization]"},
      {"unknown command", xcp(answer(0xFE, {0x20})),
       canRx + "[ERR][CMD_UNKNOWN] [S2] [Unknown command or not implemented optional command]"},
      {"write protected", xcp(answer(0xFE, {0x23})),
       canRx + "[ERR][WRITE_PROTECTED] [S2] [he memory location is write protected]"},
      {"verify", xcp(answer(0xFE, {0x32, 0x00})),
       canRx + "[ERR][VERIFY] [S3] [The slave internal program verify routine detects an error]"},
      {"error code outside the table", xcp(answer(0xFE, {0x2B})),
       canRx + "[ERR][INVALID_ERROR_CODE] [INVALID_ERROR_CODE] [INVALID_ERROR_CODE]"},
      {"error without code", xcp(answer(0xFE)), canRx + "[ERR][ERR_NOT_SET] [ERR_NOT_SET] [ERR_NOT_SET]"},
      {"resume event with its session", xcp(answer(0xFD, {0x00, 0x12, 0x34})),
       canRx + "[EVT][EV-S0_RESUME_MODE] [Session Configuration Id=4660]"},
      {"resume event without its session", xcp(answer(0xFD, {0x00, 0x12})), canRx + "[EVT][EV-S0_RESUME_MODE]"},
      {"overload event", xcp(answer(0xFD, {0x06})), canRx + "[EVT][EV-S1_DAQ_OVERLOAD]"},
      {"transport event", xcp(answer(0xFD, {0xFF, 0x01})), canRx + "[EVT][EV-Sx_TRANSPORT]"},
      {"event code outside the table", xcp(answer(0xFD, {0x04})), canRx + "[EVT][invalid event code]"},
      {"event without code", xcp(answer(0xFD)), canRx + "[EVT][invalid event code]"},
      {"reset request", xcp(answer(0xFC, {0x00})), canRx + "[SRV][SERV_RESET]"},
      {"text request", xcp(answer(0xFC, {0x01, 'E', 'C', 'U', ' ', 'o', 'k', 0x0A, 0x00, 0xE4})),
       canRx + "[SRV][SERV_TEXT] [ECU ok...]"},
      {"text request without text", xcp(answer(0xFC, {0x01})), canRx + "[SRV][SERV_TEXT] []"},
      {"service code outside the table", xcp(answer(0xFC, {0x02, 'x'})), canRx + "[SRV][invalid service request code]"},
      {"service request without code", xcp(answer(0xFC)), canRx + "[SRV][invalid service request code]"},
  });
}

// Covers packets that carry measured or stimulated data instead of a command or response code.
// When sent, a PID up to 0xBF is stimulation; 0xC0, tested above, already counts as a command.
TEST(XcpLinesTest, DaqStimulationAndUndecodedPackets) {
  // The ODT number is the PID less the first PID: 0x12 - 0x10 = 2.
  Packet absolute = answer(0x12, {0xAA, 0xBB});
  absolute.idType = kAbsoluteOdt;
  absolute.firstPid = 0x10;
  absolute.daq = 3;
  Packet relative = answer(0x02);
  relative.idType = kRelativeOdt;
  relative.daq = 300;
  relative.timestampType = 2;
  relative.timestamp = {0x01, 0x02};
  Packet timeWithoutBytes = answer(0x00, {0x01});
  timeWithoutBytes.idType = kRelativeOdt;
  timeWithoutBytes.timestampType = 4;
  // Here the subtraction gives 0x0F - 0x10 = -1. The line shows the negative number, so the
  // difference has to be signed and must not wrap to 255.
  Packet belowFirst = answer(0x0F);
  belowFirst.idType = kAbsoluteOdt;
  belowFirst.firstPid = 0x10;

  Packet stimulation = command(0x05, {0x01, 0x02});
  stimulation.idType = kRelativeOdt;
  stimulation.daq = 2;
  stimulation.tail = {0x00, 0x00};
  // The highest PID that is still stimulation. Identification type 4 has no meaning in the table,
  // so the DAQ number is left out of the line.
  Packet bare = command(0xBF);
  bare.idType = 4;
  // Has nearly every optional part at once, to show their order: header, packet, time, data. With
  // the direction unknown, the DAQ number is printed without padding and the ODT number isn't
  // worked out.
  Packet spied = answer(0x12, {0x01});
  spied.transport = kEthernet;
  spied.direction = 0;
  spied.idType = kAbsoluteOdt;
  spied.firstPid = 0x10;
  spied.daq = 3;
  spied.timestampType = 2;
  spied.timestamp = {0xAA, 0xBB};
  Packet spiedWithoutData = spied;
  // The copy keeps first PID 0x10, yet the line no longer shows it: FIRST_PID belongs to the
  // absolute identification type, which is replaced by 3 below. Type and bytes of the time stamp
  // are cleared together, because a type alone already counts as a time stamp in the DAQ lines.
  spiedWithoutData.data.clear();
  spiedWithoutData.timestampType = 0;
  spiedWithoutData.timestamp.clear();
  spiedWithoutData.idType = 3;

  const std::string stm = linecases::kTime4 + "  XCP on CAN Tx | ECU[1], [STM]";
  const std::string eth = linecases::kTime4 + "  XCP on ETH UNKNOWN | ECU[1], [UNKNOWN]";
  expectXcpLines({
      {"absolute ODT numbers count from the first PID", xcp(absolute), canRx + "[DAQ][DAQ=    3, ODT=  2] [aa bb]"},
      {"relative ODT number with time stamp", xcp(relative), canRx + "[DAQ][DAQ=  300, ODT=  2] [TIME=01 02]"},
      {"time stamp size without bytes", xcp(timeWithoutBytes), canRx + "[DAQ][DAQ=    0, ODT=  0] [TIME=Empty] [01]"},
      {"PID below the first PID", xcp(belowFirst), canRx + "[DAQ][DAQ=    0, ODT= -1]"},
      {"stimulation with data and tail", xcp(stimulation),
       stm + "; PACKET[PID=0x05, DAQ=2]; Data Field[01 02]; TAIL[00 00]"},
      {"stimulation with an identification type outside the table", xcp(bare), stm + "; PACKET[PID=0xBF]"},
      {"unknown direction with header, time stamp and data", xcp(spied),
       eth + "; HEADER[08 00 2a 00]; PACKET[PID=0x12, FIRST_PID=0x10, DAQ=3]; Time[aa bb]; Data Field[01]"},
      {"unknown direction, header only", xcp(spiedWithoutData), eth + "; HEADER[08 00 2a 00]; PACKET[PID=0x12, DAQ=3]"},
  });
}

// One formatter renders a stream of packets; the last line shows which byte order the ECU's
// multi-byte parameters were read in.
struct StreamCase {
  // The order within the stream is part of the case, since each packet may change how the later
  // ones are read.
  const char* name;
  std::vector<std::shared_ptr<MessageBase>> stream;
  std::string lastLine;
};

// The order starts as most significant byte first. It changes only through a positive response
// that follows CONNECT with no other command of that ECU in between, and that is long enough to
// hold the communication mode. Bit 0 of that mode decides: clear means least significant first,
// set means most significant first.
TEST(XcpLinesTest, ByteOrderIsLearntFromTheAnswerToConnect) {
  const auto connect = xcp(command(0xFF, {0x00}));
  const auto connectEcu2 = xcp(command(0xFF, {0x00}, 1));
  // Answers to CONNECT: resource byte, then the communication mode with its byte-order bit.
  const auto leastFirst = xcp(answer(0xFF, {0x15, 0xC0, 0x08, 0x08, 0x00, 0x01, 0x01}));
  // Differs from the answer above in bit 0 of the second byte alone, 0xC1 against 0xC0.
  const auto mostFirst = xcp(answer(0xFF, {0x15, 0xC1, 0x08, 0x08, 0x00, 0x01, 0x01}));
  // Two data bytes are enough, as the mode is the second one. The ECU index 1 prints as ECU[2].
  const auto leastFirstEcu2 = xcp(answer(0xFF, {0x15, 0xC0}, 1));
  // Ends before the mode byte, so it must leave the order as it was.
  const auto singleByte = xcp(answer(0xFF, {0x15}));
  const auto getStatus = xcp(command(0xFD));
  // The address bytes 00 01 02 03 give a different number in each order, 0x00010203 or 0x03020100,
  // so the line shows which was used.
  const auto setMta = xcp(command(0xF6, {0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03}));
  // The pairs 00 01 and 00 02 read as 1 and 2 by default, and as 256 and 512 with the least
  // significant byte first.
  const auto listMode = xcp(command(0xE0, {0x10, 0x00, 0x01, 0x00, 0x02, 0x01, 0x00}));
  // The bytes 12 34 become 0x3412 = 13330 in the learnt order, instead of 4660.
  const auto resume = xcp(answer(0xFD, {0x00, 0x12, 0x34}));
  // A CCP command with the same address bytes. CCP lines use the order learnt over XCP for the
  // same ECU index, so both protocols share this state in the formatter.
  const std::shared_ptr<MessageBase> ccpSetMta = linecases::decode(msgtest::buildRecord(
      MSGID_CCP_CRO, linecases::kStamp,
      {0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0xF0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00}));
  // The third payload byte, the ECU index, is the only difference from the record above.
  const std::shared_ptr<MessageBase> ccpSetMtaEcu2 = linecases::decode(msgtest::buildRecord(
      MSGID_CCP_CRO, linecases::kStamp,
      {0x00, 0x08, 0x01, 0x00, 0x00, 0x06, 0xF0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00}));

  const std::string mtaMostFirst = canTx + "[SET_MTA][Address=0x00010203]";
  const std::string mtaLeastFirst = canTx + "[SET_MTA][Address=0x03020100]";
  const std::string ccp = linecases::kTime4 + "  CCP_CRO     | ECU[1] CMD[SET_MTA] [MTA=0, Address=0x";
  const std::string ccpEcu2 = linecases::kTime4 + "  CCP_CRO     | ECU[2] CMD[SET_MTA] [MTA=0, Address=0x";

  // Rows expecting the default order after an answer prove that the answer was ignored. The row
  // for most significant first therefore learns the opposite order beforehand; without that, it
  // would pass even if the second answer had no effect.
  const StreamCase cases[] = {
      {"no connect seen", {setMta}, mtaMostFirst},
      {"answer announcing least significant first", {connect, leastFirst, setMta}, mtaLeastFirst},
      {"answer announcing most significant first", {connect, leastFirst, connect, mostFirst, setMta}, mtaMostFirst},
      {"DAQ list and event channel in the learnt order", {connect, leastFirst, listMode},
       canTx + "[SET_DAQ_LIST_MODE][Mode=disable alternating display mode/DAQ(Slave -> Master)/enable timestamp/"
               "DTO with Identification Field , DAQ=  256, EventChannel=  512, Prescaler= 1, Priority= 0]"},
      {"session configuration in the learnt order", {connect, leastFirst, resume},
       canRx + "[EVT][EV-S0_RESUME_MODE] [Session Configuration Id=13330]"},
      {"answer without connect", {leastFirst, setMta}, mtaMostFirst},
      {"single-byte answer to connect", {connect, singleByte, setMta}, mtaMostFirst},
      {"another command between connect and answer", {connect, getStatus, leastFirst, setMta}, mtaMostFirst},
      {"a later answer before the next command still counts", {connect, leastFirst, mostFirst, setMta}, mtaMostFirst},
      {"the learnt order outlives later commands", {connect, leastFirst, getStatus, leastFirst, mostFirst, setMta},
       mtaLeastFirst},
      {"answer of another ECU", {connect, leastFirstEcu2, setMta}, mtaMostFirst},
      {"connect of another ECU", {connectEcu2, leastFirst, setMta}, mtaMostFirst},
      {"each ECU keeps its own order", {connectEcu2, leastFirstEcu2, setMta}, mtaMostFirst},
      {"CCP commands read the order learnt for their ECU", {connect, leastFirst, ccpSetMta}, ccp + "03020100]"},
      {"CCP commands of other ECUs keep their order", {connect, leastFirst, ccpSetMtaEcu2}, ccpEcu2 + "00010203]"},
      {"CCP commands of an ECU that answered on XCP", {connectEcu2, leastFirstEcu2, ccpSetMtaEcu2},
       ccpEcu2 + "03020100]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new formatter for each case, so that an order learnt in one can't reach the next.
    MessageTextFormatter formatter;
    std::string line;
    // Every message has to be formatted, because formatting is what teaches the formatter the
    // order. The earlier lines are overwritten and just the last is compared.
    for (const auto& message : c.stream) line = formatter.format(*message);
    EXPECT_EQ(line, c.lastLine);
  }
}

}  // namespace
}  // namespace xcplines_test
