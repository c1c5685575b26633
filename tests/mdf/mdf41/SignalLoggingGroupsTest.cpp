// Signal-logging groups of CAN messages, FlexRay frames and PDUs: where each database signal's
// channel lies in the record, its data type and conversion, the group's names, source and
// comment, which signals a group takes, and which messages become records. Files are read back
// by our independent Python reader.
#include "BusLoggingCanFile.h"

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include "busdb/CanDBMessage.h"
#include "busdb/CanDBSignal.h"
#include "busdb/CanPositionField.h"
#include "busdb/EthernetDBPdu.h"
#include "busdb/EthernetDBSignal.h"
#include "busdb/EthernetPduPositionField.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/FlexRayDBSignal.h"
#include "busdb/FlexRayPduPositionField.h"
#include "busdb/FlexRayPositionField.h"
#include "common/LogInstance.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingCAN_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingFlexRay_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingPDU_4_10.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace siglogtest {

using buslogtest::BusLogFile;
using buslogtest::fieldsOf;
using buslogtest::linesOf;

// Test input for one database signal. Positions and lengths are in bits, and a negative start
// means the signal gets no position at all. The defaults describe a plain unsigned Intel signal,
// so {"A", 0, 8} is enough for most cases. The tables fill this struct by position, so reordering
// its fields would silently change them.
struct SignalSpec {
  std::string name;
  int32_t start;
  uint8_t length;
  bool intel = true;
  int32_t valueType = DBSignal::kUnsigned;
  int32_t multiplexType = DBSignal::kPlain;
  uint32_t multiplexValue = 0;
};

// Builds the signal without a position, because each bus has its own position field class; the
// caller must attach one, and spec.start is not read here. Factor 1 and offset 0 make the physical
// value equal the raw one until a test changes them.
template <class Signal>
std::shared_ptr<Signal> makeSignal(const SignalSpec& spec) {
  auto signal = std::make_shared<Signal>();
  signal->setName(spec.name);
  signal->setBitLength(spec.length);
  signal->setByteOrder(spec.intel ? DBSignal::kLittleEndian : DBSignal::kBigEndian);
  signal->setValueType(spec.valueType);
  signal->setFactor(1.0);
  signal->setOffset(0.0);
  signal->setMultiplexType(spec.multiplexType);
  signal->setMultiplexValue(spec.multiplexValue);
  return signal;
}

// A CAN message of the given length whose signals sit at their start bits.
std::unique_ptr<CanDBMessage> canMessage(uint32_t id, uint8_t length, const std::vector<SignalSpec>& signals,
                                         const std::string& transmitter = "Gateway") {
  auto message = std::make_unique<CanDBMessage>();
  message->setId(id);
  message->setName("Msg");
  message->setLength(length);
  message->setTransmitter(transmitter);
  for (const SignalSpec& spec : signals) {
    auto signal = makeSignal<CanDBSignal>(spec);
    // A negative start skips the position field, but the signal still joins the message. That is
    // how the NoPosition case reaches the group.
    if (spec.start >= 0) {
      signal->addPositionField(createCanPositionField(spec.start, "Msg", transmitter, static_cast<int32_t>(id), 1));
    }
    message->addSignal(signal);
  }
  return message;
}

// By default a received standard frame whose length follows from the data. The tests also use it
// with empty data to open a group, where the channel and identifier are what later frames are
// compared with.
CANExtTraceMessage canFrame(uint64_t time, uint8_t channel, uint32_t id, const std::vector<uint8_t>& data,
                            int32_t format = CAN_FORMAT_STANDARD) {
  // An empty vector's data() may be null or not, so a frame without data passes nullptr
  // explicitly.
  return CANExtTraceMessage(time, channel, CAN_FRAME_RX, 0, format, static_cast<uint8_t>(data.size()), id,
                            data.empty() ? nullptr : data.data());
}

// Names in the group's channel order, which is also the order of the invalidation bits. The time
// channel is not among them; it is reached through getTimeChannel().
std::vector<std::string> channelNames(const MDFMsgDGBlockBase_4_10& group) {
  std::vector<std::string> names;
  for (const auto& channel : group.getChannels()) names.push_back(channel->getNameBlock()->getText());
  return names;
}

// The reader's channel line of the named signal, as fields.
std::map<std::string, std::string> channelLine(const std::vector<std::string>& lines, const std::string& name) {
  // The loop returns on its first pass, so the first match wins. The quotes around the name keep
  // Table from matching ScaledTable. Without a match the map is empty, and a caller's at() throws,
  // which fails the test instead of comparing nothing.
  for (const std::string& line : linesOf(lines, "cn name='" + name + "'")) return fieldsOf(line);
  return {};
}

// The reader's conversion line that follows the named signal's channel line.
std::map<std::string, std::string> conversionLine(const std::vector<std::string>& lines, const std::string& name) {
  // Each channel line sets this anew, so a conversion line counts only while the latest channel is
  // the wanted one. If that channel has no conversion, the next channel's is not taken for it and
  // the result is empty.
  bool found = false;
  for (const std::string& line : lines) {
    // The reader indents nested lines, so the comparison starts at the first character that is not
    // a space. Blank lines have to be skipped first: compare() with npos as its position would
    // throw.
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (line.compare(start, 3, "cn ") == 0) found = line.find("name='" + name + "'") != std::string::npos;
    if (found && line.compare(start, 3, "cc ") == 0) return fieldsOf(line.substr(start));
  }
  return {};
}

// The signal extension's lines "signal t=T | name=N | raw=R | phys=P" as "T N P".
std::vector<std::string> signalValues(const std::vector<std::string>& lines) {
  // The reader's order is kept, so comparing the result also checks the order of records and of
  // channels within a record. A line that lacks one of the three fields makes at() throw.
  std::vector<std::string> values;
  for (const std::string& line : linesOf(lines, "signal ")) {
    const std::map<std::string, std::string> fields = fieldsOf(line);
    values.push_back(fields.at("t") + " " + fields.at("name") + " " + fields.at("phys"));
  }
  return values;
}

// Offsets count from the start of the record, whose first 8 bytes are the time stamp, so payload
// byte 0 is byte offset 8. The bit offset is that of the signal's least significant bit.
TEST(SignalLoggingChannels, SignalBitsBecomeByteOffsetBitOffsetAndDataType) {
  struct Case {
    SignalSpec signal;
    uint32_t byteOffset;
    uint8_t bitOffset;
    uint8_t dataType;
  };
  // An Intel start bit is the lowest bit: 13 is byte 1, bit 5, giving byte offset 8 + 1 = 9 and
  // bit offset 5. A Motorola start bit is the highest one and the signal runs down and into the
  // next byte. MotorolaMidNibble covers bits 5 to 2, so its bit offset is 2; MotorolaSigned takes
  // 1 + 8 + 7 bits and ends at bit 1 of byte 2. In the data types, Motorola is the odd number
  // after its Intel counterpart: 0/1 unsigned, 2/3 signed, 4/5 float.
  const std::vector<Case> cases = {
      {{"IntelByte0", 0, 8}, 8, 0, 0},
      {{"IntelSigned", 13, 11, true, DBSignal::kSigned}, 9, 5, 2},
      {{"IntelFloat", 32, 32, true, DBSignal::kIeeeFloat}, 12, 0, 4},
      // Bits 7..0 of byte 0, then byte 1.
      {{"MotorolaWord", 7, 16, false}, 8, 0, 1},
      // Bits 3..0 of byte 0.
      {{"MotorolaNibble", 3, 4, false}, 8, 0, 1},
      {{"MotorolaMidNibble", 5, 4, false}, 8, 2, 1},
      // Byte 0, then the high nibble of byte 1: its lowest bit is bit 4 of the last byte.
      {{"Motorola12", 7, 12, false}, 8, 4, 1},
      // Bit 0 of byte 0, byte 1, bit 7 of byte 2.
      {{"MotorolaSigned", 0, 16, false, DBSignal::kSigned}, 8, 1, 3},
      {{"MotorolaDouble", 7, 64, false, DBSignal::kIeeeDouble}, 8, 0, 5},
  };
  LogInstance manager("test", "sig");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal.name);
    const auto message = canMessage(0x100, 8, {c.signal});
    MDFMsgDGBlockSignalLoggingCAN_4_10 group(canFrame(0, 0, 0x100, {}), message.get(), 0, &manager);
    // An assertion rather than an expectation, because the next line takes element 0, which must
    // exist.
    ASSERT_EQ(1u, group.getChannels().size());
    const mdf_v4_10::CNBLOCK& cn = *group.getChannels()[0]->getCNBlock();
    // In MDF, channel type 0 is a fixed-length data channel, as opposed to a master channel such
    // as the time.
    EXPECT_EQ(0, cn.getChannelType());
    EXPECT_EQ(c.byteOffset, cn.getByteOffset());
    EXPECT_EQ(c.bitOffset, cn.getBitOffset());
    EXPECT_EQ(c.dataType, cn.getDataType());
    EXPECT_EQ(c.signal.length, cn.getBitCount());
  }
}

// A channel reaching past the record would make readers take bytes of the next record: such
// signals, and those that cannot be described, are left out and named in a warning.
TEST(SignalLoggingChannels, SignalsTheRecordCannotHoldAreLeftOutWithAWarning) {
  // Eight bytes give bits 0 to 63. Fits ends exactly at bit 63, while PastTheEnd would need bits
  // 60 to 67. MotorolaLastBits uses bits 57 and 56, the last two of byte 7 in Motorola order;
  // MotorolaPastTheEnd starts at bit 56 and would continue at bit 7 of a ninth byte. HalfFloat
  // lies within the record, but a 16-bit length does not fit the IEEE float value type.
  const std::vector<SignalSpec> signals = {
      {"Fits", 56, 8},
      {"PastTheEnd", 60, 8},
      {"MotorolaLastBits", 57, 2, false},
      {"MotorolaPastTheEnd", 56, 2, false},
      {"HalfFloat", 0, 16, true, DBSignal::kIeeeFloat},
      {"NoPosition", -1, 8},
      {"NoBits", 0, 0},
  };
  LogInstance manager("test", "sig");
  testsupport::LogCapture log;
  const auto message = canMessage(0x100, 8, signals);
  MDFMsgDGBlockSignalLoggingCAN_4_10 group(canFrame(0, 0, 0x100, {}), message.get(), 0, &manager);
  EXPECT_EQ((std::vector<std::string>{"Fits", "MotorolaLastBits"}), channelNames(group));
  for (const char* name : {"PastTheEnd", "MotorolaPastTheEnd", "HalfFloat", "NoPosition", "NoBits"}) {
    // The comma after the name makes the whole name match, and the count of 1 also rules out
    // repeated warnings for one signal.
    EXPECT_EQ(1u, log.count("Ignore signal " + std::string(name) + ",")) << name;
  }
}

// Four signals of 8 bits, one after the other, vary one aspect each. The settings must be complete
// before the group is constructed, because its constructor builds the channels from them.
TEST(SignalLoggingChannels, ConversionsRangesUnitsCommentsAndSources) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "sig");
  testsupport::LogCapture log;
  auto message = canMessage(0x100, 8,
                            {{"Plain", 0, 8}, {"Table", 8, 8}, {"ScaledTable", 16, 8}, {"Ranged", 24, 8}},
                            "");
  // A reference to the message's own list of shared signals, so the setters below change what the
  // group will see.
  auto& signals = message->getSignals();
  signals[0]->setComment("speed <raw> & \"more\"");
  // The values are added in the order 1, 0, 2, yet the table is expected sorted by value: 0, 1, 2.
  signals[1]->addValueDescription(1, "on");
  signals[1]->addValueDescription(0, "off");
  signals[2]->addValueDescription(0, "off");
  // A factor other than 1 makes this signal scaled, so it has both a table and a scaling, of which
  // the conversion can express one.
  signals[2]->setFactor(0.5);
  signals[3]->setFactor(2);
  signals[3]->setOffset(-40);
  // These limits are the physical range of 8 raw bits: 0 * 2 - 40 = -40 and 255 * 2 - 40 = 470.
  signals[3]->setMinimum(-40);
  signals[3]->setMaximum(470);
  // The literal is split because a hex escape takes every hex digit that follows, and C is one:
  // "\xB0C" would be a single, too large character.
  signals[3]->setUnit("\xB0" "C");  // Windows-1252, as database texts are
  // The byte DF is ß in Windows-1252. The reader is expected to show a real ß, so the text must
  // have been converted to UTF-8 on its way into the file.
  signals[1]->addValueDescription(2, "gro\xDF");
  signals[3]->setPrecision(1);
  MDFMsgDGBlockSignalLoggingCAN_4_10 group(canFrame(0, 0, 0x100, {}), message.get(), 0, &manager);
  const std::vector<std::string> lines = file.close({&group});

  // Expected fields exactly as the reader prints them. Conversion type 1 is linear and its values
  // are offset, then factor. Type 7 maps values to texts; it has one more text than values, and
  // the last, 'n/a', stands for values outside the table.
  struct Case {
    const char* name;
    const char* type;
    const char* values;
    const char* refs;
    const char* ccFlags;
    const char* ccRange;
    const char* unit;
  };
  const Case cases[] = {
      {"Plain", "1", "[0.0, 1.0]", "[]", "0", "0.0..0.0", "''"},
      {"Table", "7", "[0.0, 1.0, 2.0]", "['off', 'on', 'groß', 'n/a']", "0", "0.0..0.0", "''"},
      // Scaling wins over the table, which is dropped with a warning.
      {"ScaledTable", "1", "[0.0, 0.5]", "[]", "0", "0.0..0.0", "''"},
      {"Ranged", "1", "[-40.0, 2.0]", "[]", "2", "-40.0..470.0", "'°C'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Limits show up in the conversion only for Ranged, where flag 2 marks the physical range as
    // valid. The other signals have no limits and expect flags 0 with an empty range.
    const auto cc = conversionLine(lines, c.name);
    EXPECT_EQ(c.type, cc.at("type"));
    EXPECT_EQ(c.values, cc.at("values"));
    EXPECT_EQ(c.refs, cc.at("refs"));
    EXPECT_EQ(c.ccFlags, cc.at("flags"));
    EXPECT_EQ(c.ccRange, cc.at("range"));
    EXPECT_EQ(c.unit, cc.at("unit"));
    const auto cn = channelLine(lines, c.name);
    // The channel links a unit only when there is one; the conversion always has its text.
    EXPECT_EQ(std::string(c.unit) == "''" ? "'-'" : c.unit, cn.at("unit"));
  }
  // Dropping a table has to be reported once. The check after it makes sure that a table that was
  // kept causes no such warning; "signal Table," cannot match the text for ScaledTable.
  EXPECT_EQ(1u, log.count("Ignore verbal table of DBC signal ScaledTable,"));
  EXPECT_EQ(0u, log.count("Ignore verbal table of DBC signal Table,"));

  // The value range is always flagged valid (flags: invalidation bit 2 + precision 4 + value
  // range 8), also (0, 0); the channels take the invalidation bits in their order.
  EXPECT_EQ("14", channelLine(lines, "Plain").at("flags"));
  // Plain is the first channel and Ranged the fourth, so their bits are 0 and 3 of the one
  // invalidation byte.
  EXPECT_EQ("0", channelLine(lines, "Plain").at("invalidation_bit"));
  EXPECT_EQ("3", channelLine(lines, "Ranged").at("invalidation_bit"));
  EXPECT_EQ("0.0..0.0", channelLine(lines, "Plain").at("range"));
  EXPECT_EQ("-40.0..470.0", channelLine(lines, "Ranged").at("range"));
  EXPECT_EQ("1", channelLine(lines, "Ranged").at("precision"));
  // The comment is stored as XML, so markup characters must be escaped when written and come back
  // unchanged here.
  EXPECT_EQ("'speed <raw> & \"more\"'", channelLine(lines, "Plain").at("comment"));
  // No comment was set for Table; its channel then carries this fixed text.
  EXPECT_EQ("'n.c'", channelLine(lines, "Table").at("comment"));
  // Sources: the ECU that sends the message, under the DBC name of a missing node.
  EXPECT_EQ(4u, linesOf(lines, "si type=1 | bus=2 | flags=0 | name='Vector__XXX'").size())
      << ::testing::PrintToString(lines);
}

// The group is checked twice: its comment as raw XML before the file is written, and its channel
// group and source blocks as the reader sees them afterwards. No data is added, so the cycle count
// stays 0.
TEST(SignalLoggingGroups, ChannelGroupCarriesTransmitterSourceAndComment) {
  struct Case {
    const char* name;
    std::string transmitter;
    uint8_t channel;
    uint32_t id;
    uint32_t multiplexer;
    const char* acquisitionName;
    const char* source;
  };
  // Channels count from 0 in messages and from 1 in names, with at least two digits: 0 becomes CAN
  // #01 and 9 becomes CAN #10. The second case also covers an extended identifier and a
  // multiplexer value other than 0.
  const Case cases[] = {
      {"no transmitter", "", 0, 0x5, 0, "Vector__XXX", "CAN #01"},
      {"named transmitter, channel 10", "Engine", 9, 0x1ABCDEF0 | CanDBMessage::kExtendedFlag, 3, "Engine",
       "CAN #10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    BusLogFile file(dir);
    LogInstance manager("test", "sig");
    auto message = canMessage(c.id, 6, {{"A", 0, 8}}, c.transmitter);
    message->setName("Body<1>");
    message->setComment("doors & locks");
    // The database keeps the extended property as a flag within the identifier, while a frame has
    // it in its format. The flag is therefore turned into the format here and masked out of the
    // frame's identifier, or the two would not describe the same frame.
    const int32_t format = (c.id & CanDBMessage::kExtendedFlag) ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD;
    MDFMsgDGBlockSignalLoggingCAN_4_10 group(canFrame(0, c.channel, c.id & CanDBMessage::kIdMask, {}, format),
                                             message.get(), c.multiplexer, &manager);
    char id[16];
    // At least two hex digits, so identifier 5 appears as 0x05. The identifier is printed with its
    // extended flag, as the database holds it. A 32-bit value needs at most 8 digits, which the
    // buffer holds with room to spare.
    std::snprintf(id, sizeof id, "%02x", c.id);
    // The whole text is compared, line ends included. Name and comment contain &, < and > to show
    // that both are escaped; the reader's line below has the comment unescaped again.
    EXPECT_EQ("<CGcomment>\r\n<TX>doors &amp; locks</TX>\r\n<common_properties>\r\n"
              "<e name=\"Name\" type=\"string\">Body&lt;1&gt;</e>\r\n"
              "<e name=\"Channel\" type=\"integer\">" +
                  std::to_string(c.channel + 1) +
                  "</e>\r\n"
                  "<e name=\"Multiplexer\" type=\"integer\">" +
                  std::to_string(c.multiplexer) + "</e>\r\n<e name=\"ID\" type=\"integer\">0x" + id +
                  "</e>\r\n</common_properties>\r\n</CGcomment>",
              group.getGroupComment().getText());
    const std::vector<std::string> lines = file.close({&group});
    // 14 data bytes are the 8 of the time stamp plus the message length of 6. One signal needs one
    // invalidation bit, which takes up a whole byte.
    EXPECT_EQ(std::string("cg record_id=1 | cycles=0 | flags=0 | separator=0 | data_bytes=14 | "
                          "invalidation_bytes=1 | name='") +
                  c.acquisitionName + "' | source=(si type=2 | bus=2 | flags=0 | name='" + c.source + "' | path='" +
                  c.source + "' | comment='-') | comment='doors & locks'",
              linesOf(lines, "cg ").at(0));
    EXPECT_EQ(std::string("si type=1 | bus=2 | flags=0 | name='") + c.acquisitionName + "' | path='" +
                  c.acquisitionName + "' | comment='-'",
              linesOf(lines, "si type=1").at(0));
    // The time channel and signal A.
    EXPECT_EQ(2u, linesOf(lines, "cn ").size());
  }
}

// The switch and the plain signals are in every frame; a multiplexed signal only in the group
// of its switch value.
TEST(SignalLoggingGroups, MultiplexedGroupsTakeTheSwitchPlainSignalsAndTheirOwnSignals) {
  // AtZero and AtThree both start at bit 16. They may overlap because no single group holds both;
  // a group that did would decode the same bytes as two different signals.
  const std::vector<SignalSpec> signals = {
      {"Switch", 0, 8, true, DBSignal::kUnsigned, DBSignal::kMultiplexerSwitch},
      {"Plain", 8, 8},
      {"AtZero", 16, 8, true, DBSignal::kUnsigned, DBSignal::kMultiplexed, 0},
      {"AtThree", 16, 16, true, DBSignal::kUnsigned, DBSignal::kMultiplexed, 3},
      {"AlsoAtThree", 32, 4, true, DBSignal::kUnsigned, DBSignal::kMultiplexed, 3},
  };
  LogInstance manager("test", "sig");
  const auto message = canMessage(0x100, 8, signals);
  MDFMsgDGBlockSignalLoggingCAN_4_10 zero(canFrame(0, 0, 0x100, {}), message.get(), 0, &manager);
  MDFMsgDGBlockSignalLoggingCAN_4_10 three(canFrame(0, 0, 0x100, {}), message.get(), 3, &manager);
  // No signal belongs to switch value 7, which must still give a usable group with the switch and
  // the plain signal rather than an empty one.
  MDFMsgDGBlockSignalLoggingCAN_4_10 seven(canFrame(0, 0, 0x100, {}), message.get(), 7, &manager);
  EXPECT_EQ((std::vector<std::string>{"Switch", "Plain", "AtZero"}), channelNames(zero));
  EXPECT_EQ((std::vector<std::string>{"Switch", "Plain", "AtThree", "AlsoAtThree"}), channelNames(three));
  EXPECT_EQ((std::vector<std::string>{"Switch", "Plain"}), channelNames(seven));
}

// A record has the time stamp, exactly the message's length of payload (a longer frame cut, a
// shorter one zero-filled) and a bit per signal channel, set when the frame did not carry the
// signal: the zero fill never reads as a value (the reader prints phys=invalid).
TEST(SignalLoggingRecords, SamplesBeyondAShortFrameAreInvalid) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "sig");
  // Speed in byte 0 (offset -100, so a zero would read as -100), Big in bytes 4 to 7.
  const auto message = canMessage(0x100, 8, {{"Speed", 0, 8}, {"Big", 32, 32}});
  message->getSignals()[0]->setOffset(-100);
  // A small block limit, so the records go to the file in several data blocks as they come.
  MDFMsgDGBlockSignalLoggingCAN_4_10 group(canFrame(0, 1, 0x100, {}), message.get(), 0, &manager, file.sink(), 16);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* record;  // payload and invalidation byte
    const char* speed;
    const char* big;
  };
  // Speed has invalidation bit 0 and Big bit 1, so a missing Big gives 02 and both missing give
  // 03. In the first case Speed is 0x10 = 16, minus 100 is -84, and Big is the Intel value
  // 0x17161514 = 387323156. The short frame does contain byte 4 of Big, but a signal that is only
  // partly there is invalid as well.
  const Case cases[] = {
      {"as long as the message", buslogtest::counting(8, 0x10), "101112131415161700", "-84.0", "387323156.0"},
      {"longer: cut", buslogtest::counting(12, 0x20), "202122232425262700", "-68.0", "656811300.0"},
      {"shorter: Big is not in it", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, "aabbccddee00000002", "70.0", "invalid"},
      {"no data bytes", {}, "000000000000000003", "invalid", "invalid"},
  };
  std::vector<std::string> expected;
  std::vector<std::string> values;
  // Eight different bytes, so a wrong byte order or a cut time stamp shows up in the record text.
  uint64_t time = 0x0102030405060708ull;
  for (const Case& c : cases) {
    const uint64_t before = group.getSize();
    // The whole record goes to the file: time stamp, payload, invalidation byte.
    EXPECT_EQ(17u, group.addData(canFrame(0, 1, 0x100, c.data, c.data.size() > 8 ? CAN_FORMAT_FD_STD : 0), time))
        << c.name;
    EXPECT_EQ(before + 17, group.getSize()) << c.name;
    std::string stamp;
    // Spells out the time stamp lowest byte first, as the record stores it: 0x0102030405060708
    // becomes 0807060504030201.
    for (int i = 0; i < 8; ++i) {
      char byte[3];
      std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>((time >> (8 * i)) & 0xFF));
      stamp += byte;
    }
    expected.push_back("record id=0 " + stamp + c.record);
    values.push_back(std::to_string(time) + " Speed " + c.speed);
    values.push_back(std::to_string(time) + " Big " + c.big);
    ++time;
  }
  // Checked before the file is closed, so these blocks were written while records were still being
  // added.
  EXPECT_GT(group.getRecords().writtenBlockCount(), 1u);
  // Must be set before file.close(), which produces the reader's output; the signal lines compared
  // below depend on it.
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ(expected, linesOf(lines, "record id=")) << ::testing::PrintToString(lines);
  EXPECT_EQ("4", fieldsOf(linesOf(lines, "cg ").at(0)).at("cycles"));
  EXPECT_EQ("1", fieldsOf(linesOf(lines, "cg ").at(0)).at("invalidation_bytes"));
  EXPECT_EQ(values, signalValues(lines));
}

// A refused message must return 0, log a warning and leave both the size and the cycle count as
// they were. A record taken wrongly would be decoded with signals that do not belong to it.
TEST(SignalLoggingRecords, MessagesOfAnotherFrameAreRefused) {
  LogInstance manager("test", "sig");
  testsupport::LogCapture log;
  const auto message = canMessage(0x100, 8, {{"A", 0, 8}});
  MDFMsgDGBlockSignalLoggingCAN_4_10 group(canFrame(0, 1, 0x100, {}), message.get(), 0, &manager);
  const qdpFlexRayHeader_t header(qdpFlexRayHeader_t::FR_STATIC, 1, 0);
  struct Case {
    const char* name;
    std::unique_ptr<MessageBase> message;
  };
  // Most cases differ from the accepted frame in one property, so a check that goes missing is
  // seen in its own case. This is a plain array because the elements hold a unique_ptr, and an
  // initializer list for a vector would have to copy them.
  Case cases[] = {
      {"other identifier", canFrame(0, 1, 0x101, {1}).clone()},
      {"other channel", canFrame(0, 2, 0x100, {1}).clone()},
      {"extended identifier with the same bits", canFrame(0, 1, 0x100, {1}, CAN_FORMAT_EXTENDED).clone()},
      {"error frame", CANExtTraceMessage(0, 1, CAN_FRAME_ERROR, 0x03, CAN_FORMAT_STANDARD, 0, 0x100, nullptr).clone()},
      {"transmit request", CANExtTraceMessage(0, 1, CAN_FRAME_TXRQ, 0, CAN_FORMAT_STANDARD, 1, 0x100, nullptr).clone()},
      {"not a CAN record", std::make_unique<FlexRayExtTraceMessage>(0, header, FlexRayFrame())},
  };
  const uint64_t size = group.getSize();
  for (const Case& c : cases) {
    EXPECT_EQ(0u, group.addData(*c.message, 5)) << c.name;
    EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockSignalLoggingCAN_4_10::addData] Wrong trace message")) << c.name;
  }
  EXPECT_EQ(size, group.getSize());
  EXPECT_EQ(0u, group.getCGBlock().getCycleCount());
  // The matching frame is still taken afterwards, so the refusals did not leave the group
  // unusable.
  EXPECT_EQ(17u, group.addData(canFrame(0, 1, 0x100, {1}), 5));

  // A group opened by a message of another class takes nothing.
  MDFMsgDGBlockSignalLoggingCAN_4_10 broken(FlexRayExtTraceMessage(0, header, FlexRayFrame()), message.get(), 0,
                                           &manager);
  EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockSignalLoggingCAN_4_10::setup] cannot cast message "));
  EXPECT_TRUE(broken.getChannels().empty());
  // Channel 0 and identifier 0 are chosen on purpose: they would match a group whose comparison
  // values were merely left at zero.
  EXPECT_EQ(0u, broken.addData(canFrame(0, 0, 0, {1}), 5));
}

// FlexRay frame: slot 10, base cycle 1, repeated every 4 cycles, 8 bytes.
std::unique_ptr<FlexRayDBFrame> flexRayFrame() {
  auto frame = std::make_unique<FlexRayDBFrame>();
  frame->setSlotId(10);
  frame->setBaseCycle(1);
  frame->setCycleRepetition(4);
  frame->setLength(8);
  frame->setName("FrFrame");
  struct Place {
    const char* name;
    int32_t start;
    uint8_t baseCycle;
    int32_t slot;
    bool inPdu;
  };
  // Just the first place belongs to this frame. The second has another base cycle and the third
  // another slot. The fourth agrees in slot and cycle and differs only in being a position within
  // a PDU, where the start bit does not count from the start of the frame.
  const Place places[] = {
      {"InFrame", 0, 1, 10, false},
      {"OtherBaseCycle", 8, 3, 10, false},
      {"OtherSlot", 16, 1, 11, false},
      {"InPdu", 24, 1, 10, true},
  };
  for (const Place& p : places) {
    auto signal = makeSignal<FlexRayDBSignal>({p.name, p.start, 8});
    if (p.inPdu) {
      signal->addPositionField(
          std::make_unique<FlexRayPduPositionField>(p.start, "FrFrame", "", p.baseCycle, 4, p.slot, 0, false, 0, 77));
    } else {
      signal->addPositionField(
          std::make_unique<FlexRayPositionField>(p.start, "FrFrame", "", p.baseCycle, 4, p.slot, 0, false, 0));
    }
    frame->addSignal(signal);
  }
  return frame;
}

// Four words are 8 bytes, the frame's length. The words go into the record high byte first, so
// they read there as 0102030405060708.
FlexRayExtTraceMessage flexRayMessage(uint8_t channel, uint16_t slot, uint8_t cycle) {
  const uint16_t words[4] = {0x0102, 0x0304, 0x0506, 0x0708};
  return FlexRayExtTraceMessage(0, qdpFlexRayHeader_t(qdpFlexRayHeader_t::FR_STATIC, channel, 0),
                                FlexRayFrame(0, slot, 4, 0, cycle, words, nullptr));
}

TEST(SignalLoggingFlexRay, FrameSignalsRecordsAndRefusals) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "sig");
  testsupport::LogCapture log;
  const auto frame = flexRayFrame();
  MDFMsgDGBlockSignalLoggingFlexRay_4_10 group(flexRayMessage(3, 10, 1), frame.get(), 0, &manager);
  // Only the placement in this frame itself, with its base cycle.
  EXPECT_EQ((std::vector<std::string>{"InFrame"}), channelNames(group));

  struct Case {
    const char* name;
    FlexRayExtTraceMessage message;
    uint64_t stored;
    const char* logged;
  };
  // The frame is sent in cycles 1, 5, 9 and so on: 5 - 1 is a multiple of the repetition 4, 2 - 1
  // is not. Cycle 2 has the right slot and channel, so it passes the first comparison and is
  // refused by the database frame's timing, with a different warning. A stored record is 8 + 8 + 1
  // = 17 bytes.
  const Case cases[] = {
      {"base cycle", flexRayMessage(3, 10, 1), 17, nullptr},
      {"base cycle + repetition", flexRayMessage(3, 10, 5), 17, nullptr},
      {"a cycle the frame is not sent in", flexRayMessage(3, 10, 2), 0, "Wrong message for dbframe"},
      {"other slot", flexRayMessage(3, 11, 1), 0, "Wrong trace message"},
      {"other FlexRay channel", flexRayMessage(2, 10, 1), 0, "Wrong trace message"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stored, group.addData(c.message, 9)) << c.name;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.takeHolding(std::string("MDFMsgDGBlockSignalLoggingFlexRay_4_10::addData] ") + c.logged))
          << c.name;
    }
  }
  const std::vector<std::string> lines = file.close({&group});
  // Two records for the two accepted messages, both with time 9, so the refused ones left no trace
  // in the file.
  EXPECT_EQ((std::vector<std::string>{"record id=0 0900000000000000010203040506070800",
                                      "record id=0 0900000000000000010203040506070800"}),
            linesOf(lines, "record id="));
  // Channel byte 3 is logger channel 2, controller B, named as the trace lines name it.
  EXPECT_NE(std::string::npos,
            linesOf(lines, "cg ").at(0).find(
                "source=(si type=2 | bus=5 | flags=0 | name='FlexRay #2B' | path='FlexRay #2B' | comment='-')"));
}

// Slot 50 of 16 bytes: K12_u16 in bytes 10 and 11; Level in byte 0 with an update bit (bit 120:
// byte 15, bit 0), as FIBEX and AUTOSAR give a PDU's. A frame with the bit clear did not update
// Level, a frame of 8 bytes carries neither: those samples are invalid.
TEST(SignalLoggingFlexRay, SamplesOfAShortFrameOrAClearUpdateBitAreInvalid) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "sig");
  // The group is given the address of this frame, which is declared first and so outlives it. Both
  // positions use base cycle 0 and repetition 1, that is, every cycle.
  FlexRayDBFrame frame;
  frame.setSlotId(50);
  frame.setLength(16);
  frame.setName("Slot50");
  auto counter = makeSignal<FlexRayDBSignal>({"K12_u16", 80, 16});
  counter->addPositionField(std::make_unique<FlexRayPositionField>(80, "Slot50", "", 0, 1, 50, 0, false, 0));
  auto level = makeSignal<FlexRayDBSignal>({"Level", 0, 8});
  // The last two arguments switch the update bit on and place it at bit 120 of the frame. Its
  // position is independent of the signal's, so a frame may contain the signal's byte without the
  // bit.
  level->addPositionField(std::make_unique<FlexRayPositionField>(0, "Slot50", "", 0, 1, 50, 0, true, 120));
  frame.addSignal(counter);
  frame.addSignal(level);
  const auto message = [](uint64_t time, std::vector<uint16_t> words) {
    return FlexRayExtTraceMessage(time, qdpFlexRayHeader_t(qdpFlexRayHeader_t::FR_STATIC, 0, 0),
                                  FlexRayFrame(0, 50, static_cast<uint8_t>(words.size()), 0, 0, words.data(), nullptr));
  };
  MDFMsgDGBlockSignalLoggingFlexRay_4_10 group(message(0, {0}), &frame, 0, &manager);
  // Payload words are big-endian: byte 0 is the high byte of word 0.
  const std::vector<uint16_t> updated = {0x2A00, 0, 0, 0, 0, 0x1234, 0, 0x0001};
  const std::vector<uint16_t> notUpdated = {0x2B00, 0, 0, 0, 0, 0x5678, 0, 0x0000};
  // Byte 0 is present here with 0x2C, but byte 15 with the update bit is not. Level must then be
  // invalid, as nothing says that it was updated.
  const std::vector<uint16_t> half = {0x2C00, 0, 0, 0};
  EXPECT_EQ(8u + 16u + 1u, group.addData(message(1, updated), 1));
  EXPECT_EQ(8u + 16u + 1u, group.addData(message(2, notUpdated), 2));
  EXPECT_EQ(8u + 16u + 1u, group.addData(message(3, half), 3));
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ((std::vector<std::string>{"1 K12_u16 13330.0", "1 Level 42.0", "2 K12_u16 30806.0", "2 Level invalid",
                                      "3 K12_u16 invalid", "3 Level invalid"}),
            signalValues(lines))
      << ::testing::PrintToString(lines);
}

// A CAN message from the database has no FlexRay positions. The group must report this and stay
// without signals, yet still have its time channel, so it remains a valid structure.
TEST(SignalLoggingFlexRay, ADatabaseMessageThatIsNoFlexRayFrameGivesNoSignals) {
  LogInstance manager("test", "sig");
  testsupport::LogCapture log;
  const auto message = canMessage(10, 8, {{"A", 0, 8}});
  MDFMsgDGBlockSignalLoggingFlexRay_4_10 group(flexRayMessage(0, 10, 0), message.get(), 0, &manager);
  EXPECT_TRUE(log.contains("MDFMsgDGBlockSignalLoggingFlexRay_4_10::setupSignals] Wrong FlexRayDBFrame"));
  EXPECT_TRUE(group.getChannels().empty());
  EXPECT_NE(nullptr, group.getTimeChannel().getCNBlock());
}

TEST(SignalLoggingPdu, SignalsAtTheirPduPositionAndRecordsOfThePdu) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "sig");
  testsupport::LogCapture log;
  EthernetDBPdu pdu;
  pdu.setPduId(0x1234);
  pdu.setName("Pdu");
  pdu.setLength(4);
  // The 8 in this spec has no effect, since makeSignal ignores the start; the position field below
  // places the signal at bit 7. In Motorola order, 16 bits from there are exactly bytes 0 and 1,
  // hence byte offset 8 and bit offset 0 further down.
  auto inPdu = makeSignal<EthernetDBSignal>({"InPdu", 8, 16, false});
  inPdu->addPositionField(std::make_unique<EthernetPduPositionField>(7, "Pdu", "", 0x1234));
  auto elsewhere = makeSignal<EthernetDBSignal>({"Elsewhere", 0, 8});
  // This signal is in the PDU's list, but its position names PDU 0x9999, so it must not become a
  // channel.
  elsewhere->addPositionField(std::make_unique<EthernetPduPositionField>(0, "Other", "", 0x9999));
  pdu.addSignal(elsewhere);
  pdu.addSignal(inPdu);
  MDFMsgDGBlockSignalLoggingPDU_4_10 group(&pdu, 0x1234, 7, 3, 0, &manager);
  EXPECT_EQ((std::vector<std::string>{"InPdu"}), channelNames(group));

  const auto pduMessage = [](uint32_t id, uint8_t channel, std::vector<uint8_t> payload) {
    // A PDU starts with 8 header bytes: the identifier and the payload length, both with the high
    // byte first. Only the lowest length byte is filled, so payloads must stay below 256 bytes.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                                  static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0, 0,
                                  static_cast<uint8_t>(payload.size())};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return PduDataMessage(0, PHT_LONG, kPduBusEthernet, channel, bytes);
  };
  // 8 + 4 + 1 = 13 bytes: the fifth payload byte, 0xA5, is beyond the PDU's length of 4 and is
  // cut.
  EXPECT_EQ(13u, group.addData(pduMessage(0x1234, 3, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}), 1));
  // The channel of a PDU is not compared: the identifier names it.
  EXPECT_EQ(13u, group.addData(pduMessage(0x1234, 9, {0xB1}), 2));
  EXPECT_EQ(0u, group.addData(pduMessage(0x1235, 3, {0xC1}), 3));
  EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockSignalLoggingPDU_4_10::addData] Wrong trace message"));

  const std::vector<std::string> lines = file.close({&group});
  // The second PDU does not reach InPdu's bytes: its bit is set.
  EXPECT_EQ((std::vector<std::string>{"record id=0 0100000000000000a1a2a3a400",
                                      "record id=0 0200000000000000b100000001"}),
            linesOf(lines, "record id="));
  const std::string cg = linesOf(lines, "cg ").at(0);
  EXPECT_NE(std::string::npos,
            cg.find("source=(si type=2 | bus=7 | flags=0 | name='ETH #04' | path='ETH #04' | comment='-')"));
  EXPECT_EQ("12", fieldsOf(cg).at("data_bytes"));
  const auto cn = channelLine(lines, "InPdu");
  EXPECT_EQ("8", cn.at("byte_offset"));
  EXPECT_EQ("0", cn.at("bit_offset"));
  EXPECT_EQ("1", cn.at("data_type"));
}

// A PDU shorter than its database length (4 of 8 bytes) does not carry P3_u32 (bytes 4 to 7): its
// samples are invalid, those of P3_u8 in byte 0 valid.
TEST(SignalLoggingPdu, SamplesBeyondAShortPduAreInvalid) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "sig");
  EthernetDBPdu pdu;
  pdu.setPduId(0x33);
  pdu.setName("P3");
  pdu.setLength(8);
  auto wide = makeSignal<EthernetDBSignal>({"P3_u32", 32, 32});
  wide->addPositionField(std::make_unique<EthernetPduPositionField>(32, "P3", "", 0x33));
  auto narrow = makeSignal<EthernetDBSignal>({"P3_u8", 0, 8});
  narrow->addPositionField(std::make_unique<EthernetPduPositionField>(0, "P3", "", 0x33));
  // The wide signal is added first, so it gets invalidation bit 0 and comes first in the values
  // although it lies behind the narrow one in the payload.
  pdu.addSignal(wide);
  pdu.addSignal(narrow);
  MDFMsgDGBlockSignalLoggingPDU_4_10 group(&pdu, 0x33, 7, 0, 0, &manager);
  const auto pduMessage = [](uint64_t time, std::vector<uint8_t> payload) {
    std::vector<uint8_t> bytes = {0, 0, 0, 0x33, 0, 0, 0, static_cast<uint8_t>(payload.size())};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return PduDataMessage(time, PHT_LONG, kPduBusEthernet, 0, bytes);
  };
  // Bytes 4 to 7 read in Intel order give 0x12345678 = 305419896.
  EXPECT_EQ(8u + 8u + 1u, group.addData(pduMessage(1, {7, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}), 1));
  // The record keeps its full size of 17 bytes although the PDU has only 4; the rest is filled up
  // and P3_u32 marked invalid.
  EXPECT_EQ(8u + 8u + 1u, group.addData(pduMessage(2, {9, 0, 0, 0}), 2));
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ((std::vector<std::string>{"1 P3_u32 305419896.0", "1 P3_u8 7.0", "2 P3_u32 invalid", "2 P3_u8 9.0"}),
            signalValues(lines))
      << ::testing::PrintToString(lines);
}

// The index in the list is the bus type, with an unknown type giving an empty name. Types 0 and 9
// check both sides of the known range and 255 the largest value the parameter can hold.
TEST(SignalLoggingTexts, BusTypeNames) {
  const std::vector<std::string> expected = {"", "Other", "CAN", "LIN", "MOST", "FlexRay", "K_LINE", "ETH", "USB", ""};
  for (uint8_t type = 0; type < expected.size(); ++type) {
    // The braces convert the type to int, because a uint8_t would be printed as a character.
    EXPECT_EQ(expected[type], mdf41::getSourceBusTypeName(type)) << int{type};
  }
  EXPECT_EQ("", mdf41::getSourceBusTypeName(255));
}

} // namespace siglogtest
