#include "messages/core/ChannelOffsetRenumbering.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ChannelStartOffsets.h"
#include "common/ClientLogHandler.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "ContainerTestSupport.h"
#include "messages/MessageTestSupport.h"
#include "support/CapturedLines.h"

namespace ChannelOffsetRenumberingTest {

namespace {

using msgtest::Bytes;
using Setter = void (ChannelStartOffsets::*)(int32_t);

constexpr uint64_t kTime = 0x0102030405060708;

ChannelStartOffsets offsetsWith(std::initializer_list<std::pair<Setter, int32_t>> values) {
  ChannelStartOffsets offsets;
  for (const auto& [set, value] : values) (offsets.*set)(value);
  return offsets;
}

Bytes record(uint16_t id, const Bytes& payload, bool withSync = false) {
  return msgtest::buildRecord(id, kTime, payload, 0x1234, withSync);
}

// An XCP command packet: transport, direction, ECU index, header (Ethernet only), identification, no
// time stamp, one data byte, no tail, CAN identifier, frame format, CAN channel.
Bytes xcpPayload(uint8_t transport, uint8_t ecu, uint8_t canChannel) {
  Bytes p{transport, 2, ecu};
  if (transport == 1) p.insert(p.end(), {4, 0x05, 0x00, 0x01, 0x00});  // LEN and CTR
  else p.push_back(0);
  p.insert(p.end(), {5, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0x00, 0});
  if (transport == 1) {
    for (const std::string text : {"192.168.0.1", "192.168.0.2", "255.255.255.0"}) {
      p.push_back(static_cast<uint8_t>(text.size()));
      msgtest::appendText(p, text);
    }
    msgtest::append16(p, 5555);
    p.push_back(0);
  } else {
    msgtest::append32(p, 0x7E0);
    p.insert(p.end(), {0, canChannel});
  }
  return p;
}

struct RawCase {
  const char* name;
  Bytes in;
  ChannelStartOffsets offsets;
  Bytes out;
};

std::vector<RawCase> rawCases() {
  using O = ChannelStartOffsets;
  const Bytes analogIn = [] {
    Bytes p;
    for (uint16_t port : {uint16_t{1}, uint16_t{0xFFFF}}) {
      msgtest::append16(p, port);
      p.insert(p.end(), 7, 0xEE);
    }
    p.push_back(0x00);  // a partial entry: one byte of a port number
    return p;
  }();
  Bytes analogOut = analogIn;
  analogOut[1] = 3;                   // 1 + 2
  analogOut[9] = 0, analogOut[10] = 1;  // 0xFFFF + 2 wraps to 1
  return {
      {"CAN ext", record(MSGID_CAN_EXT, {3, 9}), offsetsWith({{&O::setCANOffset, 5}}), record(MSGID_CAN_EXT, {7, 9})},
      {"CAN ext wraps", record(MSGID_CAN_EXT, {250}), offsetsWith({{&O::setCANOffset, 10}}), record(MSGID_CAN_EXT, {3})},
      {"CAN ext behind a sync word", record(MSGID_CAN_EXT, {3}, true), offsetsWith({{&O::setCANOffset, 5}}),
       record(MSGID_CAN_EXT, {7}, true)},
      {"CAN ext without channel byte", record(MSGID_CAN_EXT, {}), offsetsWith({{&O::setCANOffset, 5}}),
       record(MSGID_CAN_EXT, {})},
      {"serial", record(MSGID_SERIAL, {0}), offsetsWith({{&O::setSerialOffset, 3}}), record(MSGID_SERIAL, {2})},
      {"LIN", record(MSGID_LIN, {1}), offsetsWith({{&O::setLINOffset, 4}}), record(MSGID_LIN, {4})},
      {"TTY", record(MSGID_TTY, {1}), offsetsWith({{&O::setTTYOffset, 2}}), record(MSGID_TTY, {2})},
      {"Ethernet RX below 100", record(MSGID_ETHERNET_RX, {99}),
       offsetsWith({{&O::setEthernetOffset, 5}, {&O::setEthernetFPGAEOffset, 3}}), record(MSGID_ETHERNET_RX, {103})},
      {"Ethernet RX without channel byte", record(MSGID_ETHERNET_RX, {}),
       offsetsWith({{&O::setEthernetOffset, 5}, {&O::setEthernetFPGAEOffset, 3}}), record(MSGID_ETHERNET_RX, {})},
      {"Ethernet TX from 100", record(MSGID_ETHERNET_TX, {101}),
       offsetsWith({{&O::setEthernetOffset, 5}, {&O::setEthernetFPGAEOffset, 3}}), record(MSGID_ETHERNET_TX, {103})},
      {"MII", record(MSGID_MII, {0, 0, 1}), offsetsWith({{&O::setMIIOffset, 3}}), record(MSGID_MII, {0, 0, 3})},
      {"MII without channel byte", record(MSGID_MII, {0, 1}), offsetsWith({{&O::setMIIOffset, 3}}),
       record(MSGID_MII, {0, 1})},
      {"FlexRay ext", record(MSGID_FLEXRAY_EXT, {0, 2}), offsetsWith({{&O::setFlexRayOffset, 3}}),
       record(MSGID_FLEXRAY_EXT, {0, 4})},
      {"analog ports and a partial entry", record(MSGID_ANALOG, analogIn), offsetsWith({{&O::setAnalogOffset, 3}}),
       record(MSGID_ANALOG, analogOut)},
      {"GPIO ports 7 apart", record(MSGID_GPIO, {0, 1, 9, 9, 9, 9, 9, 0, 2}), offsetsWith({{&O::setGpioOffset, 2}}),
       record(MSGID_GPIO, {0, 2, 9, 9, 9, 9, 9, 0, 3})},
      {"CCP DTO", record(MSGID_CCP_DTO, {0x31, 0, 2}),
       offsetsWith({{&O::setCANOffset, 3}, {&O::setCCPXCPOffset, 2}}), record(MSGID_CCP_DTO, {0x51, 0, 3})},
      {"CCP CRO wraps within the nibble", record(MSGID_CCP_CRO, {0xF7, 0, 0}), offsetsWith({{&O::setCANOffset, 3}}),
       record(MSGID_CCP_CRO, {0x17, 0, 0})},
      {"ECU log of CCP", record(MSGID_ECU_LOG, {0, 1, 4}), offsetsWith({{&O::setCCPXCPOffset, 3}}),
       record(MSGID_ECU_LOG, {0, 1, 6})},
      {"ECU log of XCP", record(MSGID_ECU_LOG, {0, 2, 4}), offsetsWith({{&O::setCCPXCPOffset, 3}}),
       record(MSGID_ECU_LOG, {0, 2, 6})},
      {"ECU log of another protocol", record(MSGID_ECU_LOG, {0, 3, 4}), offsetsWith({{&O::setCCPXCPOffset, 3}}),
       record(MSGID_ECU_LOG, {0, 3, 4})},
      {"PHY status of Ethernet", record(MSGID_PHY_STATUS, {6, 1}), offsetsWith({{&O::setEthernetOffset, 4}}),
       record(MSGID_PHY_STATUS, {6, 4})},
      {"PHY status ext of FPGA Ethernet", record(MSGID_PHY_STATUS_EXT, {6, 100}),
       offsetsWith({{&O::setEthernetOffset, 4}, {&O::setEthernetFPGAEOffset, 2}}), record(MSGID_PHY_STATUS_EXT, {6, 101})},
      {"PHY status of MII", record(MSGID_PHY_STATUS, {19, 1}), offsetsWith({{&O::setMIIOffset, 2}}),
       record(MSGID_PHY_STATUS, {19, 2})},
      {"PHY status of LIN", record(MSGID_PHY_STATUS, {5, 1}), offsetsWith({{&O::setLINOffset, 4}}),
       record(MSGID_PHY_STATUS, {5, 1})},
      {"plain CAN", record(MSGID_CAN, {1, 2, 3}), offsetsWith({{&O::setCANOffset, 5}}), record(MSGID_CAN, {1, 2, 3})},
      {"MOST150", record(MSGID_MOST150, {1, 2, 3}), offsetsWith({{&O::setCANOffset, 5}}),
       record(MSGID_MOST150, {1, 2, 3})},
      {"XCP on CAN", record(MSGID_XCP, xcpPayload(2, 0, 0)),
       offsetsWith({{&O::setCANOffset, 2}, {&O::setCCPXCPOffset, 3}}), record(MSGID_XCP, xcpPayload(2, 2, 1))},
      {"XCP on CAN FD, CAN offset only", record(MSGID_XCP, xcpPayload(4, 0, 1)), offsetsWith({{&O::setCANOffset, 4}}),
       record(MSGID_XCP, xcpPayload(4, 0, 4))},
      {"XCP on Ethernet, CAN offset only", record(MSGID_XCP, xcpPayload(1, 0, 0)),
       offsetsWith({{&O::setCANOffset, 4}}), record(MSGID_XCP, xcpPayload(1, 0, 0))},
      {"XCP on Ethernet", record(MSGID_XCP, xcpPayload(1, 1, 0), true), offsetsWith({{&O::setCCPXCPOffset, 2}}),
       record(MSGID_XCP, xcpPayload(1, 2, 0), true)},
      {"three bytes", Bytes{0x00, 0x01, 0x0B}, offsetsWith({{&O::setCANOffset, 5}}), Bytes{0x00, 0x01, 0x0B}},
  };
}

// Registers the decoders and collects the client log's warnings while a test runs.
class ChannelOffsetRenumbering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { msgtest::registerFactoriesForTest(); }
  void SetUp() override {
    warnings().take();
    ClientLogHandler::addLogListener(&collect);
  }
  void TearDown() override { ClientLogHandler::removeLogListener(&collect); }

  static testsupport::CapturedLines& warnings() {
    static testsupport::CapturedLines captured;
    return captured;
  }
  static void collect(const char* line) { warnings().add(line); }
  // Whether the last line logged holds the text (a decoder may log its own line before).
  static bool lastLineHolds(const std::string& text) {
    const std::vector<std::string> got = warnings().take();
    return !got.empty() && got.back().find(text) != std::string::npos;
  }
};

TEST_F(ChannelOffsetRenumbering, RenumbersEachRecordKind) {
  for (const RawCase& c : rawCases()) {
    Bytes raw = c.in;
    Bytes channels{42};
    applyChannelOffsets(raw, channels, c.offsets);
    EXPECT_EQ(raw, c.out) << c.name;
    EXPECT_EQ(channels, Bytes{42}) << c.name << ": only containers refill the channel list";
  }
}

// Bytes behind a record's length word (here the next record of a stream) are no part of it: a
// record too short for its channel byte keeps the bytes that follow it, and every record is
// renumbered as if they were not there.
TEST_F(ChannelOffsetRenumbering, BytesBehindTheRecordStay) {
  const Bytes next = record(MSGID_CAN_EXT, {3}, true);
  for (const RawCase& c : rawCases()) {
    Bytes raw = c.in;
    raw.insert(raw.end(), next.begin(), next.end());
    Bytes expected = c.out;
    expected.insert(expected.end(), next.begin(), next.end());
    Bytes channels;
    applyChannelOffsets(raw, channels, c.offsets);
    EXPECT_EQ(raw, expected) << c.name;
  }
}

// Offsets that are not set (all 1, or 0 which stores 1) change no record.
TEST_F(ChannelOffsetRenumbering, UnsetOffsetsChangeNothing) {
  ChannelStartOffsets zeros;
  for (Setter set : {&ChannelStartOffsets::setCANOffset, &ChannelStartOffsets::setEthernetFPGAEOffset,
                     &ChannelStartOffsets::setCCPXCPOffset, &ChannelStartOffsets::setAnalogOffset})
    (zeros.*set)(0);
  for (const ChannelStartOffsets& offsets : {ChannelStartOffsets{}, zeros}) {
    ASSERT_FALSE(offsets.hasOffsets());
    for (const RawCase& c : rawCases()) {
      Bytes raw = c.in;
      Bytes channels;
      applyChannelOffsets(raw, channels, offsets);
      EXPECT_EQ(raw, c.in) << c.name;
    }
  }
}

TEST(ChannelOffsetDelta, IsFirstNumberLessOneAndZeroForZero) {
  EXPECT_EQ(channelOffsetDelta(0), 0);
  EXPECT_EQ(channelOffsetDelta(1), 0);
  EXPECT_EQ(channelOffsetDelta(5), 4);
}

// Bytes behind an XCP record's last field are dropped by its writer: the record is rebuilt with
// its new, shorter length word instead of being written over its old bytes, which would leave
// stale bytes behind the length word's end.
TEST_F(ChannelOffsetRenumbering, XcpRecordIsRebuiltWithItsNewLength) {
  for (bool withSync : {false, true}) {
    Bytes padded = xcpPayload(2, 0, 0);
    padded.insert(padded.end(), {0xAB, 0xCD, 0xEF});
    Bytes raw = record(MSGID_XCP, padded, withSync);
    Bytes channels;
    applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setCCPXCPOffset, 3}}));
    const Bytes expected = record(MSGID_XCP, xcpPayload(2, 2, 0), withSync);
    EXPECT_EQ(raw, expected) << withSync;
    const size_t base = withSync ? 2 : 0;
    EXPECT_EQ(MessageArray(raw.data() + base, raw.size() - base).getRecordSize(), raw.size() - base);
  }
}

TEST_F(ChannelOffsetRenumbering, UndecodableXcpRecordStaysAsItIs) {
  const Bytes in = record(MSGID_XCP, {2, 2, 0});
  Bytes raw = in;
  Bytes channels;
  applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setCCPXCPOffset, 3}}));
  EXPECT_EQ(raw, in);
  EXPECT_TRUE(lastLineHolds("XCP record not decodable, channels kept"));
}

Bytes containerRecord(bool compression, const Bytes& channels, bool withSync) {
  const CANExtTraceMessage first(1000);
  const CANExtTraceMessage second(2000);
  ContainerMessage container(compression, std::vector<const MessageBase*>{&first, &second});
  container.setChannels(channels);
  container.setTimeStamp(kTime);
  container.setFlagWord(0x1234);
  Bytes out;
  EXPECT_NE(container.serialize(out, withSync, false), 0u);
  return out;
}

TEST_F(ChannelOffsetRenumbering, ContainerIsRebuiltWithRenumberedChannels) {
  const ChannelStartOffsets offsets = offsetsWith({{&ChannelStartOffsets::setEthernetFPGAEOffset, 3}});
  for (bool compression : {false, true}) {
    for (bool withSync : {false, true}) {
      Bytes raw = containerRecord(compression, {1, 255, 2}, withSync);
      Bytes channels{9, 9, 9, 9};
      applyChannelOffsets(raw, channels, offsets);
      EXPECT_EQ(raw, containerRecord(compression, {3, 255, 4}, withSync)) << compression << withSync;
      EXPECT_EQ(channels, (Bytes{3, 255, 4})) << compression << withSync;
    }
  }
}

// Only the FPGA Ethernet first number rebuilds a container; other set offsets leave it.
TEST_F(ChannelOffsetRenumbering, ContainerStaysWithoutFpgaEthernetOffset) {
  const Bytes in = containerRecord(true, {1, 255, 2}, false);
  Bytes raw = in;
  Bytes channels{7};
  applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setEthernetOffset, 5}}));
  EXPECT_EQ(raw, in);
  EXPECT_EQ(channels, Bytes{7});
}

// Packed records are renumbered as bytes: one that does not decode is no obstacle and stays as
// it is.
TEST_F(ChannelOffsetRenumbering, ContainerWithAnUndecodableRecordIsRenumberedAroundIt) {
  const Bytes unknown = record(0x7777, {1, 2, 3});
  const Bytes ethernet = msgtest::ethernetRecord(MSGID_ETHERNET_RX, 4);
  for (bool compressed : {false, true}) {
    Bytes raw = msgtest::buildContainer(msgtest::containerOf({unknown, ethernet}, compressed, {5}));
    Bytes channels;
    applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setEthernetFPGAEOffset, 3}}));
    EXPECT_EQ(raw, msgtest::buildContainer(
                       msgtest::containerOf({unknown, msgtest::ethernetRecord(MSGID_ETHERNET_RX, 6)}, compressed, {7})))
        << compressed;
    EXPECT_EQ(channels, Bytes{7});
  }
}

constexpr uint64_t kMiiTime = 0x010203040506070B;

Bytes miiRecord(uint8_t channel) {
  return msgtest::buildRecord(MSGID_MII, kMiiTime, {0x01, 0x02, channel, 0xDE, 0xAD, 0xBE, 0xEF, 0x08, 0x00});
}

// The packed records as renumbering by delta leaves them: the channel byte of every Ethernet and
// MII record moved, every other byte as it was.
std::vector<Bytes> shifted(std::vector<Bytes> records, uint8_t delta) {
  for (Bytes& r : records) {
    const uint16_t id = readUInt16BE(r.data() + 2);
    const size_t at = id == MSGID_MII ? 16 : 14;
    if ((id == MSGID_ETHERNET_RX || id == MSGID_ETHERNET_TX || id == MSGID_MII) && at < r.size())
      r[at] = static_cast<uint8_t>(r[at] + delta);
  }
  return records;
}

ChannelStartOffsets fpgaEthernet(int32_t firstChannel) {
  return offsetsWith({{&ChannelStartOffsets::setEthernetFPGAEOffset, firstChannel}});
}

// The records a container holds besides the renumbered Ethernet and MII records come back byte
// for byte, although their classes would not write them back so (the MOST25 trailer words, the
// GPS receiver's talker code), plain and compressed, behind a sync word or not.
TEST_F(ChannelOffsetRenumbering, ContainerKeepsItsOtherRecordsByteForByte) {
  const std::vector<Bytes> records{msgtest::ethernetRecord(MSGID_ETHERNET_RX, 1), msgtest::most25ControlWithTrailer(),
                                   msgtest::gpsCombinedReceiver(), miiRecord(2),
                                   msgtest::ethernetRecord(MSGID_ETHERNET_TX, 120)};
  for (bool compressed : {false, true}) {
    for (bool withSync : {false, true}) {
      SCOPED_TRACE(std::string(compressed ? "compressed" : "plain") + (withSync ? ", sync word" : ""));
      msgtest::ContainerFields in = msgtest::containerOf(records, compressed, {1, 255, 2});
      in.withSync = withSync;
      in.flagWord = 0x1234;
      msgtest::ContainerFields out = msgtest::containerOf(shifted(records, 2), compressed, {3, 255, 4});
      out.withSync = withSync;
      out.flagWord = 0x1234;
      Bytes raw = msgtest::buildContainer(in);
      Bytes channels;
      applyChannelOffsets(raw, channels, fpgaEthernet(3));
      EXPECT_EQ(raw, msgtest::buildContainer(out));
      EXPECT_EQ(channels, (Bytes{3, 255, 4}));
    }
  }
  EXPECT_EQ(warnings().take(), std::vector<std::string>{});
}

// Over the fixtures of every record type: renumbering changes only the Ethernet and MII channel
// bytes and the channel list, renumbering back gives the container back byte for byte, and a
// delta of 256 (which changes no byte) leaves it as it is. Header, fill, compression byte and
// block size are the record's own.
TEST_F(ChannelOffsetRenumbering, EveryRecordTypeComesBackAfterRenumberingAndBack) {
  std::vector<std::pair<std::string, std::vector<Bytes>>> sets;
  std::vector<Bytes> oneOfEach;
  for (auto [id, records] : msgtest::corpusRecordsById()) {
    oneOfEach.push_back(records.front());
    // A bare header last in the unpacked bytes is not split off; the GPS record goes last.
    records.insert(records.begin(), msgtest::ethernetRecord(MSGID_ETHERNET_TX, 9));
    records.push_back(msgtest::gpsCombinedReceiver());
    sets.emplace_back("ID " + std::to_string(id), records);
  }
  oneOfEach.push_back(msgtest::gpsCombinedReceiver());
  sets.emplace_back("one of each", oneOfEach);
  warnings().take();

  for (const auto& [what, records] : sets) {
    for (bool compressed : {false, true}) {
      for (uint8_t compressionByte : {uint8_t{1}, uint8_t{2}}) {
        if (!compressed && compressionByte == 2) continue;
        SCOPED_TRACE(what + (compressed ? ", compressed " + std::to_string(compressionByte) : ", plain"));
        msgtest::ContainerFields in = msgtest::containerOf(records, compressed, {1, 2});
        in.fill = {0xFF};
        in.flagWord = 0x0F0F;
        if (compressed) in.compression = compressionByte;
        msgtest::ContainerFields out = msgtest::containerOf(shifted(records, 5), compressed, {6, 7});
        out.fill = in.fill;
        out.flagWord = in.flagWord;
        out.compression = in.compression;
        const Bytes original = msgtest::buildContainer(in);

        Bytes raw = original;
        Bytes channels;
        applyChannelOffsets(raw, channels, fpgaEthernet(6));
        EXPECT_EQ(raw, msgtest::buildContainer(out));
        EXPECT_EQ(channels, (Bytes{6, 7}));
        applyChannelOffsets(raw, channels, fpgaEthernet(252));
        EXPECT_EQ(raw, original);
        EXPECT_EQ(channels, (Bytes{1, 2}));
        applyChannelOffsets(raw, channels, fpgaEthernet(257));
        EXPECT_EQ(raw, original);
      }
    }
  }
  EXPECT_EQ(warnings().take(), std::vector<std::string>{});
}

// A compressed container without records has nothing to compress again: its channel list is
// renumbered, its payload kept, and the compressor is not asked to pack an empty block (which
// it refuses with ILLEGAL_BLOCK_SIZE).
TEST_F(ChannelOffsetRenumbering, CompressedContainerWithoutRecordsIsRenumberedQuietly) {
  msgtest::ContainerFields packedEmpty;
  packedEmpty.compression = 1;
  packedEmpty.channels = {1, 2};
  msgtest::ContainerFields countZero = msgtest::containerOf({msgtest::gpsCombinedReceiver()}, true, {1, 2});
  countZero.count = 0;  // bytes that the reader leaves
  for (const msgtest::ContainerFields& in : {packedEmpty, countZero}) {
    msgtest::ContainerFields out = in;
    out.channels = {3, 4};
    Bytes raw = msgtest::buildContainer(in);
    Bytes channels;
    testing::internal::CaptureStderr();
    applyChannelOffsets(raw, channels, fpgaEthernet(3));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(raw, msgtest::buildContainer(out));
    EXPECT_EQ(channels, (Bytes{3, 4}));
  }
}

// What a reader unpacks from a container record: the decompress result and the records written
// back, or nothing for a record that is no container.
std::pair<bool, std::vector<Bytes>> readerView(const Bytes& record) {
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  auto* c = dynamic_cast<ContainerMessage*>(m.get());
  if (c == nullptr) return {false, {}};
  const bool whole = c->decompress(c->getNumOfMsg(), c->getPayload().data(), c->getPayload().size());
  std::vector<Bytes> records;
  for (const auto& inner : c->getMessages()) {
    Bytes r;
    inner->serialize(r, false, false);
    records.push_back(r);
  }
  return {whole, records};
}

// A compressed payload cut short decodes to fewer bytes than its block size, and a stream packed
// again decodes to other bytes behind them: renumbering must not change what a reader splits
// off (it would find other records, or none), nor the bytes from pass to pass. Every cut either
// leaves the record as it is or gives the reader the same records with the channels moved.
TEST_F(ChannelOffsetRenumbering, CutCompressedPayloadUnpacksAsBefore) {
  const std::vector<Bytes> records{msgtest::ethernetRecord(MSGID_ETHERNET_RX, 1), msgtest::most25ControlWithTrailer(),
                                   msgtest::gpsCombinedReceiver(), miiRecord(2),
                                   msgtest::ethernetRecord(MSGID_ETHERNET_TX, 120)};
  const msgtest::ContainerFields whole = msgtest::containerOf(records, true);
  for (size_t cut = 1; cut < whole.payload.size(); ++cut) {
    SCOPED_TRACE("payload cut to " + std::to_string(cut) + " bytes");
    msgtest::ContainerFields in = whole;
    in.payload.resize(cut);
    const Bytes original = msgtest::buildContainer(in);
    Bytes raw = original;
    Bytes channels;
    applyChannelOffsets(raw, channels, fpgaEthernet(5));
    // Renumbering back and again gives the same record: nothing drifts from pass to pass.
    Bytes again = raw;
    applyChannelOffsets(again, channels, fpgaEthernet(253));
    applyChannelOffsets(again, channels, fpgaEthernet(5));
    EXPECT_EQ(again, raw);
    if (raw == original) continue;
    const auto before = readerView(original);
    const auto after = readerView(raw);
    EXPECT_EQ(after.first, before.first);
    ASSERT_EQ(after.second.size(), before.second.size());
    for (size_t i = 0; i < before.second.size(); ++i) {
      const uint16_t id = readUInt16BE(records[i].data() + 2);
      if (id == MSGID_ETHERNET_RX || id == MSGID_ETHERNET_TX || id == MSGID_MII) continue;
      EXPECT_EQ(after.second[i], before.second[i]) << i;
    }
  }
  warnings().take();
}

// A container of a trace file (no sync word) whose length word is 0x55AA starts with the bytes
// of a sync word. It is renumbered as the container it is; read behind a sync word, its ID
// would pass for a length and its flag word for an ID (0x0004 an Ethernet record, whose channel
// byte would be the container's count).
TEST_F(ChannelOffsetRenumbering, ContainerWhoseLengthWordReadsAsSyncWord) {
  // Length word, ID to channel count, one channel, two fill bytes: the packed Ethernet record
  // gets the rest of the 0x55AA bytes.
  constexpr size_t kFrameBytes = 0x55AA + 2 - kRecordHeaderBytes - 15 - 1 - 2 - kRecordSyncBytes - kRecordHeaderBytes;
  const auto containerWith = [](uint8_t frameChannel, uint8_t listChannel, uint16_t flagWord, bool withSync) {
    Bytes frame(kFrameBytes, 0x5A);
    frame[0] = frameChannel;
    msgtest::ContainerFields f =
        msgtest::containerOf({msgtest::buildRecord(MSGID_ETHERNET_RX, kTime, frame)}, false, {listChannel});
    f.fill = {0xFF, 0xFF};
    f.flagWord = flagWord;
    f.withSync = withSync;
    return msgtest::buildContainer(f);
  };
  for (uint16_t flagWord : {uint16_t{0x0000}, uint16_t{MSGID_ETHERNET_RX}}) {
    for (bool withSync : {false, true}) {
      SCOPED_TRACE("flag word " + std::to_string(flagWord) + (withSync ? ", sync word" : ""));
      Bytes raw = containerWith(101, 100, flagWord, withSync);
      ASSERT_EQ(readUInt16BE(raw.data() + (withSync ? 2 : 0)), 0x55AA);
      Bytes channels;
      applyChannelOffsets(raw, channels, fpgaEthernet(3));
      EXPECT_EQ(raw, containerWith(103, 102, flagWord, withSync));
      EXPECT_EQ(channels, Bytes{102});
    }
  }
}

// A container whose payload cannot be split is left as it is, channel list included.
TEST_F(ChannelOffsetRenumbering, ContainerThatCannotBeUnpackedStaysAsItIs) {
  Bytes noSync = msgtest::packRecords({msgtest::ethernetRecord(MSGID_ETHERNET_RX, 1)});
  noSync[0] = 0x12;
  msgtest::ContainerFields plain;
  plain.count = 1;
  plain.channels = {1};
  plain.payload = noSync;
  msgtest::ContainerFields compressed = plain;
  compressed.compression = 1;
  compressed.payload = msgtest::compressBlock(noSync);
  compressed.blockSize = static_cast<uint16_t>(noSync.size());
  msgtest::ContainerFields garbage = compressed;
  garbage.payload = {0x00, 0x01, 0x02};
  garbage.blockSize = 3;  // below the compressor's least block: nothing decompresses
  for (const msgtest::ContainerFields& in : {plain, compressed, garbage}) {
    const Bytes original = msgtest::buildContainer(in);
    Bytes raw = original;
    Bytes channels{42};
    applyChannelOffsets(raw, channels, fpgaEthernet(3));
    EXPECT_EQ(raw, original);
    EXPECT_EQ(channels, Bytes{42});
    EXPECT_TRUE(lastLineHolds("container record cannot be renumbered, channels kept"));
  }
}

struct TesttoolsCase {
  const char* name;
  uint8_t interface;
  uint8_t channel;
  ChannelStartOffsets offsets;
  uint8_t shifted;
};

TEST(ShiftTesttoolsChannel, ShiftsByTheInterfaceBusAndStampsTheMainboard) {
  using O = ChannelStartOffsets;
  const TesttoolsCase cases[] = {
      {"LIN", 5, 2, offsetsWith({{&O::setLINOffset, 3}}), 4},
      {"CAN", 1, 0, offsetsWith({{&O::setCANOffset, 5}}), 4},
      {"Ethernet below 100", 6, 99, offsetsWith({{&O::setEthernetOffset, 2}, {&O::setEthernetFPGAEOffset, 4}}), 100},
      {"Ethernet from 100", 6, 100, offsetsWith({{&O::setEthernetOffset, 2}, {&O::setEthernetFPGAEOffset, 4}}), 103},
      {"CCP/XCP wraps", 11, 255, offsetsWith({{&O::setCCPXCPOffset, 3}}), 1},
      {"MII", 19, 1, offsetsWith({{&O::setMIIOffset, 2}}), 2},
      {"MOST150 keeps its channel", 8, 1, offsetsWith({{&O::setCANOffset, 5}}), 1},
  };
  for (const TesttoolsCase& c : cases) {
    for (int32_t mainboard : {0, 7}) {
      const Bytes raw = record(MSGID_TESTTOOLS, {0, c.interface, c.channel});
      MessageArray holder(raw.data(), raw.size());
      holder.setModuleIndex(2);
      ChannelStartOffsets offsets = c.offsets;
      offsets.setMainboardNumber(mainboard);
      holder.shiftTesttoolsChannel(offsets);
      EXPECT_EQ(holder.getTesttoolsChannel(), c.shifted) << c.name;
      EXPECT_EQ(holder.getModuleIndex(), mainboard == 0 ? 2u : 7u) << c.name;
    }
  }
}

// A record too short for the channel byte keeps its bytes and still takes the mainboard.
TEST(ShiftTesttoolsChannel, ShortRecordKeepsItsBytes) {
  const Bytes raw = record(MSGID_TESTTOOLS, {0, 5});
  MessageArray holder(raw.data(), raw.size());
  holder.shiftTesttoolsChannel(offsetsWith({{&ChannelStartOffsets::setLINOffset, 3}, {&ChannelStartOffsets::setMainboardNumber, 4}}));
  EXPECT_EQ(Bytes(holder.getRawBytes().begin(), holder.getRawBytes().end()), raw);
  EXPECT_EQ(holder.getModuleIndex(), 4u);
}

}  // namespace

}  // namespace ChannelOffsetRenumberingTest
