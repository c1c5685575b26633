// The BLF writer as the system uses it: made by the built-in registration for "BLF", fed by the
// writer manager from an offline data set downloaded from the simulated logger, and owned by
// the message converter for the host's BLF calls. Each file is read back by python-can (CAN),
// tshark (FlexRay frames) and the layout dump (LIN and every object's time).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BlfTestSupport.h"
#include "client/OutputFormatRegistration.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace BlfConversionTest {

namespace fs = std::filesystem;
using blftest::Events;
using blftest::kBegin;
using blftest::kSecond;
using testsupport::TempDir;

// Checks the BLF writer at three depths: looked up by format name, driven through the message
// converter with two messages, and run end to end from a simulated recording to a finished file.
// The end-to-end test rests on one list of items, each holding both the JSON record given to the
// logger and the plain values it was built from. Expected lines are derived from those same items,
// so what goes in and what is expected cannot drift apart. The comparisons are order-sensitive,
// which works because the items are made in rising time order. Object times are kept in 10 µs
// steps, so expected times are truncated before they are compared.
TEST(BlfRegistration, BuiltInFormatMakesTheWriter) {
  registerOutputFormats();
  const auto writer = createOutputFormat("BLF");
  // A fatal check, because the writer is dereferenced on the next line; dynamic_cast also gives
  // null when there is no writer at all.
  ASSERT_NE(dynamic_cast<BLFFile*>(writer.get()), nullptr);
  const IFormatInfo& info = writer->getFormatInfo();
  EXPECT_STREQ(info.getExtension(), ".blf");
  EXPECT_TRUE(info.isBinary());
  EXPECT_TRUE(isMultiChannelFormat("BLF"));
  EXPECT_EQ(getFormatDescription("BLF", "de"), "Binary Logging Format");
  std::vector<int32_t> types;
  for (int32_t i = 0; i < info.getNumSupportedChannelTypes(); ++i) types.push_back(info.getChannelType(i));
  // Vector equality covers order as well as content, so reordering the writer's supported types
  // fails here too.
  EXPECT_EQ(types, (std::vector<int32_t>{7, 8, 2, 6, 3, 10, 11, 12, 13, 14, 15, 5, 23}));
}

// The message converter's own BLF writer: the host's measurement start is the span, the client
// settings bring the CAN pseudo frames, and the file holds what the host converted.
TEST(BlfRegistration, MessageConverterWritesThroughItsBlfWriter) {
  TempDir dir;
  ConverterWriters writers;
  writers.blf = std::make_unique<BLFFile>();
  QDTMessageConverter converter(std::move(writers));
  ClientPropertiesWrapper settings;
  // The expected marker frame shows the effect: it appears on channel 3 with id 7E0 and two data
  // bytes.
  settings.setCANPseudoMsgTriggerProperties(1, 3, 2, 0x7E0, 0);
  converter.setClientProperties(&settings);
  converter.setTimeZone("UTC0");
  converter.setMeasurementStart(kBegin);
  const std::string path = dir.file("host.blf");
  converter.openBLFFile(path.c_str());
  const uint8_t data[2] = {0xCA, 0xFE};
  // The offsets 1230 and 2000 are whole 10 µs steps, so the expected lines can hold the full times
  // without truncation.
  const CANExtTraceMessage frame(kBegin + 1230, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 2, 0x42, data);
  // The two bytes of 0x0102 differ so that byte order shows: the expected payload 0201 has the low
  // byte first.
  const MarkerMessage marker(0x0102, kBegin + 2000);
  converter.convertMessageToBLF(&frame);
  converter.convertMessageToBLF(&marker);
  EXPECT_GT(converter.getBLFFileSize(), 0);
  // Closed before python-can opens the path, so that the reader gets the finished file.
  converter.closeBLFFile();
  EXPECT_EQ(blftest::pythonCanFrames(dir, path),
            (std::vector<std::string>{"frame " + std::to_string(kBegin + 1230) + " 1 42 0 0 0 0 0 0 1 2 cafe",
                                      "frame " + std::to_string(kBegin + 2000) + " 3 7E0 0 0 0 0 0 0 1 2 0201"}));
}

// ---- a recording on the simulated logger, converted by the writer manager

constexpr uint64_t T0 = seqtest::kBaseTime;
// The standard fixes mt19937's output, and the code takes remainders instead of using library
// distributions, so one seed gives the same recording everywhere. Adding, removing or reordering a
// draw changes every item after it.
constexpr uint32_t kSeed = 20241218;

// The first four values index kSourceInfo, and kSourceCount is both its size and the modulus of
// the random choice. kMarker lies outside that range, so it is not drawn at random and must not be
// used as an index.
enum Source { kCan1, kCan2, kLin1, kFlexRay1, kSourceCount, kMarker = 100 };

// The index counts from zero within one channel type, so the first CAN, LIN and FlexRay channels
// all have index 0.
struct SourceInfo {
  int32_t chType;
  uint8_t index;
  const char* name;
};
// Entries must stay in the order of Source, since they are looked up by its values.
const SourceInfo kSourceInfo[kSourceCount] = {
    {CH_CAN, 0, "Powertrain"}, {CH_CAN, 1, "Chassis"}, {CH_LIN, 0, "Doors"}, {CH_FLEXRAY, 0, "Backbone"}};

// One recorded event: json is the input, the other fields are what the readers' output is checked
// against. The id is a CAN, LIN or FlexRay frame id, or a marker's number; CAN and LIN fill data,
// FlexRay fills words.
struct Item {
  uint64_t time = 0;
  int source = 0;
  std::string json;
  uint32_t id = 0;
  bool fd = false;
  bool extended = false;
  std::vector<uint8_t> data;
  std::vector<uint16_t> words;
  uint8_t cycle = 0;
  uint16_t headerCrc = 0;
};

std::string hex(const std::vector<uint8_t>& bytes) { return blftest::hexOf(bytes.data(), bytes.size()); }

// High byte first: 1234 is 0x04D2 and is appended as 04 D2.
void be16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v >> 8));
  b.push_back(static_cast<char>(v));
}

using offlineset::rawRecord;

// CAN frames (classic and CAN FD, standard and extended) on two channels, LIN frames, FlexRay
// frames of the static segment and three markers, at random gaps, seeded.
std::vector<Item> recording() {
  std::mt19937 rng(kSeed);
  std::vector<Item> items;
  uint64_t t = T0 + 1000;
  int markers = 0;
  for (int i = 0; i < 1200; ++i) {
    // Each gap is 1 to 4000 µs, so times rise strictly and no two items share one. Two neighbours
    // can still fall into the same 10 µs step once truncated.
    t += 1 + rng() % 4000;
    // The reference is valid only until the next emplace_back, which may move the items; it is
    // used within this pass alone.
    Item& item = items.emplace_back();
    item.time = t;
    // Fixed positions make exactly three markers, numbered 1 to 3, whatever the seed. The continue
    // below skips the source draw for them.
    if (i == 300 || i == 600 || i == 900) {
      item.source = kMarker;
      item.id = static_cast<uint32_t>(++markers);
      item.json = seqtest::markerRecord(t, markers);
      continue;
    }
    item.source = static_cast<int>(rng() % kSourceCount);
    const uint8_t channel = kSourceInfo[item.source].index;
    std::string payload;
    switch (item.source) {
      case kCan1:
      case kCan2: {
        static const size_t kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
        // The short circuit means a random number is drawn here only for the second CAN channel;
        // the first one carries classic frames only.
        item.fd = item.source == kCan2 && rng() % 2 == 0;
        item.extended = rng() % 3 == 0;
        // The bounds are exclusive and give 29-bit and 11-bit ids. An extended id can also fall
        // below 0x800, so the format has to come from the flag and not from the id's size.
        item.id = static_cast<uint32_t>(rng() % (item.extended ? 0x20000000 : 0x800));
        // FD frames take one of the CAN FD lengths above 8 bytes; classic frames take 0 to 8, so
        // empty frames occur as well.
        item.data.resize(item.fd ? kFdSizes[rng() % 7] : rng() % 9);
        for (uint8_t& b : item.data) b = static_cast<uint8_t>(rng());
        item.json = R"({"kind": "can", "time": )" + std::to_string(t) + R"(, "channel": )" + std::to_string(channel) +
                    R"(, "can_id": )" + std::to_string(item.id) + R"(, "data": ")" +
                    (item.data.empty() ? std::string() : hex(item.data)) + R"(", "fd": )" +
                    (item.fd ? "true" : "false") + R"(, "extended": )" + (item.extended ? "true" : "false") + "}";
        break;
      }
      case kLin1:
        // Staying below 60 keeps out LIN's diagnostic and reserved ids, 60 to 63.
        item.id = static_cast<uint32_t>(rng() % 60);
        item.data.resize(1 + rng() % 8);
        for (uint8_t& b : item.data) b = static_cast<uint8_t>(rng());
        payload = {static_cast<char>(channel), 0};
        for (uint16_t v : {52, 1234, 700, 50, 2000}) be16(payload, v);
        // The record carries the protected id, while the item keeps the plain one, which is what
        // the dump's id is compared with.
        payload.push_back(static_cast<char>(LINTraceMessage::protectedIdOf(static_cast<uint8_t>(item.id))));
        payload.push_back(static_cast<char>(item.data.size()));
        payload += std::string(item.data.begin(), item.data.end());
        item.json = rawRecord(t, MSGID_LIN, payload);
        break;
      case kFlexRay1:
        item.id = static_cast<uint32_t>(1 + rng() % 100);
        item.cycle = static_cast<uint8_t>(rng() % 64);
        item.headerCrc = static_cast<uint16_t>(rng() % 0x800);
        // The word count, 1 to 8, is drawn once in the loop's initialiser; each pass then draws
        // one word.
        for (size_t w = 1 + rng() % 8; w > 0; --w) item.words.push_back(static_cast<uint16_t>(rng()));
        payload = {16 /* static segment */, 0 /* the first logger channel, FlexRay channel A */};
        be16(payload, 0);
        payload.push_back(4 /* not a null frame */);
        be16(payload, static_cast<uint16_t>(item.id));
        payload.push_back(static_cast<char>(item.words.size()));
        be16(payload, item.headerCrc);
        payload.push_back(static_cast<char>(item.cycle));
        for (uint16_t word : item.words) be16(payload, word);
        // These three trailing bytes are not kept in the item, so the expected payload ends with
        // the last word.
        payload += "\x12\x34\x56";
        item.json = rawRecord(t, MSGID_FLEXRAY_EXT, payload);
        break;
      default:
        break;
    }
  }
  return items;
}

using BlfConversion = offlineset::ConversionOfSet;

TEST_F(BlfConversion, DownloadedSetConvertsIntoOneBlfFile) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const std::vector<Item> items = recording();
  // The recording as one trace block on the simulated logger, downloaded into a folder set.
  std::vector<offlineset::Block> onLogger(1);
  for (const Item& item : items) onLogger[0].records.push_back(item.json);
  // Front and back are the earliest and latest times only because the items are in time order.
  onLogger[0].first = items.front().time;
  onLogger[0].last = items.back().time;
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload(onLogger, "mix", &blocks));

  testsupport::LoggerImage image;
  image.version_ = "4.2.0";
  for (const SourceInfo& s : kSourceInfo) image.addChannel(s.chType, s.index, s.name);
  ConversionSet set;
  // All four channels name the same format, and the check for a single output file below relies on
  // BLF holding several channels.
  for (const SourceInfo& s : kSourceInfo) set.addChannel(s.chType, s.index, "BLF", 1, 1, 0, false, 0);
  ASSERT_TRUE(set.validate(image));
  // The span begins in the middle of a second: times in the file stay the messages' own.
  const uint64_t spanBegin = items.front().time - 250000;
  set.addTimeSpan(spanBegin, items.back().time, 0);
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  settings.setFileTimeSpansLikeSelection(0);
  offlineset::Conversion conversion;
  // The image is passed by address; it is declared before conversion and therefore destroyed after
  // it.
  conversion.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
  ASSERT_NO_FATAL_FAILURE(conversion.createFiles(set, dir_.file("out")));
  ASSERT_EQ(conversion.files().size(), 1u);

  replay(blocks, [&conversion](std::unique_ptr<MessageBase> message) {
    // The end-of-file message only closes the replay and is not a recorded event, so it is not
    // written.
    if (message->getMessageId() != MSGID_ENDOFFILE) conversion.write(*message);
  });
  // A fatal assertion inside replay returns only from the function it is in, so the test has to
  // check for it and stop.
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> finalNames;
  ASSERT_NO_FATAL_FAILURE(conversion.finish(&finalNames));
  const std::string& finalName = finalNames.front();
  ASSERT_FALSE(finalName.empty());
  EXPECT_EQ(fs::path(finalName).extension(), ".blf");
  EXPECT_EQ(conversion.reports.invalid, std::vector<std::string>{});
  // Markers are reported by number and add no object to the file: the loop below has no branch for
  // them.
  EXPECT_EQ(conversion.reports.markers, (std::vector<uint16_t>{1, 2, 3}));

  // CAN through python-can, FlexRay frames through tshark, every object through the dump.
  std::vector<std::string> can, flexRay, objects;
  for (const Item& item : items) {
    const std::string time = std::to_string(item.time);
    if (item.source == kCan1 || item.source == kCan2) {
      char id[16];
      std::snprintf(id, sizeof id, "%X", item.id);
      can.push_back("frame " + time + " " + std::to_string(kSourceInfo[item.source].index) + " " + id + " " +
                    (item.extended ? "1" : "0") + " " + (item.fd ? "1" : "0") + " 0 0 0 0 1 " +
                    std::to_string(item.data.size()) + " " + hex(item.data));
      // Times count 10 µs steps from the whole second in which the span begins. With a span begin
      // of 5.750000 s and an item at 6.001234 s, the base is 5 s and the result 1001234 / 10 =
      // 100123.
      objects.push_back((item.fd ? "101@" : "1@") + std::to_string((item.time - spanBegin / kSecond * kSecond) / 10));
    } else if (item.source == kFlexRay1) {
      std::vector<uint8_t> payload;
      // High byte first, the same order in which be16 wrote the words into the record.
      for (uint16_t w : item.words) {
        payload.push_back(static_cast<uint8_t>(w >> 8));
        payload.push_back(static_cast<uint8_t>(w));
      }
      char epoch[32];
      std::snprintf(epoch, sizeof epoch, "%llu.%06llu000", static_cast<unsigned long long>(item.time / kSecond),
                    static_cast<unsigned long long>(item.time % kSecond));
      // The columns follow the order of the -e options in the tshark call below.
      flexRay.push_back(std::string(epoch) + "\t" + std::to_string(item.id) + "\t" + std::to_string(item.cycle) + "\t" +
                        std::to_string(item.words.size()) + "\t" + std::to_string(item.headerCrc) + "\t" + hex(payload));
      objects.push_back("66@" + std::to_string((item.time - spanBegin / kSecond * kSecond) / 10));
    } else if (item.source == kLin1) {
      objects.push_back("lin " + std::to_string(item.id) + "@" +
                        std::to_string((item.time - spanBegin / kSecond * kSecond) / 10));
    }
  }
  TempDir scratch;
  // Object times have 10 µs steps: the readers see each time truncated to them.
  std::vector<std::string> tshark = blftest::commandLines(
      scratch, "(tshark -r '" + finalName +
                   "' -Y flexray -T fields -e frame.time_epoch -e flexray.fid -e flexray.cc -e flexray.pl -e flexray.hcrc "
                   "-e data.data 2>/dev/null)");
  // With ten digits of seconds, position 16 is the last microsecond digit and 17 to 19 are the
  // nanoseconds, so 1700000000.123456000 becomes 1700000000.123450000. Both lists are changed, so
  // those digits of tshark's output are not checked.
  for (std::vector<std::string>* lines : {&tshark, &flexRay})
    for (std::string& line : *lines) line.replace(16, 4, "0000");
  for (std::string& line : can) {
    // The length of "frame ", where the time begins.
    const size_t start = 6;
    const size_t end = line.find(' ', start);
    const uint64_t time = std::stoull(line.substr(start, end - start));
    line.replace(start, end - start, std::to_string(spanBegin / kSecond * kSecond +
                                                    (time - spanBegin / kSecond * kSecond) / 10 * 10));
  }
  EXPECT_EQ(blftest::pythonCanFrames(scratch, finalName), can);
  EXPECT_EQ(tshark, flexRay);
  const blftest::Dump dump = blftest::dumpObjects(scratch, finalName);
  EXPECT_TRUE(dump.errors.empty());
  std::vector<std::string> dumped;
  for (const blftest::DumpedObject& o : dump.objects) {
    // A LIN frame may be stored as any of these three types, with its id at byte 69 in type 57 and
    // at byte 34 in the other two. All are reduced to one form, so the expectation need not know
    // which was chosen.
    if (o.type == 57 || o.type == 12 || o.type == 14)
      dumped.push_back("lin " + std::to_string(o.type == 57 ? o.field(69, 1) : o.field(34, 1)) + "@" +
                       std::to_string(o.timeStamp));
    else
      dumped.push_back(std::to_string(o.type) + "@" + std::to_string(o.timeStamp));
  }
  EXPECT_EQ(dumped, objects);
  // The header's start: the span's begin without its fraction, in the writer's zone.
  const time_t startSeconds = static_cast<time_t>(spanBegin / kSecond);
  std::tm start{};
  gmtime_r(&startSeconds, &start);
  char startText[32];
  std::strftime(startText, sizeof startText, "%Y-%m-%d %H:%M:%S.000", &start);
  // The expected count is the number of objects actually read, so the header has to agree with the
  // file's content.
  EXPECT_EQ(dump.header, "0 1 0 0 " + std::to_string(dump.objects.size()) + " " + startText);
}

}  // namespace BlfConversionTest
