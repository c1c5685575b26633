/*
 * Pins the FlexRay trace record: decoding, printing, writing back, equality, channel handling and
 * CRCs. Payloads are built from a struct whose defaults form a complete frame, or as raw data for
 * the invalid kind; table rows then go through the factory and are compared as fields, text and
 * bytes. Decoding drops surplus bits and trailing bytes but keeps recorded CRCs even when they are
 * wrong. Computed CRCs are compared with those of a Python script over a random table of frames,
 * which needs crcmod and is skipped without it.
 */
#include "messages/flexray/FlexRayExtTraceMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <random>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"

namespace FlexRayExtTraceMessageTest {

using namespace msgtest;

namespace {

// The defaults describe one complete static frame, so a test sets just the fields it is about.
// lengthByte is kept apart from words.size(), which lets a record announce more words than it
// holds.
struct FrFields {
  uint8_t kind = qdpFlexRayHeader_t::FR_STATIC;
  uint8_t channel = 0;
  uint16_t rawByteCount = 12;
  uint8_t indicators = 0;
  uint16_t frameId = 5;
  uint8_t lengthByte = 2;  // payload length in words, as the record's byte holds it
  uint16_t headerCrc = 0x1A5;
  uint8_t cycle = 7;
  std::vector<uint16_t> words{0x0102, 0x0304};
  Bytes crc{0x12, 0x34, 0x56};
  Bytes trailing;  // behind the frame CRC
};

// 11 fixed bytes, two bytes per word and normally 3 CRC bytes, so a frame without words takes 14.
Bytes frPayload(const FrFields& f) {
  Bytes p;
  append8(p, f.kind);
  append8(p, f.channel);
  append16(p, f.rawByteCount);
  append8(p, f.indicators);
  append16(p, f.frameId);
  append8(p, f.lengthByte);
  append16(p, f.headerCrc);
  append8(p, f.cycle);
  for (uint16_t w : f.words) append16(p, w);
  p.insert(p.end(), f.crc.begin(), f.crc.end());
  p.insert(p.end(), f.trailing.begin(), f.trailing.end());
  return p;
}

// The invalid kind has no frame fields: after kind, channel and raw byte count the rest of the
// record is raw data.
Bytes invalidPayload(uint8_t channel, uint16_t rawByteCount, const Bytes& data) {
  Bytes p{qdpFlexRayHeader_t::FR_INVALID, channel};
  append16(p, rawByteCount);
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// payload goes in and payloadBack is what writing the message must give; they differ where
// decoding drops something. body is the printed line without the time stamp.
struct FrCase {
  const char* name;
  Bytes payload;
  const char* body;
  Bytes payloadBack;
  size_t words;
  uint8_t storedLength;
};

// The printed number pairs up channels: channel / 2 + 1, with A for even and B for odd. Channel 0
// is #1A, 1 is #1B, 3 is #2B, 4 is #3A and 254 is #128A.
FrCase staticFrame() {
  const FrFields f;
  return {"StaticFrame", frPayload(f),
          "  FLEXRAY #1A | type=Static         , channel=0 , raw byte count=12, indicators=0, frame=5, payload length=2, "
          "hCRC=0x01a5, cycle=7, payload (hex): 0102,0304, tCRC=0x123456",
          frPayload(f), 2, 2};
}

FrCase emptyFrame() {
  FrFields f;
  f.kind = qdpFlexRayHeader_t::FR_DYNAMIC;
  // Without words the text leaves out its whole payload part.
  f.words.clear();
  f.lengthByte = 0;
  f.crc = {0xAB, 0x0C, 0x01};
  return {"NoPayload", frPayload(f),
          "  FLEXRAY #1A | type=Dynamic        , channel=0 , raw byte count=12, indicators=0, frame=5, payload length=0, "
          "hCRC=0x01a5, cycle=7, tCRC=0xab0c01",
          frPayload(f), 0, 0};
}

// Sets bits beyond the width of the indicators, frame ID, length, header CRC and cycle. Text and
// written record must both show what remains after masking.
FrCase maskedFields() {
  FrFields f;
  f.channel = 3;
  f.indicators = 0xFA;
  f.frameId = 0xF9AB;
  // The length has 7 bits, so 0x83 means the 3 words supplied; the whole byte would ask for 131.
  f.lengthByte = 0x83;
  f.headerCrc = 0xFFFF;
  f.cycle = 0xC0 | 63;
  f.words = {0xFFFF, 0x0000, 0x00A0};
  FrFields back = f;
  back.indicators = 0x0A;
  // The low 11 bits of 0xF9AB, printed as 427.
  back.frameId = 0x1AB;
  back.lengthByte = 3;
  back.headerCrc = 0x7FF;
  back.cycle = 63;
  return {"FieldsMaskedToTheirWidths", frPayload(f),
          "  FLEXRAY #2B | type=Static         , channel=3 , raw byte count=12, indicators=10, frame=427, "
          "payload length=3, hCRC=0x07ff, cycle=63, payload (hex): ffff,0000,00a0, tCRC=0x123456",
          frPayload(back), 3, 3};
}

FrCase trailingBytes() {
  FrFields f;
  f.kind = qdpFlexRayHeader_t::FR_WUS;
  f.channel = 0xFE;
  // The raw byte count is reported as recorded and need not match the bytes present.
  f.rawByteCount = 0xFFFF;
  f.trailing = {0xDE, 0xAD};
  FrFields back = f;
  back.trailing.clear();
  return {"BytesAfterTheCrcAreDropped", frPayload(f),
          "  FLEXRAY #128A | type=WUS            , channel=254 , raw byte count=65535, indicators=0, frame=5, "
          "payload length=2, hCRC=0x01a5, cycle=7, payload (hex): 0102,0304, tCRC=0x123456",
          frPayload(back), 2, 2};
}

FrCase emptyInvalid() {
  // A count of 7 without data is accepted, and the text then ends after the count.
  return {"InvalidWithoutData", invalidPayload(1, 7, {}),
          "  FLEXRAY #1B | type=Invalid        , channel=1 , raw byte count=7", invalidPayload(1, 7, {}), 0, 0};
}

FrCase invalidData() {
  return {"InvalidWithData", invalidPayload(4, 3, {0x00, 0x0F, 0xF0}),
          "  FLEXRAY #3A | type=Invalid        , channel=4 , raw byte count=3, invalid data (hex): 00 0f f0 ",
          invalidPayload(4, 3, {0x00, 0x0F, 0xF0}), 0, 0};
}

class FlexRayDecode : public ::testing::TestWithParam<FrCase> {};

TEST_P(FlexRayDecode, FieldsTextAndBytesBack) {
  const FrCase& c = GetParam();
  const Bytes record = buildRecord(MSGID_FLEXRAY_EXT, 1'500'000, c.payload, 0x0A0B);
  const auto message = decode(&FlexRayExtTraceMessage::create, record);
  const auto& fr = dynamic_cast<const FlexRayExtTraceMessage&>(*message);
  EXPECT_EQ(fr.getFlagWord(), 0x0A0B);
  EXPECT_EQ(fr.getFrameType(), c.payload[0]);
  EXPECT_EQ(fr.getChannel(), c.payload[1]);
  EXPECT_EQ(fr.getPayloadWordCount(), c.words);
  EXPECT_EQ(fr.getPayloadByteCount(), 2 * c.words);
  EXPECT_EQ(fr.getFrame().getPayloadBytes().size(), 2 * c.words);
  EXPECT_EQ(fr.getFrame().getStoredPayloadLength(), c.storedLength);
  // A frame without words gives a null pointer, so the count has to be looked at before reading
  // through it.
  EXPECT_EQ(fr.getPayloadWords() == nullptr, c.words == 0);
  EXPECT_EQ(lineBody(fr), c.body);
  EXPECT_EQ(written(fr), buildRecord(MSGID_FLEXRAY_EXT, 1'500'000, c.payloadBack, 0x0A0B));
  expectTruncationSafe(record);
}

INSTANTIATE_TEST_SUITE_P(Records, FlexRayDecode,
                         ::testing::Values(staticFrame(), emptyFrame(), maskedFields(), trailingBytes(), emptyInvalid(),
                                           invalidData()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlexRayExtTraceMessage, KindsOutsideTheTableAreRefused) {
  for (int kind = 0; kind < 256; ++kind) {
    FrFields f;
    f.kind = static_cast<uint8_t>(kind);
    const Failure failed = failure(&FlexRayExtTraceMessage::create, buildRecord(MSGID_FLEXRAY_EXT, 1, frPayload(f)));
    // Kind 18 accepts these bytes too, since it takes what follows its 4 leading bytes as raw
    // data.
    const bool valid = kind <= 5 || (kind >= 16 && kind <= 18);
    if (valid) {
      EXPECT_EQ(failed.code, 0) << kind;
    } else {
      EXPECT_EQ(failed.code, 2) << kind;
      EXPECT_EQ(failed.text, "qdpFlexRayHeader_t::msgType_t") << kind;
      EXPECT_EQ(failed.value, kind);
    }
  }
}

TEST(FlexRayExtTraceMessage, ShortRecordsAreRefused) {
  FrFields empty;
  empty.words.clear();
  empty.lengthByte = 0;
  const Bytes frame28 = buildRecord(MSGID_FLEXRAY_EXT, 1, frPayload(empty));
  // 14 bytes of record header and the smallest frame payload, 11 + 3. The length word does not
  // count its own 2 bytes, so it holds 26 here.
  ASSERT_EQ(frame28.size(), 28u);
  EXPECT_EQ(failure(&FlexRayExtTraceMessage::create, frame28).code, 0);

  Bytes frame27(frame28.begin(), frame28.end() - 1);
  // Set to 27 - 2, so that the record agrees with its length word and is refused for the missing
  // CRC byte alone.
  writeUInt16BE(frame27.data(), 25);
  FrFields announcesMore;
  announcesMore.lengthByte = 3;  // two words present
  RecordFields invalid30;
  invalid30.messageId = MSGID_FLEXRAY_EXT;
  invalid30.payload = invalidPayload(0, 0, Bytes(13, 0x11));  // 31 bytes
  // The 31 bytes present call for a length word of 29; 30 asks for one byte more.
  invalid30.lengthWord = 30;
  struct ShortCase {
    const char* name;
    Bytes record;
  };
  const ShortCase cases[] = {
      {"frame of 27 bytes", frame27},
      {"payload shorter than its length", buildRecord(MSGID_FLEXRAY_EXT, 1, frPayload(announcesMore))},
      {"raw data shorter than the length word", buildRecord(invalid30)},
      {"header only", buildRecord(MSGID_FLEXRAY_EXT, 1, Bytes{})},
      {"kind 18 with half its header", buildRecord(MSGID_FLEXRAY_EXT, 1, Bytes{18, 0})},
  };
  for (const ShortCase& c : cases) {
    const Failure f = failure(&FlexRayExtTraceMessage::create, c.record);
    EXPECT_EQ(f.code, 3) << c.name;
    EXPECT_EQ(f.text, "Invalid FlexRay message length") << c.name;
  }
}

TEST(FlexRayExtTraceMessage, ChannelNameKeyAndShift) {
  const uint16_t words[] = {1};
  FlexRayExtTraceMessage fr(1, qdpFlexRayHeader_t(16, 3, 0), FlexRayFrame(0, 1, 1, 0, 0, words, nullptr));
  fr.setModuleIndex(2);
  EXPECT_EQ(fr.getChannelName(), "FlexRay #3");
  EXPECT_EQ(fr.getChannelKey(), makeChannelKey(4, 3, 2));
  EXPECT_EQ(lineBody(fr).substr(0, 13), "  FLEXRAY #2B");
  // One-byte arithmetic: 3 + 0xFC is 0xFF, and adding 2 then wraps to 1.
  fr.shiftChannel(0xFC);
  EXPECT_EQ(fr.getChannel(), 0xFF);
  fr.shiftChannel(2);
  EXPECT_EQ(fr.getChannel(), 0x01);
  // Spells out the key's layout: module index 2 from bit 32, the 4 from bit 8, and the channel in
  // the low byte.
  EXPECT_EQ(fr.getChannelKey(), (int64_t{2} << 32) | (4 << 8) | 1);
}

TEST(FlexRayExtTraceMessage, PackedBytes) {
  // The cycle byte holds indicator bit 2 in bit 7, the channel's low bit in bit 6 and the cycle in
  // bits 0 to 5: indicators 4, channel 0, cycle 5 give 0x80 + 5 = 0x85, and indicators 8, channel
  // 3, cycle 2 give 0x40 + 2 = 0x42. The indicator byte closes the gap this leaves: bits 0 and 1
  // stay and bit 3 moves to bit 2, so 0x8 becomes 0x4 and 0xF becomes 0x7.
  struct PackCase {
    uint8_t indicators;
    uint8_t channel;
    uint8_t cycle;
    uint8_t cycleByte;
    uint8_t indicatorByte;
  };
  const PackCase cases[] = {
      {0x0, 0, 0, 0x00, 0x0},  {0x4, 0, 5, 0x85, 0x0},  {0x0, 1, 63, 0x7F, 0x0},
      {0x1, 0, 0, 0x00, 0x1},  {0x2, 2, 1, 0x01, 0x2},  {0x8, 3, 2, 0x42, 0x4},
      {0xF, 1, 63, 0xFF, 0x7},
  };
  for (const PackCase& c : cases) {
    const FlexRayExtTraceMessage fr(1, qdpFlexRayHeader_t(16, c.channel, 0),
                                    FlexRayFrame(c.indicators, 0, 0, 0, c.cycle, nullptr, nullptr));
    EXPECT_EQ(fr.getPackedCycleByte(), c.cycleByte) << int{c.indicators} << "/" << int{c.channel};
    EXPECT_EQ(fr.getPackedIndicatorByte(), c.indicatorByte) << int{c.indicators};
  }
}

TEST(FlexRayExtTraceMessage, EqualityComparesContentNotStoredLength) {
  const uint16_t words[] = {0xAAAA, 0x5555};
  const uint8_t crc[] = {1, 2, 3};
  const FlexRayExtTraceMessage base(10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 2, 0x123, 4, words, crc));
  // Flag word, module index and source name are not part of the comparison, so changing them keeps
  // the copy equal.
  FlexRayExtTraceMessage same(base);
  same.setFlagWord(7);
  same.setModuleIndex(8);
  same.setSourceName("logger");
  EXPECT_TRUE(base.equals(same));
  EXPECT_TRUE(base.equals(*base.clone()));

  // A length field without words holds no words, like a frame of length 0.
  const FlexRayExtTraceMessage noWords(10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 5, 0x123, 4, nullptr, crc));
  EXPECT_TRUE(noWords.equals(FlexRayExtTraceMessage(10, qdpFlexRayHeader_t(16, 1, 9),
                                                    FlexRayFrame(3, 100, 0, 0x123, 4, nullptr, crc))));
  // 12 + 11 + 3 = 26: the stored length of 5 adds nothing when there are no words.
  EXPECT_EQ(noWords.getLength(), 26u);

  const uint16_t otherWords[] = {0xAAAA, 0x5554};
  const uint8_t otherCrc[] = {1, 2, 4};
  // The entries depart from base in one property each, in the order time stamp, kind, channel, raw
  // byte count, indicators, frame ID, word count, header CRC, cycle, words and frame CRC. The last
  // one is an invalid record, which has no frame at all.
  const FlexRayExtTraceMessage differing[] = {
      {11, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 2, 0x123, 4, words, crc)},
      {10, qdpFlexRayHeader_t(17, 1, 9), FlexRayFrame(3, 100, 2, 0x123, 4, words, crc)},
      {10, qdpFlexRayHeader_t(16, 0, 9), FlexRayFrame(3, 100, 2, 0x123, 4, words, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 8), FlexRayFrame(3, 100, 2, 0x123, 4, words, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(2, 100, 2, 0x123, 4, words, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 101, 2, 0x123, 4, words, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 1, 0x123, 4, words, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 2, 0x122, 4, words, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 2, 0x123, 5, words, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 2, 0x123, 4, otherWords, crc)},
      {10, qdpFlexRayHeader_t(16, 1, 9), FlexRayFrame(3, 100, 2, 0x123, 4, words, otherCrc)},
      {10, qdpFlexRayHeader_t(18, 1, 9), Bytes{}},
  };
  for (size_t i = 0; i < std::size(differing); ++i) EXPECT_FALSE(base.equals(differing[i])) << i;
  // Invalid records with equal heads are told apart by their raw data.
  EXPECT_FALSE(FlexRayExtTraceMessage(1, qdpFlexRayHeader_t(18, 0, 0), Bytes{1})
                   .equals(FlexRayExtTraceMessage(1, qdpFlexRayHeader_t(18, 0, 0), Bytes{2})));
}

TEST(FlexRayExtTraceMessage, RecordedCrcsAreKeptAndOnlyReported) {
  // The example frame's CRCs as crcmod computes them: header 0x641, frame 0xfdce27 on channel
  // A and 0x9b9422 on channel B.
  struct CrcCase {
    uint8_t channel;
    uint16_t headerCrc;
    Bytes crc;
    bool headerValid;
    bool frameValid;
  };
  // The third row puts channel A's frame CRC on channel B, where the same bits start from another
  // value, so the frame check fails alone. The last row alters the header CRC, and the frame check
  // fails with it because the frame CRC covers that field.
  const CrcCase cases[] = {
      {0, 0x641, {0xFD, 0xCE, 0x27}, true, true},   {1, 0x641, {0x9B, 0x94, 0x22}, true, true},
      {1, 0x641, {0xFD, 0xCE, 0x27}, true, false},  {0, 0x641, {0xFD, 0xCE, 0x26}, true, false},
      {0, 0x640, {0xFD, 0xCE, 0x27}, false, false},
  };
  for (const CrcCase& c : cases) {
    FrFields f;
    f.channel = c.channel;
    f.headerCrc = c.headerCrc;
    f.crc = c.crc;
    const Bytes record = buildRecord(MSGID_FLEXRAY_EXT, 1, frPayload(f));
    const auto message = decode(&FlexRayExtTraceMessage::create, record);
    const auto& fr = dynamic_cast<const FlexRayExtTraceMessage&>(*message);
    EXPECT_EQ(fr.isHeaderCrcValid(), c.headerValid) << int{c.channel} << " " << c.headerCrc;
    EXPECT_EQ(fr.isFrameCrcValid(), c.frameValid) << int{c.channel} << " " << c.headerCrc;
    // A wrong CRC is written back as it was recorded; it is neither corrected nor a reason to
    // refuse the record.
    EXPECT_EQ(written(fr), record);
  }
}

TEST(FlexRayExtTraceMessage, PrintRestoresTheStream) {
  const FlexRayExtTraceMessage fr(1, qdpFlexRayHeader_t(3, 0, 1), FlexRayFrame());
  std::ostringstream ss;
  ss << std::hex << std::setfill('*') << std::uppercase;
  fr.print(ss);
  ss << '|' << 255 << std::setw(4) << 1;
  // Blank padding and decimal numbers are expected here, although the stream is set to '*' and
  // hex.
  EXPECT_NE(ss.str().find("type=Undefined Low  , channel=0 , raw byte count=1, indicators=0"), std::string::npos)
      << ss.str();
  // FF***1 needs hex, uppercase and the '*' fill all in force again after print. The default frame
  // supplies the three zero CRC bytes.
  EXPECT_NE(ss.str().find("tCRC=0x000000|FF***1"), std::string::npos) << ss.str();

  std::ostringstream kinds;
  kinds << static_cast<qdpFlexRayHeader_t::msgType_t>(1) << '|' << static_cast<qdpFlexRayHeader_t::msgType_t>(2) << '|'
        << static_cast<qdpFlexRayHeader_t::msgType_t>(4) << '|' << static_cast<qdpFlexRayHeader_t::msgType_t>(5) << '|'
        << static_cast<qdpFlexRayHeader_t::msgType_t>(0x2A);
  // These names are padded to 14 characters; a number without a name is printed in hex as unknown.
  EXPECT_EQ(kinds.str(), "CAS/MTS       |WUS or CAS/MTS|CAS           |MTS           |<unknown: 0x2a>");
}

TEST(FlexRayExtTraceMessage, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_FLEXRAY_EXT, 1'500'000, frPayload(FrFields{}), 0x1111));
  expectRecordRoundTrip(buildRecord(MSGID_FLEXRAY_EXT, 2, invalidPayload(9, 1, {1, 2, 3, 4}), 0x2222));
}

// The CRCs checked against crcmod's engine under the system's Python, over a seeded table of
// frames: the 11-bit header CRC runs there as a left-aligned 16-bit CRC, the 24-bit frame CRC
// as it is.
constexpr const char* kCrcPeer = R"PY(
import sys
import crcmod

def step_back(reg):
    return (((reg ^ 0x385) >> 1) | 0x400) if reg & 1 else reg >> 1

# The 20 header bits go in as 3 bytes behind 4 zero bits: start 4 zero steps earlier.
start = 0x01A
for _ in range(4):
    start = step_back(start)
header_crc = crcmod.mkCrcFun(0x10000 | (0x385 << 5), initCrc=start << 5, rev=False, xorOut=0)
frame_crc_a = crcmod.mkCrcFun(0x1000000 | 0x5D6DCB, initCrc=0xFEDCBA, rev=False, xorOut=0)
frame_crc_b = crcmod.mkCrcFun(0x1000000 | 0x5D6DCB, initCrc=0xABCDEF, rev=False, xorOut=0)

for line in open(sys.argv[1]):
    f = [int(x, 16) for x in line.split()]
    ind, fid, plen, recorded_hcrc, cycle, words = f[0], f[1], f[2], f[3], f[4], f[5:]
    bits = ((ind >> 1) & 1) << 19 | (ind & 1) << 18 | fid << 7 | plen
    hcrc = header_crc(bits.to_bytes(3, "big")) >> 5
    # 40 header bits on the bus: reserved, 4 indicators, frame ID, length, header CRC, cycle.
    head = (ind << 35) | (fid << 24) | (len(words) << 17) | (recorded_hcrc << 6) | cycle
    data = head.to_bytes(5, "big") + b"".join(w.to_bytes(2, "big") for w in words)
    print("%x %x %x" % (hcrc, frame_crc_a(data), frame_crc_b(data)))
)PY";

// Draws 300 frames, writes their fields to a table, lets the script compute three CRCs per row and
// compares them with computeHeaderCrc and computeFrameCrc. Row i of the output belongs to
// frames[i], so both sides must keep the order.
TEST(FlexRayExtTraceMessage, CrcsMatchCrcmod) {
  testsupport::TempDir dir;
  std::string output;
  // Importing the module by itself tells a machine without crcmod, where the test is skipped, from
  // a real failure later on.
  if (testsupport::runPython(dir, "-c 'import crcmod'", &output) != 0) GTEST_SKIP() << "no crcmod: " << output;
  testsupport::writeFile(dir.file("peer.py"), kCrcPeer);

  // A fixed seed, which goes into the comparison messages together with the frame's index, so that
  // a failing row can be found.
  const uint32_t seed = 20261216;
  std::mt19937 random(seed);
  auto next = [&random](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
  std::vector<FlexRayFrame> frames;
  std::ostringstream table;
  table << std::hex;
  for (int i = 0; i < 300; ++i) {
    // 127 is the most a 7-bit length can say; next(128) stays within that and may also give 0
    // words.
    std::vector<uint16_t> words(i < 3 ? i * 63 + 1 : next(128));  // 1, 64 and 127 words first
    for (uint16_t& w : words) w = static_cast<uint16_t>(next(0x10000));
    // Now and then a length field without its words: the header CRC covers the field.
    const bool withoutWords = next(8) == 0;
    // Without words the two CRCs see different lengths: the header CRC covers this field, while
    // the script builds the bus header for the frame CRC from len(words), which is 0.
    const uint8_t length = static_cast<uint8_t>(withoutWords ? next(128) : words.size());
    const FlexRayFrame frame(static_cast<uint8_t>(next(16)), static_cast<uint16_t>(next(0x800)), length,
                             static_cast<uint16_t>(next(0x800)), static_cast<uint8_t>(next(64)),
                             withoutWords ? nullptr : words.data(), nullptr);
    // The values come from the frame's getters, so the script works on what the frame stored.
    // unsigned{} makes the one-byte fields print as numbers; streamed directly they would come out
    // as characters.
    table << unsigned{frame.getIndicators()} << ' ' << frame.getFrameId() << ' '
          << unsigned{frame.getStoredPayloadLength()} << ' ' << frame.getHeaderCrc() << ' '
          << unsigned{frame.getCycle()};
    for (uint16_t w : frame.getWords()) table << ' ' << w;
    table << '\n';
    frames.push_back(frame);
  }
  testsupport::writeFile(dir.file("frames.txt"), table.str());
  // crcmod could be imported a moment ago, so a script that fails now is an error and not a reason
  // to skip.
  ASSERT_EQ(testsupport::runPython(dir, "'" + dir.file("peer.py") + "' '" + dir.file("frames.txt") + "'", &output), 0)
      << output;

  std::istringstream lines(output);
  lines >> std::hex;
  for (size_t i = 0; i < frames.size(); ++i) {
    uint32_t header = 0, crcA = 0, crcB = 0;
    // Stops at the first missing or unreadable row, as the rows after it could no longer be
    // matched to their frames.
    ASSERT_TRUE(lines >> header >> crcA >> crcB) << "seed " << seed << ", frame " << i << ": " << output;
    const FlexRayFrame& frame = frames[i];
    EXPECT_EQ(frame.computeHeaderCrc(), header) << "seed " << seed << ", frame " << i;
    // The channel picks the start value of the frame CRC: 0 stands for channel A and 1 for channel
    // B.
    EXPECT_EQ(frame.computeFrameCrc(0), crcA) << "seed " << seed << ", frame " << i;
    EXPECT_EQ(frame.computeFrameCrc(1), crcB) << "seed " << seed << ", frame " << i;
  }
}

}  // namespace

}  // namespace FlexRayExtTraceMessageTest
