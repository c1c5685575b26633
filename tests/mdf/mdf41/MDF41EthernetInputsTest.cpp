// Bus-logging groups of Ethernet and MII frames and of analog and digital input samples: each
// group is fed messages, placed and written into a small MDF 4.10 file, and the file is read back
// by our independent Python reader (tests/support/mdf4read.py with its bus-logging plug-ins),
// which decodes every record member by member from the channels the file describes.

#include "BusLoggingCanFile.h"

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingAnalog_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingDigital_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingEthernet_4_10.h"

#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mdf41ethtest {

using Bytes = std::vector<uint8_t>;
using buslogtest::hexOf;
using buslogtest::sentinelFrame;

// The reader's lines for a file: every line, and the decoded records ("frame ...") apart.
struct ReadBack {
  // Holds the reader's output line by line with its indentation kept, so the checks search these
  // lines for substrings.
  std::vector<std::string> lines;
  // Only lines that begin with "frame " after their indentation, with that indentation removed, in
  // the reader's order. Tests compare this vector as a whole, so a surplus, absent or reordered
  // record fails them.
  std::vector<std::string> frames;
  // Result of the Python run. The tests expect 0 and check it before they look at the lines,
  // because a reader that failed may have printed only part of the file.
  int status = 0;

  bool has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The first line that holds the text, empty when none does.
  std::string lineWith(const std::string& text) const {
    // The order of the output decides when several lines match, so callers pass a text that is
    // specific enough, such as a full channel name with its closing quote.
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return line;
    }
    return {};
  }
};

// An MDF 4.10 file of ID, HD and the given groups, as a writer composes it: when streaming, the
// groups' records and payloads go to the file while they come; at the end every group is
// placed behind what is already there and written, and the HD is rewritten with its first link.
class GroupFile {
public:
  // The stream opens in the initializer list, but ID and HD are written in the body, when the
  // later members id_ and hd_ exist too. This HD is provisional: its first link is known only in
  // finish(). It has to be written now all the same, so that streamed blocks land behind it.
  explicit GroupFile(const testsupport::TempDir& dir, const std::string& name = "groups.mf4")
      : dir_(dir), path_(dir.file(name)), out_(path_, std::ios::binary) {
    out_ << id_ << hd_;
  }

  // Lends the file's own stream to a group that streams. The group then appends directly behind ID
  // and HD, and finish() continues from wherever it stopped.
  std::ostream* sink() { return &out_; }
  const std::string& path() const { return path_; }

  // Needs at least one group, since back() is taken, and can run only once per file because it
  // closes the stream. The order of the vector is the order of the groups in the file.
  ReadBack finish(const std::vector<MDFMsgDGBlockBusLoggingBase_4_10*>& groups) {
    // MDF blocks start at multiples of 8. Streamed data may end anywhere, so the gap is filled
    // before the first position is taken.
    mdf_v4_10::writePadding(out_, mdf_v4_10::calcPadding(static_cast<uint64_t>(out_.tellp())));
    int64_t position = out_.tellp();
    // Kept apart because position moves on while the groups are placed, and the HD needs the start
    // of the first one.
    const int64_t first = position;
    // The end of the chain has to be marked before the blocks are written, so that the last
    // group's block does not announce a successor.
    groups.back()->setLastDGBlock(true);
    // Each call advances position past its group, so the next group is placed right behind it. All
    // groups are placed before one is written, since blocks hold links to positions further on in
    // the file.
    for (auto* group : groups) group->calcFilePositions(position);
    for (auto* group : groups) group->writeBlocks(out_);
    // The placed end must equal the written end. A block whose computed size differs from its
    // written size shows up here, before the reader trips over shifted links.
    EXPECT_EQ(static_cast<int64_t>(out_.tellp()), position);
    hd_.setFirstDataGroupLink(first);
    // The ID block takes the first 64 bytes, so the HD starts at 64. Its size does not depend on
    // the link value, and the second writing covers exactly the first.
    out_.seekp(64);
    out_ << hd_;
    EXPECT_TRUE(out_.good());
    // Closing flushes the buffered bytes. Without it the reader, a separate process, could see a
    // truncated file.
    out_.close();
    return read();
  }

  ReadBack read() const {
    ReadBack back;
    std::string output;
    back.status = testsupport::runPython(dir_, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + path_ + "'", &output);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      back.lines.push_back(line);
      // Records are printed indented below their group, so the prefix is looked for at the first
      // non-blank character. The npos test comes first because compare() with npos as its start
      // would throw on an empty line.
      const auto text = line.find_first_not_of(' ');
      if (text != std::string::npos && line.compare(text, 6, "frame ") == 0) back.frames.push_back(line.substr(text));
    }
    return back;
  }

private:
  const testsupport::TempDir& dir_;
  std::string path_;
  std::ofstream out_;
  mdf_v4_10::IDBLOCK id_{"KRNXTEST"};
  mdf_v4_10::HDBLOCK hd_{0, 0, 0, 0, 10};
};

// Direction is a matter of class, not of a field: sent selects the TX message, otherwise the RX
// one. The capture kind is independent of it. Several callers hand over a temporary frame, so a
// message must not refer to the frame's bytes once it is constructed.
std::unique_ptr<MessageBase> spyFrame(uint8_t channel, const Bytes& frame, ethernetproto_t kind = ETHPROTO_SPYMODE,
                                      bool sent = false) {
  if (sent) return std::make_unique<EthernetTraceMessage_TX>(1, channel, kind, frame.data(), frame.data() + frame.size());
  return std::make_unique<EthernetTraceMessage_RX>(1, channel, kind, frame.data(), frame.data() + frame.size());
}

std::unique_ptr<MessageBase> miiFrame(uint8_t channel, const Bytes& frame) {
  return std::make_unique<MIITraceMessage>(1, 0, channel, MIITraceMessage::MII_Standard, 0, 0, 0, frame.data(),
                                           frame.data() + frame.size());
}

std::unique_ptr<AnalogTraceMessage> analogSample(uint16_t port, int32_t value, int8_t exponent,
                                                 AnalogTraceMessage::unit_t unit) {
  return std::make_unique<AnalogTraceMessage>(buslogtest::analogSample(1, port, value, exponent, unit));
}

std::unique_ptr<GpioTraceMessage> digitalSample(uint16_t port, uint16_t mask, uint16_t data) {
  return std::make_unique<GpioTraceMessage>(buslogtest::digitalSample(1, port, mask, data));
}

// The reader's record line of an Ethernet frame of the sentinel addresses: byte arrays in the
// order of the wire.
std::string ethLine(uint64_t t, unsigned busChannel, unsigned etherType, const Bytes& frame) {
  // The Ethernet header is 6 + 6 + 2 = 14 bytes, and the rest is payload. A 60-byte frame gives
  // 46. The subtraction is unsigned, so a frame shorter than 14 bytes must not be passed. Both
  // counts are the same number because frames are expected to be stored whole.
  const std::string count = std::to_string(frame.size() - 14);
  return "frame ETH_Frame t_ns=" + std::to_string(t) + " | BusChannel=" + std::to_string(busChannel) +
         " | Destination=010203040506 | Source=0a0b0c0d0e0f" +
         " | EtherType=" + std::to_string(etherType) + " | ReceivedDataByteCount=" + count + " | DataLength=" + count +
         " | DataBytes=" + hexOf(frame, 14);
}

// One identity shared by the groups of all tests here. They receive its address, so it has to
// outlive them, which static storage ensures.
LogInstance managerIdentity("mdf41", "eth");

TEST(MDF41EthernetGroup, FramesComeBackWithTheirAddressesTypeCountsAndPayload) {
  const Bytes vlan = [] {
    // 30 bytes are the header and 16 of payload. The outer type 0x8100 announces the tag, whose
    // bytes overwrite the start of the payload. They are expected back as part of DataBytes, with
    // EtherType still 0x8100.
    Bytes frame = sentinelFrame(30, 0x81, 0x00);
    const uint8_t tag[] = {0x20, 0x05, 0x08, 0x00};  // priority 1, VLAN 5, then IPv4
    std::copy(std::begin(tag), std::end(tag), frame.begin() + 14);
    return frame;
  }();
  struct Case {
    std::string name;
    std::unique_ptr<MessageBase> message;
    Bytes frame;
    // Expected return of addData: the fixed record of 35 bytes plus the payload. For the 60-byte
    // frame that is 35 + 46 = 81.
    uint64_t bytesAdded;
    // Value in the record, an 8-bit member, which is why channel 255 gives 0: 255 + 1 wraps.
    unsigned busChannel;
    unsigned etherType;
    std::string acquisition;
    // Source name, counted from 1 like the bus channel but written as text, so channel 255 reads
    // 256 here instead of wrapping.
    std::string source;
  };
  Case cases[] = {
      {"60-byte received spy frame, channel 0", spyFrame(0, sentinelFrame(60)), sentinelFrame(60), 81, 1, 0x0800, "'ETH0'",
       "'ETH #01'"},
      {"VLAN-tagged frame sent in Spy+ mode", spyFrame(2, vlan, ETHPROTO_MII, true), vlan, 35 + 16, 3, 0x8100,
       "'ETH2'", "'ETH #03'"},
      {"frame of the header alone", spyFrame(0, sentinelFrame(14)), sentinelFrame(14), 35, 1, 0x0800, "'ETH0'", "'ETH #01'"},
      {"MII frame, channel 3", miiFrame(3, sentinelFrame(64, 0x88, 0xf7)), sentinelFrame(64, 0x88, 0xf7), 85, 4, 0x88f7, "'ETH3'",
       "'ETH #04'"},
      // The bus channel is the logger channel + 1 on every channel, as the source name says.
      {"second Ethernet bank, channel 101", spyFrame(101, sentinelFrame(20)), sentinelFrame(20), 41, 102, 0x0800,
       "'ETH101'", "'ETH #102'"},
      {"channel 40", spyFrame(40, sentinelFrame(20)), sentinelFrame(20), 41, 41, 0x0800, "'ETH40'", "'ETH #41'"},
      {"channel 255", spyFrame(255, sentinelFrame(20)), sentinelFrame(20), 41, 0, 0x0800, "'ETH255'", "'ETH #256'"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    GroupFile file(dir);
    // The message given to the constructor only sets the group up, fixing its channel and names.
    // It is not recorded, so it has to be passed to addData again to get one cycle.
    MDFMsgDGBlockBusLoggingEthernet_4_10 group(*c.message, "Vehicle LAN", &managerIdentity);
    EXPECT_EQ(group.addData(*c.message, 2500), c.bytesAdded);
    const ReadBack back = file.finish({&group});
    ASSERT_EQ(back.status, 0) << back.lines.back();
    EXPECT_EQ(back.frames, std::vector<std::string>{ethLine(2500, c.busChannel, c.etherType, c.frame)});
    // Separator 46 is the dot between frame and member names, as in ETH_Frame.BusChannel. Flags 6
    // is 2 + 4, bus event and plain bus event. The 35 data bytes are the fixed part only: the
    // payload, however long, lies outside the record.
    EXPECT_TRUE(back.has("cycles=1 | flags=6 | separator=46 | data_bytes=35 | invalidation_bytes=0 | name=" +
                         c.acquisition))
        << back.lineWith("cg ");
    // In MDF, source type 2 is a bus and bus type 7 is Ethernet. MII frames are expected under the
    // same bus type.
    EXPECT_TRUE(back.has("si type=2 | bus=7")) << back.lineWith("cg ");
    EXPECT_TRUE(back.has(c.source)) << back.lineWith("cg ");
  }
}

TEST(MDF41EthernetGroup, MembersFollowTheBusLoggingLayout) {
  struct Member {
    std::string name;
    int type;
    int dataType;
    int byteOffset;
    int bitCount;
    std::string comment;
  };
  // Offsets count from the record start, where the timestamp takes bytes 0 to 7. The members
  // follow without gaps: 8 + 1 = 9, 9 + 6 = 15, 15 + 6 = 21, then three 2-byte numbers up to 27.
  // DataBytes has channel type 1, variable length, so its 64 bits are an offset into the signal
  // data and not payload. Together they make 27 bytes, the 216 bits of ETH_Frame, and end the
  // record at 35.
  const Member members[] = {
      {"ETH_Frame", 0, 10, 8, 216, "'ETH_Frame'"},
      {"ETH_Frame.BusChannel", 0, 0, 8, 8, "'Logical bus channel number the frame was received.'"},
      {"ETH_Frame.Destination", 0, 10, 9, 48, "'Address of target node as 48-bit \"MAC address\".'"},
      {"ETH_Frame.Source", 0, 10, 15, 48, "'Address of sending node as 48-bit \"MAC address\".'"},
      {"ETH_Frame.EtherType", 0, 0, 21, 16,
       "'EtherType which indicates the protocol for the Ethernet payload data.'"},
      {"ETH_Frame.ReceivedDataByteCount", 0, 0, 23, 16,
       "'Number of detected/received bytes for optional VLAN-tags and payload data.'"},
      {"ETH_Frame.DataLength", 0, 0, 25, 16,
       "'Number of actually stored bytes for optional VLAN-tags and payload data.'"},
      {"ETH_Frame.DataBytes", 1, 10, 27, 64, "'Optional VLAN-tags and payload data bytes of the Ethernet frame.'"},
  };
  testsupport::TempDir dir;
  GroupFile file(dir);
  const auto first = spyFrame(0, sentinelFrame(60));
  MDFMsgDGBlockBusLoggingEthernet_4_10 group(*first, "LAN & <test>", &managerIdentity);
  // No message was added, so this also shows that an empty group is written as a readable file
  // with its full channel description.
  const ReadBack back = file.finish({&group});
  ASSERT_EQ(back.status, 0) << back.lines.back();
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    // The closing quote belongs to the search text. Without it, the search for ETH_Frame would
    // also accept one of its members.
    const std::string line = back.lineWith("cn name='" + m.name + "'");
    ASSERT_FALSE(line.empty());
    EXPECT_NE(line.find("| type=" + std::to_string(m.type) + " | sync=0 | data_type=" + std::to_string(m.dataType) +
                        " | bit_offset=0 | byte_offset=" + std::to_string(m.byteOffset) +
                        " | bit_count=" + std::to_string(m.bitCount)),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("comment=" + m.comment), std::string::npos) << line;
  }
  // Members carry the bus-event and discrete flags; only the payload reaches signal data.
  EXPECT_NE(back.lineWith("cn name='ETH_Frame.EtherType'").find("flags=1088"), std::string::npos);
  // ##SD is the signal data block that takes the variable-length payloads. Even with no payload
  // stored the link is expected to be set, while a fixed-length member such as DataLength has
  // none.
  EXPECT_NE(back.lineWith("cn name='ETH_Frame.DataBytes'").find("data=##SD"), std::string::npos);
  EXPECT_NE(back.lineWith("cn name='ETH_Frame.DataLength'").find("data=-"), std::string::npos);
  // The network name reaches the group comment escaped, so the XML stays readable.
  EXPECT_NE(back.lineWith("cg ").find("cycles=0"), std::string::npos) << back.lineWith("cg ");
  // Looks at the raw bytes of the file rather than the reader's output, because only there can the
  // escaped form itself be seen.
  EXPECT_NE(testsupport::readFile(file.path()).find("<e name=\"Name\" type=\"string\">LAN &amp; &lt;test&gt;</e>"),
            std::string::npos);
}

TEST(MDF41EthernetGroup, RefusedMessagesAreLoggedAndLeaveTheGroupUnchanged) {
  const Bytes frame = sentinelFrame(60);
  const auto good = spyFrame(0, frame);
  struct Case {
    std::string name;
    std::unique_ptr<MessageBase> message;
  };
  // The cases cover the conditions for acceptance one by one: capture kind, at least the 14 header
  // bytes, the group's channel, the message class, and a payload that fits the 16-bit counts.
  // 65536 is one more than those can hold; 13 bytes is one less than a header.
  Case cases[] = {
      {"capture kind RUVIREVI", spyFrame(0, frame, ETHPROTO_RUVIREVI)},
      {"capture kind RAW", spyFrame(0, frame, ETHPROTO_RAW, true)},
      {"frame of 13 bytes", spyFrame(0, sentinelFrame(13))},
      {"MII frame of 13 bytes", miiFrame(0, sentinelFrame(13))},
      {"spy frame of another channel", spyFrame(1, frame)},
      {"MII frame of another channel", miiFrame(7, frame)},
      {"analog sample", analogSample(0, 1, 0, AnalogTraceMessage::UNIT_VOLT)},
      {"payload beyond the 16-bit counts", spyFrame(0, sentinelFrame(14 + 65536))},
  };
  testsupport::TempDir dir;
  GroupFile file(dir);
  MDFMsgDGBlockBusLoggingEthernet_4_10 group(*good, "LAN", &managerIdentity);
  // One accepted frame comes first, so that "unchanged" is measured against a group with content
  // and not only against zero.
  ASSERT_EQ(group.addData(*good, 100), 81u);
  const uint64_t size = group.getSize();
  testsupport::LogCapture log;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The time differs from the 100 of the accepted frame, so a record that slipped in would be
    // recognizable in the file.
    EXPECT_EQ(group.addData(*c.message, 200), 0u);
    // Taking the lines also empties the capture, so the count of one below belongs to this case
    // alone.
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("MDFMsgDGBlockBusLoggingEthernet_4_10::addData"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Wrong trace message"), std::string::npos) << lines[0];
    EXPECT_EQ(group.getSize(), size);
    EXPECT_EQ(group.getCGBlock().getCycleCount(), 1u);
  }
  const ReadBack back = file.finish({&group});
  ASSERT_EQ(back.status, 0) << back.lines.back();
  EXPECT_EQ(back.frames, std::vector<std::string>{ethLine(100, 1, 0x0800, frame)});
}

TEST(MDF41EthernetGroup, TheLongestCountableFrameIsStoredWhole) {
  // 65535 payload bytes fill both 16-bit counts exactly. One byte more is refused, as the test of
  // refused messages shows.
  const Bytes frame = sentinelFrame(14 + 65535);
  const auto message = spyFrame(0, frame);
  testsupport::TempDir dir;
  GroupFile file(dir);
  MDFMsgDGBlockBusLoggingEthernet_4_10 group(*message, "LAN", &managerIdentity);
  EXPECT_EQ(group.addData(*message, 7), 35u + 65535u);
  const ReadBack back = file.finish({&group});
  ASSERT_EQ(back.status, 0) << back.lines.back();
  ASSERT_EQ(back.frames.size(), 1u);
  EXPECT_EQ(back.frames[0], ethLine(7, 1, 0x0800, frame));
}

TEST(MDF41EthernetGroup, StreamedFramesOfEveryKindComeBackInOrder) {
  // Ethernet frames of both directions and MII frames of one channel share the group; with a
  // small block limit records and payloads leave memory in many blocks while they come.
  testsupport::TempDir dir;
  GroupFile file(dir);
  // The group is set up from an MII frame of the bare header, yet must take spy frames of channel
  // 5 as well.
  const auto first = miiFrame(5, sentinelFrame(14));
  // The group writes into the file's stream while frames arrive. Nothing else may write to that
  // stream until finish().
  MDFMsgDGBlockBusLoggingEthernet_4_10 group(*first, "LAN", &managerIdentity, file.sink(), 256);
  std::vector<std::string> expected;
  uint32_t seed = 12345;
  for (uint64_t i = 0; i < 300; ++i) {
    // A fixed generator instead of a random one keeps the lengths the same in every run, so a
    // failure can be repeated. Overflow of the unsigned 32-bit seed wraps and is well defined.
    seed = seed * 1103515245u + 12345u;
    // Lengths run from 14, an empty payload, to 1513. The loop index goes into the EtherType, low
    // byte first, which makes each frame distinct and exposes swapped records.
    const Bytes frame = sentinelFrame(14 + (seed >> 16) % 1500, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8));
    std::unique_ptr<MessageBase> message;
    switch (i % 3) {
      case 0: message = spyFrame(5, frame); break;
      case 1: message = spyFrame(5, frame, ETHPROTO_MII, true); break;
      default: message = miiFrame(5, frame); break;
    }
    ASSERT_EQ(group.addData(*message, i * 1000), 35 + frame.size() - 14) << "frame " << i << ", seed 12345";
    // Mirrors the byte order above: the first type byte is the high one on the wire. For i = 258
    // the bytes are 02 01, so the type is 0x0201 = 513.
    expected.push_back(ethLine(i * 1000, 6, (i & 0xff) << 8 | i >> 8, frame));
  }
  // Asked before finish(), so a failed write during streaming is reported as such and not just as
  // an unreadable file.
  EXPECT_FALSE(group.hasDataWriteFailed());
  const ReadBack back = file.finish({&group});
  ASSERT_EQ(back.status, 0) << back.lines.back();
  // A data list links several data blocks. 300 records of 35 bytes make 10500 bytes against a
  // limit of 256, so a list is expected. Without this check the test could pass with everything
  // held in memory.
  EXPECT_TRUE(back.has("data=##DL")) << "records were not streamed in blocks";
  EXPECT_EQ(back.frames, expected);
}

TEST(MDF41AnalogGroup, SamplesComeBackWithValueExponentAndUnitTexts) {
  struct Case {
    std::string name;
    uint16_t port;
    int32_t value;
    int8_t exponent;
    AnalogTraceMessage::unit_t unit;
    std::string line;
    std::string acquisition;
  };
  // The record lines show the raw number, then its converted text in brackets. Exponents 5 and -2
  // lie inside the table's range but have no entry, so they fall to the default 'n/a'. Port 256
  // separates two rules: the bus channel keeps the whole number, 256 + 1 = 257, while the
  // acquisition name uses the low 8 bits and reads ANALOG_IN0. 2147483647 is the largest 32-bit
  // signed value. C2 B5 is the micro sign in UTF-8.
  const Case cases[] = {
      {"millivolts on port 2", 2, 1234, -3, AnalogTraceMessage::UNIT_VOLT,
       "BusChannel=3 | Data=1234 | Exponent=-3('m') | Unit=2('V')", "'ANALOG_IN2'"},
      {"negative amperes", 0, -5, 0, AnalogTraceMessage::UNIT_AMPERE,
       "BusChannel=1 | Data=-5 | Exponent=0('') | Unit=3('A')", "'ANALOG_IN0'"},
      {"micro prefix, plain number", 7, 2147483647, -6, AnalogTraceMessage::UNIT_NUMBER,
       "BusChannel=8 | Data=2147483647 | Exponent=-6('\xC2\xB5') | Unit=1('')", "'ANALOG_IN7'"},
      {"exponent 5 without a prefix", 1, 3, 5, AnalogTraceMessage::UNIT_NONE,
       "BusChannel=2 | Data=3 | Exponent=5('n/a') | Unit=0('')", "'ANALOG_IN1'"},
      {"exponent -2 without a prefix", 1, 3, -2, AnalogTraceMessage::UNIT_VOLT,
       "BusChannel=2 | Data=3 | Exponent=-2('n/a') | Unit=2('V')", "'ANALOG_IN1'"},
      {"port 256 keeps its samples", 256, -1, 24, AnalogTraceMessage::UNIT_VOLT,
       "BusChannel=257 | Data=-1 | Exponent=24('Y') | Unit=2('V')", "'ANALOG_IN0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    GroupFile file(dir);
    const auto sample = analogSample(c.port, c.value, c.exponent, c.unit);
    MDFMsgDGBlockBusLoggingAnalog_4_10 group(*sample, "Inputs", &managerIdentity);
    // The record has no variable part: 8 bytes of time, 2 of bus channel, 4 of data, 1 of exponent
    // and 1 of unit make 16.
    EXPECT_EQ(group.addData(*sample, 42), 16u);
    const ReadBack back = file.finish({&group});
    ASSERT_EQ(back.status, 0) << back.lines.back();
    EXPECT_EQ(back.frames, std::vector<std::string>{"frame Analog_DataFrame t_ns=42 | " + c.line});
    EXPECT_TRUE(back.has("cycles=1 | flags=6 | separator=46 | data_bytes=16 | invalidation_bytes=0 | name=" +
                         c.acquisition))
        << back.lineWith("cg ");
    // Bus type 1 is "other" in MDF, as input samples belong to none of the named buses.
    EXPECT_TRUE(back.has("si type=2 | bus=1")) << back.lineWith("cg ");
  }
}

TEST(MDF41AnalogGroup, ExponentAndUnitTablesAreValueToTextConversions) {
  testsupport::TempDir dir;
  GroupFile file(dir);
  const auto sample = analogSample(2, 1, 0, AnalogTraceMessage::UNIT_VOLT);
  MDFMsgDGBlockBusLoggingAnalog_4_10 group(*sample, "Inputs", &managerIdentity);
  const ReadBack back = file.finish({&group});
  ASSERT_EQ(back.status, 0) << back.lines.back();
  // Conversion type 7 is value to text. The 20 values pair with the first 20 texts by position,
  // and the 21st text is the default for values not listed. An entry inserted in one list must
  // therefore go to the same place in the other. Flag 2 marks the range as valid.
  EXPECT_TRUE(back.has("cc type=7 | precision=255 | flags=2 | range=-24.0..24.0 | values=[-24.0, -21.0, -18.0, -15.0,"
                       " -12.0, -9.0, -6.0, -3.0, -1.0, 0.0, 1.0, 2.0, 3.0, 6.0, 9.0, 12.0, 15.0, 18.0, 21.0, 24.0]"
                       " | refs=['y', 'z', 'a', 'f', 'p', 'n', '\xC2\xB5', 'm', 'd', '', 'de', 'h', 'k', 'M', 'G', 'T',"
                       " 'P', 'E', 'Z', 'Y', 'n/a'] | unit='Exponent'"));
  // Four values and five texts, the last again being the default. Units 0 and 1 both have an empty
  // text, so only the raw number tells them apart.
  EXPECT_TRUE(back.has("cc type=7 | precision=255 | flags=2 | range=0.0..3.0 | values=[0.0, 1.0, 2.0, 3.0]"
                       " | refs=['', '', 'V', 'A', 'n/a'] | unit='Unit'"));
  const std::string exponent = back.lineWith("cn name='Analog_DataFrame.Exponent'");
  // Data type 2 is a signed integer. Read as unsigned, an exponent of -3 would become 253 and miss
  // its entry.
  EXPECT_NE(exponent.find("data_type=2 | bit_offset=0 | byte_offset=14 | bit_count=8"), std::string::npos)
      << exponent;
  EXPECT_NE(exponent.find("comment='Tens exponent of signal data'"), std::string::npos) << exponent;
  EXPECT_NE(back.lineWith("cn name='Analog_DataFrame.Data'").find("byte_offset=10 | bit_count=32"),
            std::string::npos);
}

TEST(MDF41DigitalGroup, SamplesComeBackWithMaskAndData) {
  struct Case {
    std::string name;
    uint16_t port;
    uint16_t mask;
    uint16_t data;
    std::string line;
    std::string acquisition;
  };
  // Port 300 needs more than 8 bits: the bus channel is 301, while the name takes the low 8 bits,
  // 300 - 256 = 44. The mask is stored beside the data, so a line that reads 0 can be told from
  // one that was not sampled.
  const Case cases[] = {
      {"low byte of port 0", 0, 0x00ff, 0x0012, "BusChannel=1 | Mask=255 | Data=18", "'DIGITAL_IN0'"},
      {"all lines of port 7", 7, 0xffff, 0x8001, "BusChannel=8 | Mask=65535 | Data=32769", "'DIGITAL_IN7'"},
      {"port 300 keeps its samples", 300, 0x0001, 0x0000, "BusChannel=301 | Mask=1 | Data=0", "'DIGITAL_IN44'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    GroupFile file(dir);
    const auto sample = digitalSample(c.port, c.mask, c.data);
    MDFMsgDGBlockBusLoggingDigital_4_10 group(*sample, "Inputs", &managerIdentity);
    // 8 bytes of time and three 16-bit members, bus channel, mask and data, make 14.
    EXPECT_EQ(group.addData(*sample, 9), 14u);
    const ReadBack back = file.finish({&group});
    ASSERT_EQ(back.status, 0) << back.lines.back();
    EXPECT_EQ(back.frames, std::vector<std::string>{"frame Digital_DataFrame t_ns=9 | " + c.line});
    EXPECT_TRUE(back.has("cycles=1 | flags=6 | separator=46 | data_bytes=14 | invalidation_bytes=0 | name=" +
                         c.acquisition))
        << back.lineWith("cg ");
  }
}

TEST(MDF41InputGroups, SamplesOfAnotherPortOrClassAreRefused) {
  // Port 258 shares its low 8 bits with port 2: only the whole port number tells them apart.
  const auto analog2 = analogSample(2, 10, 0, AnalogTraceMessage::UNIT_VOLT);
  const auto digital2 = digitalSample(2, 1, 1);
  // These groups get no stream and are never written to a file; their return values, cycle counts
  // and log lines are enough here.
  MDFMsgDGBlockBusLoggingAnalog_4_10 analogGroup(*analog2, "Inputs", &managerIdentity);
  MDFMsgDGBlockBusLoggingDigital_4_10 digitalGroup(*digital2, "Inputs", &managerIdentity);
  struct Case {
    std::string name;
    MDFMsgDGBlockBusLoggingBase_4_10* group;
    std::unique_ptr<MessageBase> message;
    std::string method;
  };
  // The expected method is that of the group, not of the message, since the receiving group is the
  // one that refuses and logs.
  Case cases[] = {
      {"analog port 3", &analogGroup, analogSample(3, 10, 0, AnalogTraceMessage::UNIT_VOLT),
       "MDFMsgDGBlockBusLoggingAnalog_4_10::addData"},
      {"analog port 258", &analogGroup, analogSample(258, 10, 0, AnalogTraceMessage::UNIT_VOLT),
       "MDFMsgDGBlockBusLoggingAnalog_4_10::addData"},
      {"digital sample to the analog group", &analogGroup, digitalSample(2, 1, 1),
       "MDFMsgDGBlockBusLoggingAnalog_4_10::addData"},
      {"digital port 258", &digitalGroup, digitalSample(258, 1, 1), "MDFMsgDGBlockBusLoggingDigital_4_10::addData"},
      {"analog sample to the digital group", &digitalGroup, analogSample(2, 10, 0, AnalogTraceMessage::UNIT_VOLT),
       "MDFMsgDGBlockBusLoggingDigital_4_10::addData"},
      {"Ethernet frame to the digital group", &digitalGroup, spyFrame(2, sentinelFrame(60)),
       "MDFMsgDGBlockBusLoggingDigital_4_10::addData"},
  };
  testsupport::LogCapture log;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.group->addData(*c.message, 5), 0u);
    // The two groups are shared by the cases, so a sample wrongly taken by one case would also
    // fail the later cases of that group.
    EXPECT_EQ(c.group->getCGBlock().getCycleCount(), 0u);
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.method), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Wrong trace message"), std::string::npos) << lines[0];
  }
}

TEST(MDF41BusLoggingGroups, AGroupSetUpFromAnotherClassSaysSoAndTakesNothing) {
  const auto analog = analogSample(0, 1, 0, AnalogTraceMessage::UNIT_VOLT);
  const auto frame = spyFrame(0, sentinelFrame(60));
  const auto digital = digitalSample(0, 1, 1);
  // Has to exist before the groups are built, because the setup lines are logged during
  // construction.
  testsupport::LogCapture log;
  struct Case {
    std::string name;
    std::unique_ptr<MDFMsgDGBlockBusLoggingBase_4_10> group;
    // Not owned: it points to one of the messages above, which live until the test ends. The
    // message has the class the group is made for.
    const MessageBase* fitting;
    std::string method;
  };
  // Filled one at a time instead of in an initializer list, so that the log can be taken after
  // each construction and each setup line is matched to its own group.
  Case cases[3];
  cases[0] = {"Ethernet group from an analog sample",
              std::make_unique<MDFMsgDGBlockBusLoggingEthernet_4_10>(*analog, "LAN", &managerIdentity), frame.get(),
              "MDFMsgDGBlockBusLoggingEthernet_4_10::setup"};
  const std::vector<std::string> ethernetSetup = log.take();
  cases[1] = {"analog group from an Ethernet frame",
              std::make_unique<MDFMsgDGBlockBusLoggingAnalog_4_10>(*frame, "In", &managerIdentity), analog.get(),
              "MDFMsgDGBlockBusLoggingAnalog_4_10::setup"};
  const std::vector<std::string> analogSetup = log.take();
  cases[2] = {"digital group from an analog sample",
              std::make_unique<MDFMsgDGBlockBusLoggingDigital_4_10>(*analog, "In", &managerIdentity), digital.get(),
              "MDFMsgDGBlockBusLoggingDigital_4_10::setup"};
  const std::vector<std::string> digitalSetup = log.take();
  const std::vector<std::string>* setupLines[] = {&ethernetSetup, &analogSetup, &digitalSetup};
  for (std::size_t i = 0; i < 3; ++i) {
    Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(setupLines[i]->size(), 1u);
    EXPECT_NE(setupLines[i]->front().find(c.method), std::string::npos) << setupLines[i]->front();
    EXPECT_NE(setupLines[i]->front().find("cannot cast message "), std::string::npos) << setupLines[i]->front();
    // Even a message of the right class on channel or port 0 is refused, because the failed setup
    // gave the group nothing to match it against. The refusal logs one line of its own, separate
    // from the setup line taken earlier.
    EXPECT_EQ(c.group->addData(*c.fitting, 1), 0u);
    EXPECT_TRUE(log.take().size() == 1u);
    EXPECT_EQ(c.group->getCGBlock().getCycleCount(), 0u);
  }
}

} // namespace mdf41ethtest
