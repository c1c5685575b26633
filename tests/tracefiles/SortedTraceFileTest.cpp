#include "tracefiles/SortedTraceFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/CommonFunc.h"
#include "messages/core/BusTypeNames.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/SimpleMessage.h"
#include "messages/core/ChannelKey.h"
#include "rdb/RdbTraceBlock.h"
#include "support/TempDir.h"
#include "tracefiles/SortedSetNaming.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "QdtReadSupport.h"

namespace SortedTraceFileTest {
namespace {

using testsupport::TempDir;

constexpr uint64_t kFirst = 1'700'000'000'123'456;
constexpr uint64_t kFileTime = 1'700'000'000'000'000;

using qdtreadtest::readWithPython;

// The reader's lines that start with the word, without it.
std::vector<std::string> linesOf(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind(word + " ", 0) == 0) out.push_back(line.substr(word.size() + 1));
  }
  return out;
}

// "ID REL ABS" of each record line.
std::vector<std::string> recordHeads(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : linesOf(lines, "record")) {
    std::istringstream in(line);
    std::string offset, id, flags, rel, abs;
    in >> offset >> id >> flags >> rel >> abs;
    out.push_back(id + " " + rel + " " + abs);
  }
  return out;
}

MessageArray recordOf(const MessageBase& message) {
  std::vector<uint8_t> bytes;
  message.serialize(bytes, false, false);
  return MessageArray(bytes.data(), bytes.size());
}

CANExtTraceMessage can(uint64_t time, uint8_t channel) {
  const uint8_t data[2] = {0xCA, 0xFE};
  return CANExtTraceMessage(time, channel, 0, 0, CAN_FORMAT_STANDARD, 2, 0x101, data);
}

class SortedFile : public ::testing::Test {
 protected:
  void SetUp() override { registerAllMessageFactories(); }

  std::vector<std::string> finishAndRead(SortedTraceFile& file, uint64_t* trailer = nullptr) {
    TraceFileMetaInfo meta;
    meta.setStartTime(file.getFirstTimeStamp());
    meta.setEndTime(file.getLastTimeStamp());
    const uint64_t offset = file.complete(meta);
    if (trailer != nullptr) *trailer = offset;
    const std::string path = dir_.file("out.xqdt");
    EXPECT_TRUE(CommonFunc::writeBuffersToFile(file.bytes(), path));
    return readWithPython(dir_, path);
  }

  TempDir dir_;
};

// Header records open the file between the two system records, all stamped with the first
// record's time within its second; records follow relative to the file time, the caller's
// record keeps its absolute time, and the trailer offset points at the meta info.
TEST_F(SortedFile, HeaderRecordsOpenTheFileAndTimesAreRelative) {
  SortedTraceFile file;
  file.setQdtVersion({3, 9, 1, 0});
  const MessageArray zone = recordOf(StringMessageBase<MSGID_TIMEZONE>(kFileTime - 5'000'000, "CET-1"));
  file.setHeaderRecords({&zone});
  MessageArray first = recordOf(can(kFirst, 1));
  MessageArray second = recordOf(can(kFirst + 2'500'000, 2));
  file.write(first);
  file.write(second);
  EXPECT_EQ(first.getTimeStamp(), kFirst) << "the caller's record comes back as it came";
  EXPECT_EQ(file.getFileTime(), kFileTime);
  EXPECT_EQ(file.getFirstTimeStamp(), kFirst);
  EXPECT_EQ(file.getLastTimeStamp(), kFirst + 2'500'000);
  EXPECT_EQ(file.channelKeys().count(makeChannelKey(BUSID_CAN, 1, 0)), 1u);
  EXPECT_EQ(file.channelKeys().count(makeChannelKey(BUSID_CAN, 2, 0)), 1u);

  uint64_t trailer = 0;
  const std::vector<std::string> lines = finishAndRead(file, &trailer);
  ASSERT_TRUE(linesOf(lines, "error").empty()) << lines.back();
  ASSERT_TRUE(linesOf(lines, "status").empty());
  EXPECT_EQ(lines[0], "variant XQDT");
  EXPECT_EQ(linesOf(lines, "version"), std::vector<std::string>{"1.1.0.0"});
  EXPECT_EQ(linesOf(lines, "qdtversion"), std::vector<std::string>{"3.9.1.0"});
  EXPECT_EQ(linesOf(lines, "traileroffset"), std::vector<std::string>{std::to_string(trailer)});
  EXPECT_EQ(linesOf(lines, "filetime"), std::vector<std::string>{std::to_string(kFileTime)});
  const std::vector<std::string> heads = recordHeads(lines);
  ASSERT_GE(heads.size(), 8u);
  const std::string at = " 123456 " + std::to_string(kFirst);
  EXPECT_EQ(heads[0], "0088" + at);
  EXPECT_EQ(heads[1], "0080" + at);
  EXPECT_EQ(heads[2], "008a" + at) << "the header record takes the file's first time";
  EXPECT_EQ(heads[3], "0080" + at);
  EXPECT_EQ(heads[4], "000b" + at);
  EXPECT_EQ(heads[5], "000b 2623456 " + std::to_string(kFirst + 2'500'000));
  EXPECT_EQ(heads[6].substr(0, 4), "0094");
  EXPECT_EQ(heads.back(), "00ff 2623456 " + std::to_string(kFirst + 2'500'000));
}

// Without header records the file-time record is followed by the system record that closes
// the leading records, and then by the first record.
TEST_F(SortedFile, WithoutHeaderRecordsTheLeadingRecordsAreClosedAllTheSame) {
  SortedTraceFile file;
  MessageArray first = recordOf(can(kFirst, 1));
  file.write(first);
  const std::vector<std::string> heads = recordHeads(finishAndRead(file));
  ASSERT_GE(heads.size(), 3u);
  EXPECT_EQ(heads[0], "0088 123456 " + std::to_string(kFirst));
  EXPECT_EQ(heads[1], "0080 123456 " + std::to_string(kFirst));
  EXPECT_EQ(heads[2], "000b 123456 " + std::to_string(kFirst));
}

// The times inside a container and a lost-messages record are stored relative like every
// other time, so a reader gives the absolute ones back; the file's last time is that of the
// last packed record.
TEST_F(SortedFile, PackedRecordsAndLostSpansAreStoredRelative) {
  SortedTraceFile file;
  MessageArray first = recordOf(can(kFirst, 1));
  const CANExtTraceMessage a = can(kFirst + 10, 3);
  const CANExtTraceMessage b = can(kFirst + 90, 4);
  ContainerMessage packed(false, std::vector<const MessageBase*>{&a, &b});
  packed.setTimeStamp(kFirst + 10);
  packed.setChannels({7});
  MessageArray containerRecord = recordOf(packed);
  MessageArray lost = recordOf(LostExtMessage(kFirst + 100, BUSID_CAN, 1, kFirst + 20, kFirst + 80, 9));
  file.write(first);
  file.write(containerRecord);
  EXPECT_EQ(file.getLastTimeStamp(), kFirst + 90);
  file.write(lost);
  EXPECT_EQ(containerRecord.getTimeStamp(), kFirst + 10);
  EXPECT_EQ(lost.getRawBytes(), recordOf(LostExtMessage(kFirst + 100, BUSID_CAN, 1, kFirst + 20, kFirst + 80, 9))
                                    .getRawBytes())
      << "the caller's record is not changed";

  const std::vector<std::string> lines = finishAndRead(file);
  ASSERT_TRUE(linesOf(lines, "error").empty()) << lines.back();
  EXPECT_EQ(linesOf(lines, "inner"),
            (std::vector<std::string>{"000b 123466 " + std::to_string(kFirst + 10),
                                      "000b 123546 " + std::to_string(kFirst + 90)}));
  EXPECT_EQ(linesOf(lines, "lost"),
            std::vector<std::string>{std::to_string(kFirst + 20) + " " + std::to_string(kFirst + 80)});
  EXPECT_EQ(file.channelKeys().count(makeChannelKey(BUSID_ETHERNET, 7, 0)), 1u) << "the container's channel list";
}

// A file that is reset starts again with the next record; the channel keys stay for the owner.
TEST_F(SortedFile, ResetStartsTheNextFileWithItsOwnTime) {
  SortedTraceFile file;
  MessageArray first = recordOf(can(kFirst, 1));
  file.write(first);
  file.reset();
  EXPECT_TRUE(file.isEmpty());
  EXPECT_EQ(file.getFileTime(), 0u);
  EXPECT_FALSE(file.channelKeys().empty());
  MessageArray later = recordOf(can(kFirst + 7'000'000, 1));
  file.write(later);
  EXPECT_EQ(file.getFileTime(), kFileTime + 7'000'000);
  const std::vector<std::string> heads = recordHeads(finishAndRead(file));
  EXPECT_EQ(heads[2], "000b 123456 " + std::to_string(kFirst + 7'000'000));
}

// The file gathers each record's channel key also where records of one channel differ in the
// bytes around the channel byte (Ethernet frames, CAN flags), where more channels and members
// come than it remembers at once, and again after the keys were cleared.
TEST_F(SortedFile, ChannelKeysOfEveryChannelAndMember) {
  SortedTraceFile file;
  std::set<uint64_t> expected;
  uint64_t t = kFirst;
  auto put = [&](uint16_t id, uint8_t channel, uint32_t member, uint8_t noise) {
    // Channel byte 14, then bytes that carry no channel.
    const std::vector<uint8_t> payload = {channel, noise, static_cast<uint8_t>(noise * 7), 1, 2, 3};
    std::vector<uint8_t> bytes(2 + 12 + payload.size());
    writeUInt16BE(bytes.data(), static_cast<uint16_t>(bytes.size() - 2));
    writeUInt16BE(bytes.data() + 2, id);
    writeUInt64BE(bytes.data() + 6, t += 10);
    std::copy(payload.begin(), payload.end(), bytes.begin() + 14);
    MessageArray record(bytes.data(), bytes.size());
    record.setModuleIndex(member);
    file.write(record);
    return static_cast<uint64_t>(makeChannelKey(id == MSGID_CAN_EXT ? BUSID_CAN : BUSID_ETHERNET, channel, member));
  };
  for (int round = 0; round < 3; ++round) {
    for (uint32_t member = 0; member < 3; ++member) {
      for (uint8_t channel = 0; channel < 40; ++channel) {
        expected.insert(put(MSGID_ETHERNET_RX, channel, member, static_cast<uint8_t>(round * 40 + channel)));
        expected.insert(put(MSGID_CAN_EXT, channel, member, static_cast<uint8_t>(round + channel)));
      }
    }
  }
  EXPECT_EQ(expected.size(), 240u);
  // Beside them only the keys of the records the file opens with.
  SortedTraceFile probe;
  MessageArray one = recordOf(can(kFirst, 0));
  probe.write(one);
  std::set<uint64_t> own = probe.channelKeys();
  own.erase(makeChannelKey(BUSID_CAN, 0, 0));
  std::set<uint64_t> all = expected;
  all.insert(own.begin(), own.end());
  EXPECT_EQ(file.channelKeys(), all);

  file.clearChannelKeys();
  EXPECT_TRUE(file.channelKeys().empty());
  const std::set<uint64_t> again = {put(MSGID_ETHERNET_RX, 3, 1, 99), put(MSGID_CAN_EXT, 3, 1, 98)};
  EXPECT_EQ(file.channelKeys(), again) << "nothing counts as known after the keys were cleared";
}

struct LocalNameCase {
  const char* label;
  const char* name;
  uint64_t start;
  uint64_t end;
  const char* zone;
  const char* expected;
};

// 2024-01-15 11:00:00 UTC and 11:59:59 UTC; 2024-03-31 00:30 and 01:30 UTC (the switch to
// summer time in central Europe happens at 01:00 UTC).
constexpr uint64_t kJan11 = 1705316400ull * 1000000;
constexpr uint64_t kJan1159 = (1705316400ull + 3599) * 1000000;
constexpr uint64_t kMar0030 = 1711845000ull * 1000000;
constexpr uint64_t kMar0130 = (1711845000ull + 3600) * 1000000;

std::vector<uint8_t> bytesOf(const MemoryCache& buffer) {
  std::vector<uint8_t> bytes(buffer.getSize());
  buffer.copyTo(bytes.data(), bytes.size());
  return bytes;
}

// Ordinary records taken in one step (writeOrdinary, as a sorted set takes most records) give
// the file that write gives them, byte for byte and with the same channel keys: records of every
// length from a bare header to past the short copies, the set's own records between them, a
// record write must take itself (a container) and the file reset in between. A record of an ID
// that does not go in place is refused and left to write.
TEST_F(SortedFile, OrdinaryRecordsTakenInOneStepGiveTheFileWriteGives) {
  SortedTraceFile byWrite;
  SortedTraceFile inOneStep;
  inOneStep.takeInPlace(MSGID_CAN_EXT);
  uint64_t refused = 0;
  auto both = [&](MessageArray& record) {
    byWrite.write(record);
    if (!inOneStep.writeOrdinary(record)) {
      ++refused;
      inOneStep.write(record);
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    uint64_t t = kFirst + static_cast<uint64_t>(pass) * 5'000'000;
    for (size_t size = TraceFileFormat::kRecordHeaderSize; size <= 80; ++size) {
      SCOPED_TRACE("size " + std::to_string(size));
      std::vector<uint8_t> bytes(size);
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(size * 7 + i);
      writeUInt16BE(bytes.data(), static_cast<uint16_t>(size - TraceFileFormat::kRecordLengthSize));
      writeUInt16BE(bytes.data() + TraceFileFormat::kRecordIdOffset, MSGID_CAN_EXT);
      writeUInt64BE(bytes.data() + TraceFileFormat::kRecordTimeStampOffset, t += 100);
      MessageArray record(bytes.data(), bytes.size());
      record.setModuleIndex(static_cast<uint32_t>(size % 3));
      both(record);
      EXPECT_EQ(record.getTimeStamp(), t) << "the caller's record comes back as it came";
      if (size % 16 == 0) {
        const SimpleMessage<MSGID_TIMEJUMP> own(t - byWrite.getFileTime());
        byWrite.appendMessage(own);
        inOneStep.appendMessage(own);
      }
      if (size == 40) {
        const CANExtTraceMessage a = can(t + 10, 3);
        ContainerMessage packed(false, std::vector<const MessageBase*>{&a});
        packed.setTimeStamp(t += 100);
        packed.setChannels({7});
        MessageArray container = recordOf(packed);
        both(container);
      }
      ASSERT_EQ(inOneStep.getSize(), byWrite.getSize());
      ASSERT_EQ(inOneStep.getLastTimeStamp(), byWrite.getLastTimeStamp());
    }
    EXPECT_EQ(bytesOf(inOneStep.bytes()), bytesOf(byWrite.bytes()));
    EXPECT_EQ(inOneStep.channelKeys(), byWrite.channelKeys());
    TraceFileMetaInfo meta;
    byWrite.complete(meta);
    inOneStep.complete(meta);
    EXPECT_EQ(bytesOf(inOneStep.bytes()), bytesOf(byWrite.bytes()));
    byWrite.reset();
    inOneStep.reset();
  }
  // The first record of each file starts it, and the container goes to write.
  EXPECT_EQ(refused, 4u);
}

TEST(SortedSetNamingTest, LocalTimeNames) {
  const LocalNameCase cases[] = {
      {"one hour east", "krnx01234_Block00001_20240115_110000_20240115_115959.qdt", kJan11, kJan1159, "CET-1",
       "krnx01234_Block00001_20240115_120000_20240115_125959_[-60-60].xqdt"},
      {"utc", "krnx00000_Block00002_20240115_110000_20240115_115959.qdt", kJan11 + 5, kJan1159, "UTC0",
       "krnx00000_Block00002_20240115_110000_20240115_115959_[+0+0].xqdt"},
      {"summer time switch", "krnx00000_Block00003_20240331_003000_20240331_013000.qdt", kMar0030, kMar0130,
       "CET-1CEST,M3.5.0,M10.5.0/3", "krnx00000_Block00003_20240331_013000_20240331_033000_[-60-120].xqdt"},
      {"five hours west", "krnx00000_Block00004_20240115_110000_20240115_115959.qdt", kJan11, kJan1159, "EST5",
       "krnx00000_Block00004_20240115_060000_20240115_065959_[+300+300].xqdt"},
      {"compressed", "a_Block1_20240115_110000_20240115_115959.qdt.gz", kJan11, kJan1159, "UTC0",
       "a_Block1_20240115_110000_20240115_115959_[+0+0].xqdt.gz"},
      {"offsets already there", "x_Block1_a_b_[+0+0].xqdt", kJan11, kJan1159, "CET-1", "x_Block1_a_b_[+0+0].xqdt"},
      {"no extension", "krnx_Block00001_20240115_110000_20240115_115959", kJan11, kJan1159, "UTC0", ""},
      {"too few parts", "krnx_Block00001.qdt", kJan11, kJan1159, "UTC0", ""},
  };
  for (const LocalNameCase& c : cases) {
    RdbTraceBlock block;
    block.FileName = c.name;
    block.DataStartTimeUTC = c.start;
    block.DataEndTimeUTC = c.end;
    block.TimeZone = std::string(c.zone);
    EXPECT_EQ(SortedSetNaming::toLocalTimeFileName(block), c.expected) << c.label;
  }
}

TEST(SortedSetNamingTest, FirstNameCarriesBlockNumberAndUtcTimes) {
  EXPECT_EQ(SortedSetNaming::firstFileName("01234", 1, kJan11 + 999, kJan1159),
            "krnx01234_Block00001_20240115_110000_20240115_115959.qdt");
  EXPECT_EQ(SortedSetNaming::firstFileName("00000", 123456, kJan11, kJan11),
            "krnx00000_Block123456_20240115_110000_20240115_110000.qdt");
}

// The camera number is the whole number after "_Cam": a member's camera 12 with first number
// 3 is camera 14, not "_Cam3" followed by the old "2".
TEST(SortedSetNamingTest, CameraNumbersAreWholeNumbers) {
  struct Case {
    const char* name;
    int64_t offset;
    const char* expected;
  };
  const Case shifts[] = {
      {"v_Cam1_x.avi", 3, "v_Cam3_x.avi"},   {"v_Cam1_x.avi", 1, "v_Cam1_x.avi"},
      {"v_Cam12_x.avi", 3, "v_Cam14_x.avi"}, {"v_Cam9.avi", 2, "v_Cam10.avi"},
      {"v_CamX.avi", 3, "v_CamX.avi"},       {"video.avi", 3, "video.avi"},
  };
  for (const Case& c : shifts) EXPECT_EQ(SortedSetNaming::shiftCameraNumber(c.name, c.offset), c.expected) << c.name;

  ChannelMapping mapping;
  mapping.addMapping(BUSID_CAMERA, 2, 5);
  mapping.addMapping(BUSID_CAMERA, 12, 15);
  mapping.addMapping(BUSID_CAN, 1, 9);
  const std::pair<const char*, const char*> mapped[] = {
      {"v_Cam2_x.avi", "v_Cam5_x.avi"},
      {"v_Cam12_x.avi", "v_Cam15_x.avi"},
      {"v_Cam1_x.avi", "v_Cam1_x.avi"},
      {"v_Cam300_x.avi", "v_Cam300_x.avi"},
  };
  for (const auto& [name, expected] : mapped) EXPECT_EQ(SortedSetNaming::mapCameraNumber(name, mapping), expected) << name;
}

}  // namespace
}  // namespace SortedTraceFileTest
