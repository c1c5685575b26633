// The MDF 3.3 CAN signal writer: files read by the independent reader with the channels,
// conversions, sources, record counts, times and decoded values of the frames fed in; the
// start offsets of Intel and Motorola signals, and the values of Motorola signals off the byte
// boundaries; multiplexed messages; splitting at the time, data-group and size limits;
// database merges; refused frames; a full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Mdf33TestSupport.h"
#include "busdb/DBSignal.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/MDFCANSignalFile.h"
#include "mdf/mdf33/MDFMsgDGBlock.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"

namespace MDFCANSignalFileTest {

namespace fs = std::filesystem;
using mdf33test::Bytes;
using mdf33test::Events;
using mdf33test::frame;
using mdf33test::kStamp;

constexpr uint64_t kMs = 1000;

// A writer on the test database (channel 0), opened on dir/name, with a listener that closes
// it, keeps the finished file as dir/part-N.mdf and opens it again, as the conversion does.
struct Fixture {
  explicit Fixture(const testsupport::TempDir& d, const std::string& name = "signals.mdf") : dir(d) {
    path = dir.file(name);
    testsupport::writeFile(dir.file("test.dbc"), mdf33test::testDbc());
    EXPECT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("test.dbc")));
    writer.setTimeZone("UTC0");
    writer.addListener(&events);
    events.onNewFile = [this] {
      EXPECT_TRUE(writer.close());
      parts.push_back(dir.file("part-" + std::to_string(parts.size()) + ".mdf"));
      fs::rename(path, parts.back());
      EXPECT_TRUE(writer.open(path));
    };
    EXPECT_TRUE(writer.open(path));
  }
  // Closes the writer; every finished file in order, the last one included.
  std::vector<std::string> finish() {
    EXPECT_TRUE(writer.close());
    parts.push_back(path);
    return parts;
  }
  const testsupport::TempDir& dir;
  std::string path;
  Events events;
  MDFCANSignalFile writer;
  std::vector<std::string> parts;
};

Bytes engine(uint16_t speedRaw, uint8_t tempRaw, uint8_t gear, uint16_t torqueRaw) {
  return {static_cast<uint8_t>(speedRaw), static_cast<uint8_t>(speedRaw >> 8), tempRaw,
          static_cast<uint8_t>(0xA0 | gear), static_cast<uint8_t>(torqueRaw >> 8), static_cast<uint8_t>(torqueRaw),
          0x00, 0x00};
}

TEST(MDFCANSignalFile, SignalsOfEveryMessageReadBackInTheIndependentReader) {
  testsupport::TempDir dir;
  Fixture f(dir);
  f.writer.write(MarkerMessage(9, kStamp - 5));  // before the first frame: ignored
  f.writer.write(frame(kStamp, 0, 0x100, engine(400, 0x50, 3, 0xFF38)));
  f.writer.write(MarkerMessage(4, kStamp + 5 * kMs));
  f.writer.write(frame(kStamp + 10 * kMs, 0, 0x100, engine(1, 0xD8, 0, 0x0004)));
  f.writer.write(frame(kStamp + 20 * kMs, 0, 0x12345, {0x12, 0x34, 0x01, 0x00}, true));
  f.writer.write(frame(kStamp + 30 * kMs, 0, 0x200, {5, 0x9C, 0xFF, 0, 0, 0, 0, 7}));
  f.writer.write(frame(kStamp + 40 * kMs, 0, 0x200, {0, 0x34, 0x12, 0, 0, 0, 0, 9}));
  f.writer.write(frame(kStamp + 45 * kMs, 0, 0x300, {1, 2}));          // not in the database
  f.writer.write(frame(kStamp + 46 * kMs, 1, 0x100, engine(1, 1, 1, 1)));  // channel without one
  f.writer.write(frame(kStamp + 47 * kMs, 0, 0x12345, {1, 2, 3, 4}));  // standard, not the extended one
  const uint64_t projected = f.writer.getFileSize();
  const std::vector<std::string> files = f.finish();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::file_size(files[0]), projected);
  EXPECT_EQ(f.events.seen, (std::vector<std::string>{"marker 4", "invalid MDF_CAN_SIG 11", "invalid MDF_CAN_SIG 11",
                                                     "invalid MDF_CAN_SIG 11"}));

  const std::vector<std::string> read = mdf33test::readMdf(dir, files[0]);
  const std::vector<std::string> expected = {
      "id ZE_RIZ version 330",
      "header dgs=4 date=05:03:2021 time=14:07:09 author=Harvold_Ostrelin_GmbH org=Tavrelo project=Tavrelo "
      "subject='' ts=1614953229042190000 utc=0 quality=10 timer=FERROWYN_logger_time",
      "comment Harvold Ostrelin GmbH, Tavrelo",
      "dg 0 cgs=1 recids=0",
      "cg 0.0 id=0 channels=5 recsize=12 records=2",
      "cn 0.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
      "cn 0.0.1 name=Gear type=data start=56 bits=4 dtype=0 unit='' conv=texttable(0=P;1=R;2=N;3=D) "
      "ce=can(256,1,Engine,ECU1)",
      "cn 0.0.2 name=Speed type=data start=32 bits=16 dtype=0 unit=km/h conv=linear(0,0.5) ce=can(256,1,Engine,ECU1)",
      "cn 0.0.3 name=Temp type=data start=48 bits=8 dtype=10 unit=degC conv=linear(-40,1) ce=can(256,1,Engine,ECU1)",
      "cn 0.0.4 name=Torque type=data start=64 bits=16 dtype=10 unit=Nm conv=linear(0,0.25) "
      "ce=can(256,1,Engine,ECU1)",
      "values 0.0.0 0 0.01",
      "values 0.0.1 D P",
      "values 0.0.2 200 0.5",
      "values 0.0.3 40 -80",
      "values 0.0.4 -50 1",
      // The multiplexed message: value 0 (no record until the second frame) and value 5, made
      // together by the first frame; both carry the plain signal.
      "dg 1 cgs=1 recids=0",
      "cg 1.0 id=0 channels=4 recsize=12 records=1",
      "cn 1.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
      "cn 1.0.1 name=A type=data start=40 bits=16 dtype=0 unit='' conv=linear(0,1) ce=can(512,1,Mux,ECU1)",
      "cn 1.0.2 name=Plain type=data start=88 bits=8 dtype=0 unit='' conv=linear(0,1) ce=can(512,1,Mux,ECU1)",
      "cn 1.0.3 name=Sel type=data start=32 bits=8 dtype=0 unit='' conv=linear(0,1) ce=can(512,1,Mux,ECU1)",
      "values 1.0.0 0.04",
      "values 1.0.1 4660",
      "values 1.0.2 9",
      "values 1.0.3 0",
      "dg 2 cgs=1 recids=0",
      "cg 2.0 id=0 channels=4 recsize=12 records=1",
      "cn 2.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
      "cn 2.0.1 name=B type=data start=40 bits=16 dtype=1 unit=V conv=linear(0,0.1) ce=can(512,1,Mux,ECU1)",
      "cn 2.0.2 name=Plain type=data start=88 bits=8 dtype=0 unit='' conv=linear(0,1) ce=can(512,1,Mux,ECU1)",
      "cn 2.0.3 name=Sel type=data start=32 bits=8 dtype=0 unit='' conv=linear(0,1) ce=can(512,1,Mux,ECU1)",
      "values 2.0.0 0.03",
      "values 2.0.1 -10",
      "values 2.0.2 7",
      "values 2.0.3 5",
      // The extended identifier, after every standard one.
      "dg 3 cgs=1 recids=0",
      "cg 3.0 id=0 channels=3 recsize=8 records=1",
      "cn 3.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
      "cn 3.0.1 name=Counter type=data start=32 bits=16 dtype=9 unit='' conv=linear(0,1) "
      "ce=can(2147558213,1,Body,ECU2)",
      "cn 3.0.2 name=Flag type=data start=48 bits=1 dtype=0 unit='' conv=linear(0,1) ce=can(2147558213,1,Body,ECU2)",
      "values 3.0.0 0.02",
      "values 3.0.1 4660",
      "values 3.0.2 1",
  };
  EXPECT_EQ(mdf33test::joined(read), mdf33test::joined(expected));
}

// A message name longer than a text block holds (65,472 characters or more fill its 16-bit size
// with the rest of the comment) is left out of its group's comment with a warning, and the
// database comment before it; the conversion goes on and the file reads back whole.
TEST(MDFCANSignalFile, NamesAndCommentsTooLongForATextBlockAreLeftOut) {
  struct Case {
    const char* name;
    size_t nameLength;
    size_t commentLength;
    std::string commentStart;
    const char* warning;
  };
  const Case cases[] = {
      {"name too long", 65472, 0, "ID = 0x100; Channel = 1; Multiplexer = 0; Comment = ", "Name of message 0x100"},
      {"comment too long", 40, 70000, "Name = " + std::string(40, 'N') + "; ID = 0x100;", "Comment of message 0x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string name(c.nameLength, 'N');
    std::string dbc = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1\n\nBO_ 256 " + name +
                      ": 2 ECU1\n SG_ Speed : 0|16@1+ (0.5,0) [0|1000] \"km/h\" ECU1\n\n";
    if (c.commentLength != 0) dbc += "CM_ BO_ 256 \"" + std::string(c.commentLength, 'c') + "\";\n";
    testsupport::writeFile(dir.file("long.dbc"), dbc);
    testsupport::LogCapture log;
    MDFCANSignalFile writer;
    ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("long.dbc")));
    writer.setTimeZone("UTC0");
    ASSERT_TRUE(writer.open(dir.file("signals.mdf")));
    writer.write(frame(kStamp, 0, 0x100, {0x90, 0x01}));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(log.count(c.warning), 1u) << ::testing::PrintToString(log.lines());
    const std::vector<std::string> read = mdf33test::readMdf(dir, dir.file("signals.mdf"), true);
    const std::vector<std::string> comments = mdf33test::linesWith(read, "cgcomment");
    ASSERT_EQ(comments.size(), 1u) << mdf33test::joined(read);
    EXPECT_EQ(comments[0].rfind("cgcomment 0.0 " + c.commentStart, 0), 0u) << comments[0].substr(0, 200);
    EXPECT_EQ(mdf33test::linesWith(read, "values 0.0.1"), std::vector<std::string>{"values 0.0.1 200"});
  }
}

// Records of interleaved groups come out grouped and in order whatever share of them waited in
// memory: every record moved to the scratch file at once (the smallest budget), in pieces of a
// few dozen, or none at all. The files are the same byte for byte.
TEST(MDFCANSignalFile, InterleavedRecordsReadBackInOrderWhateverTheBufferBudget) {
  constexpr uint32_t kRounds = 600;
  const std::string counts = "cg 0.0 id=0 channels=5 recsize=12 records=" + std::to_string(kRounds);
  std::string speeds;
  std::string counters;
  std::string as;
  std::string bs;
  for (uint32_t i = 0; i < kRounds; ++i) {
    speeds += " " + std::to_string(i);
    counters += " " + std::to_string(i);
    if (i % 2 == 0) {
      as += " " + std::to_string(i);
    } else {
      bs += " -" + std::to_string(i);
    }
  }
  struct Case {
    const char* name;
    size_t budget;
  };
  const Case cases[] = {{"every record to the scratch file", 1},
                        {"pieces of a few records", 4096},
                        {"all in memory", RecordSpill::kDefaultBudget}};
  std::string firstBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    Fixture f(dir);
    f.writer.setRecordBufferBudget(c.budget);
    for (uint32_t i = 0; i < kRounds; ++i) {
      const uint64_t t = kStamp + 3 * i * kMs;
      const auto lo = static_cast<uint8_t>(i);
      const auto hi = static_cast<uint8_t>(i >> 8);
      f.writer.write(frame(t, 0, 0x100, engine(static_cast<uint16_t>(2 * i), 0, 0, 0)));
      f.writer.write(frame(t + kMs, 0, 0x12345, {hi, lo, 0, 0}, true));
      // Multiplexer 0 carries A = i; multiplexer 5 carries B = -10 i, scaled by 0.1.
      const uint16_t b = static_cast<uint16_t>(-10 * static_cast<int32_t>(i));
      f.writer.write(frame(t + 2 * kMs, 0, 0x200,
                           i % 2 == 0 ? Bytes{0, lo, hi, 0, 0, 0, 0, 0}
                                      : Bytes{5, static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8), 0, 0, 0, 0, 0}));
    }
    const std::vector<std::string> files = f.finish();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> read = mdf33test::readMdf(dir, files[0]);
    EXPECT_EQ(mdf33test::linesWith(read, "cg 0.0 "), std::vector<std::string>{counts}) << mdf33test::joined(read);
    EXPECT_EQ(mdf33test::linesWith(read, "values 0.0.2 "), std::vector<std::string>{"values 0.0.2" + speeds});
    EXPECT_EQ(mdf33test::linesWith(read, "values 1.0.1 "), std::vector<std::string>{"values 1.0.1" + as});
    EXPECT_EQ(mdf33test::linesWith(read, "values 2.0.1 "), std::vector<std::string>{"values 2.0.1" + bs});
    EXPECT_EQ(mdf33test::linesWith(read, "values 3.0.1 "), std::vector<std::string>{"values 3.0.1" + counters});
    std::ifstream in(files[0], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (firstBytes.empty()) firstBytes = bytes;
    EXPECT_TRUE(bytes == firstBytes);
  }
}

// Where a signal lies in the record: the 32 time bits first; a Motorola signal at the byte of
// its most significant bit and the bit of its least significant one.
TEST(MDFCANSignalFile, StartOffsetsOfIntelAndMotorolaSignals) {
  struct Case {
    const char* name;
    int32_t startBit;
    uint32_t bits;
    bool little;
    uint32_t offset;
  };
  const Case cases[] = {
      {"Intel at bit 0", 0, 16, true, 32},
      {"Intel inside a byte", 27, 3, true, 59},
      {"Motorola 16 bits from bit 7", 7, 16, false, 32},
      {"Motorola low nibble", 3, 4, false, 32},
      {"Motorola 14 bits ending at bit 2", 7, 14, false, 34},
      {"Motorola 12 bits ending at bit 2 of the next byte", 13, 12, false, 42},
      {"Motorola one bit", 12, 1, false, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mdfStartOffset(c.startBit, c.bits, c.little), c.offset);
  }
  struct Type {
    int32_t valueType;
    bool little;
    uint16_t mdf;
  };
  const Type types[] = {{DBSignal::kSigned, true, 1},     {DBSignal::kSigned, false, 10},
                        {DBSignal::kIeeeFloat, true, 2},  {DBSignal::kIeeeFloat, false, 11},
                        {DBSignal::kIeeeDouble, true, 3}, {DBSignal::kIeeeDouble, false, 12},
                        {DBSignal::kUnsigned, true, 0},   {DBSignal::kUnsigned, false, 9},
                        {7, true, 0}};
  for (const Type& t : types) EXPECT_EQ(mdfDataType(t.valueType, t.little), t.mdf) << t.valueType << t.little;
}

// Motorola signals whose least significant bit is not the bottom bit of a byte, across one,
// two and three bytes, signed and unsigned, beside an Intel signal in the same bytes: the
// reader takes the bytes from the one holding the most significant bit as one big-endian
// number and shifts it right by the bit offset, and must find the raw values packed below.
//   Angle  7|14 Motorola signed x0.1   byte 0, byte 1 bits 7..2   start 32 + 2
//   Rate   9|10 Motorola unsigned      byte 1 bits 1..0, byte 2    start 40
//   Mode  29|3  Motorola unsigned      byte 3 bits 5..3            start 56 + 3
//   Level 26|12 Motorola signed x0.5   byte 3 bits 2..0, byte 4, byte 5 bit 7   start 56 + 7
//   Odd   41|6  Intel unsigned         byte 5 bits 6..1            start 73
TEST(MDFCANSignalFile, MotorolaSignalsOffTheByteBoundariesReadBackWithTheirValues) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("steer.dbc"), "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1\n\n"
                                                "BO_ 801 Steer: 8 ECU1\n"
                                                " SG_ Angle : 7|14@0- (0.1,0) [0|0] \"deg\" ECU1\n"
                                                " SG_ Rate : 9|10@0+ (1,0) [0|0] \"\" ECU1\n"
                                                " SG_ Mode : 29|3@0+ (1,0) [0|0] \"\" ECU1\n"
                                                " SG_ Level : 26|12@0- (0.5,0) [0|0] \"\" ECU1\n"
                                                " SG_ Odd : 41|6@1+ (1,0) [0|0] \"\" ECU1\n");
  MDFCANSignalFile writer;
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("steer.dbc")));
  writer.setTimeZone("UTC0");
  const std::string path = dir.file("steer.mdf");
  ASSERT_TRUE(writer.open(path));
  struct Case {
    const char* name;
    Bytes data;
    const char* angle;
    const char* rate;
    const char* mode;
    const char* level;
    const char* odd;
  };
  // The unused bits of bytes 6 and 7 are set, so that a wrong mask shows.
  const Case cases[] = {
      // Angle -1234 = 0x3B2E (14 bits), Rate 0x2A5, Mode 5, Level -1000 = 0xC18 (12 bits), Odd 43.
      {"negative and mixed", {0xEC, 0xBA, 0xA5, 0x2E, 0x0C, 0x56, 0xFF, 0xFF}, "-123.4", "677", "5", "-500", "43"},
      // Angle 8191, Rate 1, Mode 2, Level 1 (its only bit is bit 7 of byte 5), Odd 0.
      {"largest and smallest", {0x7F, 0xFC, 0x01, 0x10, 0x00, 0x80, 0xAA, 0x55}, "819.1", "1", "2", "0.5", "0"},
      // Angle -8192, Rate 1023, Mode 7, Level 2047, Odd 63.
      {"extremes", {0x80, 0x03, 0xFF, 0x3B, 0xFF, 0xFE, 0x00, 0x00}, "-819.2", "1023", "7", "1023.5", "63"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) writer.write(frame(kStamp + i * kMs, 0, 0x321, cases[i].data));
  ASSERT_TRUE(writer.close());

  const std::vector<std::string> read = mdf33test::readMdf(dir, path);
  // Channel index -> name, from the reader's channel lines.
  std::map<std::string, std::string> names;
  for (const std::string& line : mdf33test::linesWith(read, "cn ")) {
    std::istringstream in(line);
    std::string tag, index, name;
    in >> tag >> index >> name;
    names[index] = name.substr(std::string("name=").size());
  }
  std::map<std::string, std::vector<std::string>> values;
  for (const std::string& line : mdf33test::linesWith(read, "values ")) {
    std::istringstream in(line);
    std::string tag, index;
    in >> tag >> index;
    for (std::string v; in >> v;) values[names[index]].push_back(v);
  }
  ASSERT_EQ(values.size(), 6u) << mdf33test::joined(read);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(values["Angle"].size(), std::size(cases));
    EXPECT_EQ(values["Angle"][i], c.angle);
    EXPECT_EQ(values["Rate"][i], c.rate);
    EXPECT_EQ(values["Mode"][i], c.mode);
    EXPECT_EQ(values["Level"][i], c.level);
    EXPECT_EQ(values["Odd"][i], c.odd);
  }
}

// MDF 3.3 has no invalidation bits, so no record may show a value its frame did not carry. A
// frame of the database length, or longer (cut), goes to the message's group; a shorter one to
// a group of its length with only the signals inside its bytes; one that holds no signal is
// reported as not written. Every record keeps its group's record size, so the reader keeps step.
TEST(MDFCANSignalFile, ShortFramesGoToGroupsOfTheirLengthWithTheSignalsTheyHold) {
  testsupport::TempDir dir;
  //   0x120 Drive (8 bytes): Speed 0|16 x0.1 -100 km/h; Level 16|8; Big 32|32
  const std::string dbc =
      "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1\n\n"
      "BO_ 288 Drive: 8 ECU1\n"
      " SG_ Speed : 0|16@1+ (0.1,-100) [0|0] \"km/h\" ECU1\n"
      " SG_ Level : 16|8@1+ (1,0) [0|0] \"\" ECU1\n"
      " SG_ Big : 32|32@1+ (1,0) [0|0] \"\" ECU1\n\n";
  testsupport::writeFile(dir.file("drive.dbc"), dbc);
  testsupport::LogCapture log;
  Events events;
  MDFCANSignalFile writer;
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("drive.dbc")));
  writer.setTimeZone("UTC0");
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("signals.mdf")));
  writer.write(frame(kStamp, 0, 0x120, {0xE8, 0x03, 7, 0, 0x78, 0x56, 0x34, 0x12}));
  writer.write(frame(kStamp + kMs, 0, 0x120, {0xD0, 0x07, 9, 0, 0x11}));  // Big is not in it
  writer.write(frame(kStamp + 2 * kMs, 0, 0x120, {}));                    // nothing is in it
  writer.write(frame(kStamp + 3 * kMs, 0, 0x120, {0xB8, 0x0B, 5, 0, 1, 0, 0, 0, 0xEE, 0xEE}, false, true));
  writer.write(frame(kStamp + 4 * kMs, 0, 0x120, {0xA0, 0x0F, 6, 0, 0x22}));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(events.seen, std::vector<std::string>{"invalid MDF_CAN_SIG 11"});
  EXPECT_EQ(log.count("such frames go to data groups of their length"), 1u) << ::testing::PrintToString(log.lines());

  const std::vector<std::string> read = mdf33test::readMdf(dir, dir.file("signals.mdf"), true);
  const std::vector<std::string> expected = {
      "cg 0.0 id=0 channels=4 recsize=12 records=2",
      "cgcomment 0.0 Name = Drive; ID = 0x120; Channel = 1; Multiplexer = 0; Comment = ",
      "cn 0.0.1 name=Big type=data start=64 bits=32 dtype=0 unit='' conv=linear(0,1) ce=can(288,1,Drive,ECU1)",
      "cn 0.0.2 name=Level type=data start=48 bits=8 dtype=0 unit='' conv=linear(0,1) ce=can(288,1,Drive,ECU1)",
      "cn 0.0.3 name=Speed type=data start=32 bits=16 dtype=0 unit=km/h conv=linear(-100,0.1) "
      "ce=can(288,1,Drive,ECU1)",
      "values 0.0.0 0 0.003",
      "values 0.0.1 305419896 1",
      "values 0.0.2 7 5",
      "values 0.0.3 0 200",
      "cg 1.0 id=0 channels=3 recsize=9 records=2",
      "cgcomment 1.0 Name = Drive; ID = 0x120; Channel = 1; Multiplexer = 0; Length = 5; Comment = ",
      "cn 1.0.1 name=Level type=data start=48 bits=8 dtype=0 unit='' conv=linear(0,1) ce=can(288,1,Drive,ECU1)",
      "cn 1.0.2 name=Speed type=data start=32 bits=16 dtype=0 unit=km/h conv=linear(-100,0.1) "
      "ce=can(288,1,Drive,ECU1)",
      "values 1.0.0 0.001 0.004",
      "values 1.0.1 9 6",
      "values 1.0.2 100 300",
  };
  std::vector<std::string> seen;
  for (const std::string& line : read)
    if (line.rfind("cg ", 0) == 0 || line.rfind("cgcomment ", 0) == 0 || line.rfind("values ", 0) == 0 ||
        (line.rfind("cn ", 0) == 0 && line.find("type=data") != std::string::npos))
      seen.push_back(line);
  EXPECT_EQ(mdf33test::joined(seen), mdf33test::joined(expected));
}

// A plain signal of a multiplexed message is in every frame: every group of the message carries
// it, so its value of each frame is found once, whatever the switch said.
//   0x210 Cycle (8 bytes): Sel M 0|8; A m0 8|16; B m1 8|16; C m2 8|8; Plain 56|8
TEST(MDFCANSignalFile, PlainSignalsOfAMultiplexedMessageAreInEveryGroup) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("cycle.dbc"), "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1\n\n"
                                                "BO_ 528 Cycle: 8 ECU1\n"
                                                " SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" ECU1\n"
                                                " SG_ A m0 : 8|16@1+ (1,0) [0|0] \"\" ECU1\n"
                                                " SG_ B m1 : 8|16@1+ (1,0) [0|0] \"\" ECU1\n"
                                                " SG_ C m2 : 8|8@1+ (1,0) [0|0] \"\" ECU1\n"
                                                " SG_ Plain : 56|8@1+ (1,0) [0|0] \"\" ECU1\n");
  MDFCANSignalFile writer;
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("cycle.dbc")));
  writer.setTimeZone("UTC0");
  ASSERT_TRUE(writer.open(dir.file("signals.mdf")));
  // Switch values 0 to 3 in turn (3 has no signal of its own); Plain counts the frames.
  constexpr uint8_t kFrames = 12;
  for (uint8_t i = 0; i < kFrames; ++i)
    writer.write(frame(kStamp + i * kMs, 0, 0x210, {static_cast<uint8_t>(i % 4), 0, 0, 0, 0, 0, 0, i}));
  ASSERT_TRUE(writer.close());

  const std::vector<std::string> read = mdf33test::readMdf(dir, dir.file("signals.mdf"));
  // Per group: the channel index of Plain and of the time; then the values by time.
  std::map<std::string, std::string> plainOf;
  for (const std::string& line : mdf33test::linesWith(read, "cn "))
    if (line.find(" name=Plain ") != std::string::npos)
      plainOf[line.substr(3, line.find(' ', 3) - 3)] = line.substr(3, line.find('.', 3) - 3);
  std::map<std::string, std::vector<std::string>> values;
  for (const std::string& line : mdf33test::linesWith(read, "values ")) {
    std::istringstream in(line);
    std::string tag, index;
    in >> tag >> index;
    for (std::string v; in >> v;) values[index].push_back(v);
  }
  std::map<double, std::string> byTime;
  for (const auto& [plain, group] : plainOf) {
    const std::vector<std::string>& times = values[group + ".0.0"];
    const std::vector<std::string>& plains = values[plain];
    ASSERT_EQ(times.size(), plains.size()) << plain;
    for (size_t i = 0; i < times.size(); ++i) byTime.emplace(std::stod(times[i]), plains[i]);
  }
  EXPECT_EQ(plainOf.size(), 4u) << mdf33test::joined(read);
  std::vector<std::string> inOrder;
  for (const auto& [time, value] : byTime) inOrder.push_back(value);
  std::vector<std::string> wanted;
  for (uint8_t i = 0; i < kFrames; ++i) wanted.push_back(std::to_string(i));
  EXPECT_EQ(inOrder, wanted);
}

// Names longer than the 31 characters of the short name field are written whole in the long
// name text of their channel: two signals that share their first 32 characters keep apart; the
// short field still holds the name's first 31 characters.
TEST(MDFCANSignalFile, LongSignalNamesAreWrittenWholeInTheLongName) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("long.dbc"), "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1\n\n"
                                               "BO_ 256 Names: 2 ECU1\n"
                                               " SG_ Same32CharacterPrefixForSignals_A : 0|8@1+ (1,0) [0|0] \"\" ECU1\n"
                                               " SG_ Same32CharacterPrefixForSignals_B : 8|8@1+ (1,0) [0|0] \"\" ECU1\n"
                                               " SG_ Short : 8|4@1+ (1,0) [0|0] \"\" ECU1\n");
  MDFCANSignalFile writer;
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("long.dbc")));
  writer.setTimeZone("UTC0");
  ASSERT_TRUE(writer.open(dir.file("signals.mdf")));
  writer.write(frame(kStamp, 0, 0x100, {0x11, 0x22}));
  const uint64_t projected = writer.getFileSize();
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(fs::file_size(dir.file("signals.mdf")), projected);
  const std::vector<std::string> read = mdf33test::readMdf(dir, dir.file("signals.mdf"));
  const std::string ce = " ce=can(256,1,Names,ECU1)";
  EXPECT_EQ(mdf33test::linesWith(read, "cn 0.0."),
            (std::vector<std::string>{
                "cn 0.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
                "cn 0.0.1 name=Same32CharacterPrefixForSignals_A type=data start=32 bits=8 dtype=0 unit='' "
                "conv=linear(0,1)" + ce + " short=Same32CharacterPrefixForSignals",
                "cn 0.0.2 name=Same32CharacterPrefixForSignals_B type=data start=40 bits=8 dtype=0 unit='' "
                "conv=linear(0,1)" + ce + " short=Same32CharacterPrefixForSignals",
                "cn 0.0.3 name=Short type=data start=40 bits=4 dtype=0 unit='' conv=linear(0,1)" + ce,
            }));
  EXPECT_EQ(mdf33test::linesWith(read, "values 0.0.1 "), std::vector<std::string>{"values 0.0.1 17"});
  EXPECT_EQ(mdf33test::linesWith(read, "values 0.0.2 "), std::vector<std::string>{"values 0.0.2 34"});
}

TEST(MDFCANSignalFile, WithoutFramesTheFileIsEmptyAndBothStepsWarn) {
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  Fixture f(dir);
  // Identification, header and the file comment with its two zero bytes.
  EXPECT_EQ(f.writer.getFileSize(), 272u + 36u);
  f.writer.write(MarkerMessage(1, kStamp));
  f.writer.write(frame(kStamp, 0, 0x300, {1}));  // sets the first time stamp, nothing recorded
  EXPECT_EQ(f.writer.getFirstTimeStamp(), kStamp);
  const std::string file = f.finish().back();
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(log.count("no blocks added -> create empty file"), 2u);
  EXPECT_EQ(f.events.seen, std::vector<std::string>{"invalid MDF_CAN_SIG 11"});
}

// The file ends where its 32-bit time channel ends, for a frame too late or older than the
// first one, and the next file counts its times from that frame.
TEST(MDFCANSignalFile, TimeBeyondTheTimeChannelContinuesInANewFile) {
  testsupport::TempDir dir;
  Fixture f(dir);
  const uint64_t late = kStamp + mdf33test::kLongestSpan;
  f.writer.write(frame(kStamp, 0, 0x100, engine(2, 0, 0, 0)));
  f.writer.write(frame(late, 0, 0x100, engine(4, 0, 0, 0)));  // the last tick that fits
  f.writer.write(frame(late + 10, 0, 0x100, engine(6, 0, 0, 0)));
  f.writer.write(frame(late + 20, 0, 0x100, engine(8, 0, 0, 0)));
  f.writer.write(frame(late, 0, 0x100, engine(10, 0, 0, 0)));  // older than that file's first
  const std::vector<std::string> files = f.finish();
  ASSERT_EQ(files.size(), 3u);
  const char* const expected[][2] = {
      {"values 0.0.0 0 42949.67295", "values 0.0.2 1 2"},
      {"values 0.0.0 0 1e-05", "values 0.0.2 3 4"},
      {"values 0.0.0 0", "values 0.0.2 5"},
  };
  const uint64_t firsts[] = {kStamp, late + 10, late};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::vector<std::string> read = mdf33test::readMdf(dir, files[i]);
    const std::vector<std::string> values = mdf33test::linesWith(read, "values ");
    ASSERT_EQ(values.size(), 5u) << mdf33test::joined(read);
    EXPECT_EQ(values[0], expected[i][0]);
    EXPECT_EQ(values[2], expected[i][1]);
    EXPECT_NE(mdf33test::joined(read).find(" ts=" + std::to_string(firsts[i] * 1000) + " "), std::string::npos);
  }
  EXPECT_EQ(f.events.seen, (std::vector<std::string>{"new file", "new file"}));
}

// At the data-group limit (small here) the file ends before a frame that needs another group,
// also when one frame needs two (a multiplexed message met first at a value other than 0);
// frames of groups the file has go on in it until the limit is reached.
TEST(MDFCANSignalFile, DataGroupLimitContinuesInANewFile) {
  testsupport::TempDir dir;
  Fixture f(dir);
  f.writer.setFileLimits(MDFCANSignalFile::kMostFileBytes, 3);
  f.writer.write(frame(kStamp, 0, 0x100, engine(2, 0, 0, 0)));
  f.writer.write(frame(kStamp + kMs, 0, 0x12345, {0, 1, 0, 0}, true));
  f.writer.write(frame(kStamp + 2 * kMs, 0, 0x200, {5, 0, 0, 0, 0, 0, 0, 0}));  // two more: new file
  f.writer.write(frame(kStamp + 3 * kMs, 0, 0x200, {5, 1, 0, 0, 0, 0, 0, 0}));
  f.writer.write(frame(kStamp + 4 * kMs, 0, 0x100, engine(4, 0, 0, 0)));  // third group of the file
  f.writer.write(frame(kStamp + 5 * kMs, 0, 0x200, {5, 2, 0, 0, 0, 0, 0, 0}));  // a group the file has
  f.writer.write(frame(kStamp + 6 * kMs, 0, 0x12345, {0, 2, 0, 0}, true));       // a fourth: new file
  const std::vector<std::string> files = f.finish();
  ASSERT_EQ(files.size(), 3u);
  const std::vector<std::vector<std::string>> groups = {
      {"cg 0.0 id=0 channels=5 recsize=12 records=1", "cg 1.0 id=0 channels=3 recsize=8 records=1"},
      {"cg 0.0 id=0 channels=5 recsize=12 records=1", "cg 1.0 id=0 channels=4 recsize=12 records=0",
       "cg 2.0 id=0 channels=4 recsize=12 records=3"},
      {"cg 0.0 id=0 channels=3 recsize=8 records=1"},
  };
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::vector<std::string> read = mdf33test::readMdf(dir, files[i]);
    EXPECT_EQ(mdf33test::linesWith(read, "cg "), groups[i]) << mdf33test::joined(read);
  }
}

// Links are 32-bit offsets: a file never grows beyond what they reach (a small limit here), and
// every frame lands in one of the files.
TEST(MDFCANSignalFile, SizeLimitKeepsEveryFileWithinItAndLosesNoFrame) {
  testsupport::TempDir dir;
  Fixture f(dir);
  constexpr uint64_t kLimit = 4000;
  f.writer.setFileLimits(kLimit, MDFCANSignalFile::kMostDataGroups);
  constexpr int kFrames = 600;
  for (int i = 0; i < kFrames; ++i) {
    f.writer.write(frame(kStamp + i * kMs, 0, 0x100, engine(static_cast<uint16_t>(i), 0, 0, 0)));
    ASSERT_LE(f.writer.getFileSize(), kLimit);
  }
  const std::vector<std::string> files = f.finish();
  ASSERT_GT(files.size(), 2u);
  int next = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_LE(fs::file_size(file), kLimit);
    const std::vector<std::string> values = mdf33test::linesWith(mdf33test::readMdf(dir, file), "values 0.0.2");
    ASSERT_EQ(values.size(), 1u);
    std::istringstream in(values[0].substr(std::string("values 0.0.2").size()));
    for (double speed; in >> speed; ++next) EXPECT_EQ(speed, next * 0.5);
  }
  EXPECT_EQ(next, kFrames);
}

// With nobody to start the next file a frame beyond the limits is dropped with an error line,
// and the file holds what came before, whole.
TEST(MDFCANSignalFile, WithoutListenerFramesBeyondTheLimitsAreDropped) {
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  Fixture f(dir);
  f.writer.removeListener(&f.events);
  f.writer.setFileLimits(MDFCANSignalFile::kMostFileBytes, 1);
  f.writer.write(frame(kStamp, 0, 0x100, engine(2, 0, 0, 0)));
  f.writer.write(frame(kStamp + mdf33test::kLongestSpan + 10, 0, 0x100, engine(4, 0, 0, 0)));
  f.writer.write(frame(kStamp + kMs, 0, 0x12345, {0, 1, 0, 0}, true));
  f.writer.write(frame(kStamp + 2 * kMs, 0, 0x100, engine(6, 0, 0, 0)));
  const std::vector<std::string> read = mdf33test::readMdf(dir, f.finish().back());
  EXPECT_EQ(mdf33test::linesWith(read, "values 0.0.2"), std::vector<std::string>{"values 0.0.2 1 3"});
  EXPECT_EQ(mdf33test::linesWith(read, "dg "), std::vector<std::string>{"dg 0 cgs=1 recids=0"});
  EXPECT_EQ(log.count("No listener to continue in a new file"), 2u);
}

// A second database of a channel is merged: messages both define (by identifier or by name)
// leave the database, and the data collected for them leaves the file.
TEST(MDFCANSignalFile, MergedDatabaseDropsClashingMessagesWithTheirData) {
  testsupport::TempDir dir;
  Fixture f(dir);
  f.writer.write(frame(kStamp, 0, 0x100, engine(2, 0, 0, 0)));
  f.writer.write(frame(kStamp + kMs, 0, 0x200, {0, 1, 0, 0, 0, 0, 0, 0}));
  f.writer.write(frame(kStamp + 2 * kMs, 0, 0x12345, {0, 1, 0, 0}, true));
  const uint64_t before = f.writer.getFileSize();
  // Engine clashes by name under another identifier, 0x200 by identifier; Extra is new.
  testsupport::writeFile(dir.file("more.dbc"),
                         "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1\n\n"
                         "BO_ 257 Engine: 2 ECU1\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" ECU1\n\n"
                         "BO_ 512 Other: 2 ECU1\n SG_ Y : 0|8@1+ (1,0) [0|0] \"\" ECU1\n\n"
                         "BO_ 768 Extra: 1 ECU1\n SG_ Z : 0|8@1+ (1,0) [0|0] \"\" ECU1\n");
  ASSERT_TRUE(f.writer.addDatabase(CH_CAN, 0, dir.file("more.dbc")));
  EXPECT_LT(f.writer.getFileSize(), before);
  EXPECT_EQ(f.writer.getNumberOfDataGroups(), 1);
  f.writer.write(frame(kStamp + 3 * kMs, 0, 0x100, engine(4, 0, 0, 0)));
  f.writer.write(frame(kStamp + 4 * kMs, 0, 0x300, {7}));
  const uint64_t projected = f.writer.getFileSize();
  const std::string file = f.finish().back();
  EXPECT_EQ(fs::file_size(file), projected);
  const std::vector<std::string> read = mdf33test::readMdf(dir, file);
  EXPECT_EQ(mdf33test::linesWith(read, "cg "), (std::vector<std::string>{"cg 0.0 id=0 channels=2 recsize=5 records=1",
                                                                         "cg 1.0 id=0 channels=3 recsize=8 records=1"}))
      << mdf33test::joined(read);
  EXPECT_EQ(f.events.seen, std::vector<std::string>{"invalid MDF_CAN_SIG 11"});
}

TEST(MDFCANSignalFile, DatabasesOnlyForCanChannelsThatLoad) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("test.dbc"), mdf33test::testDbc());
  testsupport::writeFile(dir.file("notes.txt"), mdf33test::testDbc());
  MDFCANSignalFile writer;
  struct Case {
    const char* name;
    int32_t type;
    int32_t channel;
    std::string path;
    bool taken;
  };
  const Case cases[] = {
      {"CAN", CH_CAN, 3, dir.file("test.dbc"), true},
      {"LIN", CH_LIN, 0, dir.file("test.dbc"), false},
      {"FlexRay", CH_FLEXRAY, 0, dir.file("test.dbc"), false},
      {"channel beyond one byte", CH_CAN, 256, dir.file("test.dbc"), false},
      {"negative channel", CH_CAN, -1, dir.file("test.dbc"), false},
      {"missing file", CH_CAN, 0, dir.file("none.dbc"), false},
      {"no database kind of file", CH_CAN, 0, dir.file("notes.txt"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(writer.addDatabase(c.type, c.channel, c.path), c.taken) << c.name;
}

// Records that cannot reach the disk fail the close, and nothing is left under the name.
bool fullDiskLeavesNoFile(const std::string& folder) {
  const std::string path = folder + "/signals.mdf";
  const std::string dbc = folder + "/test.dbc";
  testsupport::writeFile(dbc, mdf33test::testDbc());
  MDFCANSignalFile writer;
  if (!writer.addDatabase(CH_CAN, 0, dbc) || !writer.open(path)) return false;
  for (int i = 0; i < 40000; ++i)
    writer.write(frame(kStamp + i * kMs, 0, 0x100, engine(static_cast<uint16_t>(i), 1, 2, 3)));
  const bool closed = writer.close();
  return !closed && !fs::exists(path);
}

TEST(MDFCANSignalFile, FullDiskFailsTheCloseAndLeavesNoFile) {
  testsupport::TempDir dir;
  bool ran = false;
  for (const auto kind : {testsupport::SmallDiskKind::Tmpfs, testsupport::SmallDiskKind::FileLimit}) {
    const auto outcome = testsupport::runOnSmallDisk(kind, 256 * 1024, dir.str(), &fullDiskLeavesNoFile);
    if (outcome.result == testsupport::SmallDiskResult::Unavailable) continue;
    ran = true;
    EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
  }
  if (!ran) GTEST_SKIP() << "no small disk on this machine";
}

}  // namespace MDFCANSignalFileTest
