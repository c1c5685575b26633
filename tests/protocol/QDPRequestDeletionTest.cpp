/*
 * Pins the payload bytes, decoded fields, validity and printed text of the data deletion, summary
 * update and recovered block requests. The deletion tests cover a list of spans that can also be
 * changed after construction, with the payload re-encoded each time. The other two requests embed
 * a file record behind a two-byte count, and share helpers that build, print, serialize and
 * compare such records. Both must also accept a payload in which the record stands without its
 * count, and rewrite it to the counted form.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenRequestSupport.h"
#include "messages/system/SystemFileMessage.h"
#include "protocol/QDPRequestRmData.h"
#include "protocol/QDPRequestUpdateRecoveredBlock.h"
#include "protocol/QDPRequestUpdateSummary.h"

namespace {

using hwtest::Bytes;
using hwtest::join;
using hwtest::text;

// Writes the highest byte first, so 5 becomes seven zero bytes and 05. The shift has to be signed:
// the loop ends when it drops from 0 to -8, which an unsigned counter could not reach.
Bytes u64(uint64_t v) {
  Bytes b;
  for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  return b;
}

// ---- data deletion

using RmData = QDPRequestRmData;

hwtest::FieldCheck<RmData> rmFields(uint8_t mode, uint8_t device, std::vector<rmSpan_t> spans) {
  return [=](const RmData& r) {
    EXPECT_EQ(r.getMode(), mode);
    // The cast lets a device without a name, such as 7, be compared with the plain number from the
    // table.
    EXPECT_EQ(static_cast<int>(r.getDevice()), device);
    EXPECT_EQ(r.getSpans(), spans);
  };
}

// A span whose first value is 0 is a range and carries the two numbers; another value there means
// it carries a name instead. The numbers of a named span are not sent, so kNamed holds those of a
// default span, UINT64_MAX and 0, to match what decoding yields.
const rmSpan_t kRange{0, 5, 9, ""};
const rmSpan_t kNamed{1, UINT64_MAX, 0, "AB"};

// The layout is a mode byte, a two-byte count, the spans and, last, the device. A range takes 1 +
// 8 + 8 bytes and a named span takes 2 plus its name, so "AB" is 01 02 41 42. The row that mixes
// both forms in mode 2 shows that the span's first byte selects the form, not the mode.
TEST(QDPRequestRmData, EncodesEveryModeAndDecodesItAgain) {
  hwtest::expectEncodes<RmData>(
      "QDPID_RMDATA", false,
      {
          {"delete all", [] { return RmData(0, MD_DISK); }, {0x00, 0x00, 0x00, 0x00}, rmFields(0, 0, {}),
           "[device=MD_DISK][mode=0] (remove all data and events)"},
          // The device stands behind the (empty) count in mode 0 too, and is read from there.
          {"delete all on the NAS", [] { return RmData(0, MD_NAS); }, {0x00, 0x00, 0x00, 0x03}, rmFields(0, 3, {}),
           "[device=MD_NAS][mode=0] (remove all data and events)"},
          {"device without name", [] { return RmData(0, static_cast<memDev_t>(7)); }, {0x00, 0x00, 0x00, 0x07},
           rmFields(0, 7, {}), "[device=<unknown: 0x7>][mode=0] (remove all data and events)"},
          {"one range", [] { return RmData(1, {kRange}, MD_DISK); },
           join({{0x01, 0x00, 0x01, 0x00}, u64(5), u64(9), {0x00}}), rmFields(1, 0, {kRange}),
           "[device=MD_DISK][mode=1] [spans=1] [0,5,9]"},
          {"named span and range", [] { return RmData(2, {kNamed, rmSpan_t{0, 16, 32, ""}}, MD_USB); },
           join({{0x02, 0x00, 0x02, 0x01, 0x02, 0x41, 0x42, 0x00}, u64(16), u64(32), {0x02}}),
           rmFields(2, 2, {kNamed, rmSpan_t{0, 16, 32, ""}}), "[device=MD_USB][mode=2] [spans=2] [1,AB] [0,16,32]"},
          {"mode 1 without spans", [] { return RmData(1, MD_LSS); }, {0x01, 0x00, 0x00, 0x04}, rmFields(1, 4, {}),
           "[device=MD_LSS][mode=1] [spans=0]"},
          {"default range", [] { return RmData(1, {rmSpan_t{}}, MD_CF); },
           join({{0x01, 0x00, 0x01, 0x00}, u64(UINT64_MAX), u64(0), {0x01}}), rmFields(1, 1, {rmSpan_t{}}),
           "[device=MD_CF][mode=1] [spans=1] [0,18446744073709551615,0]"},
      });
}

// Spans read completely before the data ends are kept, although the request is invalid. An empty
// payload prints the same text as a complete mode 0 request for MD_DISK, so validity has to be
// checked separately from the text. An empty name is legal and leaves just its length byte of 0.
TEST(QDPRequestRmData, DecodesReceivedPayloads) {
  hwtest::expectDecodes<RmData>(
      "QDPID_RMDATA", false,
      {
          {"empty", {}, false, rmFields(0, 0, {}), "[device=MD_DISK][mode=0] (remove all data and events)"},
          {"mode alone", {0x00}, false, rmFields(0, 0, {}), "[device=MD_DISK][mode=0] (remove all data and events)"},
          {"two spans announced, one there", join({{0x01, 0x00, 0x02, 0x00}, u64(5), u64(9), {0x00}}), false,
           rmFields(1, 0, {kRange}), "[device=MD_DISK][mode=1] [spans=1] [0,5,9]"},
          // The device byte would be read where the list broke off: it is left 0 instead.
          {"name past the end", {0x01, 0x00, 0x01, 0x05, 0x03, 0x41, 0x42}, false, rmFields(1, 0, {}),
           "[device=MD_DISK][mode=1] [spans=0]"},
          {"spans without device", join({{0x01, 0x00, 0x01, 0x00}, u64(5), u64(9)}), false,
           rmFields(1, 0, {kRange}), "[device=MD_DISK][mode=1] [spans=1] [0,5,9]"},
          {"tail ignored", {0x00, 0x00, 0x00, 0x01, 0xFF}, true, rmFields(0, 1, {}),
           "[device=MD_CF][mode=0] (remove all data and events)"},
          {"empty name", {0x02, 0x00, 0x01, 0x09, 0x00, 0x02}, true, rmFields(2, 2, {rmSpan_t{9, UINT64_MAX, 0, ""}}),
           "[device=MD_USB][mode=2] [spans=1] [9,]"},
      });
}

// Because the device comes last, cutting off even one byte makes the request invalid, so both
// lists of valid prefixes are empty.
TEST(QDPRequestRmData, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<RmData>({
      {"delete all", {0x00, 0x00, 0x00, 0x00}, {}},
      {"named span and range", join({{0x02, 0x00, 0x02, 0x01, 0x02, 0x41, 0x42, 0x00}, u64(16), u64(32), {0x02}}),
       {}},
  });
}

// The device byte must move behind each new span while the count in front grows; the second
// addition changes the count from 1 to 2 and puts 01 02 41 42 before the final 00.
TEST(QDPRequestRmData, SpansAddedLaterAreEncodedAtOnce) {
  RmData request(1, MD_DISK);
  request.addSpan(kRange);
  EXPECT_EQ(request.getPayloadBytes(), join({{0x01, 0x00, 0x01, 0x00}, u64(5), u64(9), {0x00}}));
  request.addSpan(kNamed);
  EXPECT_EQ(request.getPayloadBytes(),
            join({{0x01, 0x00, 0x02, 0x00}, u64(5), u64(9), {0x01, 0x02, 0x41, 0x42, 0x00}}));

  // A name its length byte cannot state is refused and changes nothing.
  const Bytes before = request.getPayloadBytes();
  // The payload and the span list are both compared afterwards, since a refused span left in only
  // one of them would make the two disagree.
  EXPECT_THROW(request.addSpan(rmSpan_t{1, 0, 0, std::string(256, 'n')}), std::length_error);
  EXPECT_EQ(request.getPayloadBytes(), before);
  EXPECT_EQ(request.getSpans().size(), 2u);

  // Clearing removes the spans but keeps mode 1 and the device.
  request.clearSpans();
  EXPECT_EQ(request.getPayloadBytes(), (Bytes{0x01, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(request.getSpans().empty());
}

TEST(QDPRequestRmData, ValuesBeyondTheirFieldsAreRefused) {
  EXPECT_THROW(RmData(2, {rmSpan_t{3, 0, 0, std::string(256, 'x')}}, MD_DISK), std::length_error);
  EXPECT_EQ(RmData(2, {rmSpan_t{3, 0, 0, std::string(255, 'x')}}, MD_DISK).getPayloadSize(), 4u + 2u + 255u);
  // 65535 spans fit the count but not the record; one more fits neither.
  EXPECT_THROW(RmData(1, std::vector<rmSpan_t>(65536), MD_DISK), std::length_error);
  EXPECT_THROW(RmData(1, std::vector<rmSpan_t>(65535), MD_DISK), std::length_error);
  // 3854 spans are the most that fit: 4 + 3854 * 17 = 65522 bytes. With the 13 header bytes that a
  // record's length word also counts, this makes 65535, the largest value of 16 bits.
  EXPECT_EQ(RmData(1, std::vector<rmSpan_t>(3854), MD_DISK).getPayloadSize(), 4u + 3854u * 17u);
}

// ---- trace summary and recovered block

SystemFileMessage sampleFile() {
  SystemFileMessage file(0, "module1", "trace_0001.dat", 4096, 2048, 100, 200, 7, "UTC", "cfg.zip");
  file.setFileText(SystemFileMessage::COMMENT, "recovered");
  return file;
}

// A file record with every text empty and every number 0, as a request without record holds.
SystemFileMessage emptyFile() {
  // The parentheses matter: they ask for that many zero bytes, whereas braces would list two
  // elements. Behind the 48 fixed bytes stands one zero for each text, its length.
  const Bytes zeros(48 + SystemFileMessage::FILE_TEXT_COUNT, 0);
  return SystemFileMessage(0, zeros.data(), zeros.size());
}

// The expected texts come from the record's own print, so the tests below check how a request
// embeds that text, not its wording.
std::string fileText(const SystemFileMessage& file) {
  std::ostringstream os;
  file.print(os);
  return os.str();
}

// EXPECT_NE is used because the ASSERT macros need a function that returns void. If serializing
// fails, the test is marked as failed and goes on with the bytes it has.
Bytes recordOf(const SystemFileMessage& file) {
  Bytes bytes;
  EXPECT_NE(file.serialize(bytes, false, false), 0u);
  return bytes;
}

// Puts the size in front as two big-endian bytes; a record of 130 bytes gets 00 82. Sizes above
// 65535 would lose their upper bits.
Bytes counted(const Bytes& record) {
  return join({{static_cast<uint8_t>(record.size() >> 8), static_cast<uint8_t>(record.size())}, record});
}

// The text makes a difference readable, and the bytes catch one in a field that print might leave
// out.
void expectSameFile(const SystemFileMessage& actual, const SystemFileMessage& expected) {
  EXPECT_EQ(fileText(actual), fileText(expected));
  EXPECT_EQ(recordOf(actual), recordOf(expected));
}

using Summary = QDPRequestUpdateSummary;

// Five 64-bit values and one of 32 bits make 44 bytes. The values 1 to 6 all differ, so swapped
// fields would show up.
Bytes summaryHead() {
  return join({u64(1), u64(2), u64(3), {0x00, 0x00, 0x00, 0x04}, u64(5), u64(6)});
}

hwtest::FieldCheck<Summary> summaryFields(uint64_t id, uint64_t dbId, uint64_t start, uint32_t valid, uint64_t file,
                                          uint64_t data, const SystemFileMessage& record) {
  return [=](const Summary& r) {
    EXPECT_EQ(r.getSummaryId(), id);
    EXPECT_EQ(r.getDbId(), dbId);
    EXPECT_EQ(r.getStart(), start);
    EXPECT_EQ(r.getValid(), valid);
    EXPECT_EQ(r.getFile(), file);
    EXPECT_EQ(r.getData(), data);
    expectSameFile(r.getSystemFile(), record);
  };
}

std::string summaryText(uint64_t id, uint64_t dbId, uint64_t start, uint32_t valid, uint64_t file, uint64_t data,
                        const SystemFileMessage& record) {
  return "[id=" + std::to_string(id) + ", dbId=" + std::to_string(dbId) + ", start=" + std::to_string(start) +
         ", valid=" + std::to_string(valid) + ", file=" + std::to_string(file) + ", data=" + std::to_string(data) +
         "] [" + fileText(record) + "]";
}

TEST(QDPRequestUpdateSummary, EncodesTheSummaryAndItsRecord) {
  const SystemFileMessage file = sampleFile();
  hwtest::expectEncodes<Summary>(
      "QDPID_UPDATE_SUMMARY", false,
      {
          {"sample", [&] { return Summary(1, 2, 3, 4, 5, 6, file); }, join({summaryHead(), counted(recordOf(file))}),
           summaryFields(1, 2, 3, 4, 5, 6, file), summaryText(1, 2, 3, 4, 5, 6, file)},
          {"largest values",
           [&] { return Summary(UINT64_MAX, 0, UINT64_MAX, UINT32_MAX, 0, UINT64_MAX, emptyFile()); },
           join({u64(UINT64_MAX), u64(0), u64(UINT64_MAX), {0xFF, 0xFF, 0xFF, 0xFF}, u64(0), u64(UINT64_MAX),
                 counted(recordOf(emptyFile()))}),
           summaryFields(UINT64_MAX, 0, UINT64_MAX, UINT32_MAX, 0, UINT64_MAX, emptyFile()),
           summaryText(UINT64_MAX, 0, UINT64_MAX, UINT32_MAX, 0, UINT64_MAX, emptyFile())},
      });
}

TEST(QDPRequestUpdateSummary, DecodesReceivedPayloads) {
  const SystemFileMessage file = sampleFile();
  const Bytes record = recordOf(file);
  // A record of another message: the length word, ID 0x0001, header word, time stamp, 2 bytes.
  const Bytes other{0x00, 0x0E, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD};
  // A request record nested where the file record belongs is not decoded.
  const Bytes nested{0x00, 0x0D, 0xF0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3A};
  // A file record one byte short of what its length word says.
  const Bytes broken(record.begin(), record.end() - 1);
  // A field that is cut off stays 0: 23 bytes fill two identifiers and leave 7 of the 8 that the
  // start needs. A count of 0 is invalid, yet a complete record of another kind is accepted and
  // simply leaves the file empty. In the row cut short, the outer count matches the bytes present,
  // so the failure has to come from the record's own length word.
  hwtest::expectDecodes<Summary>(
      "QDPID_UPDATE_SUMMARY", false,
      {
          {"44 bytes, no count", summaryHead(), false, summaryFields(1, 2, 3, 4, 5, 6, emptyFile()),
           summaryText(1, 2, 3, 4, 5, 6, emptyFile())},
          {"23 bytes", Bytes(u64(1).size() * 2 + 7, 0x01), false,
           summaryFields(0x0101010101010101ULL, 0x0101010101010101ULL, 0, 0, 0, 0, emptyFile()),
           summaryText(0x0101010101010101ULL, 0x0101010101010101ULL, 0, 0, 0, 0, emptyFile())},
          {"count past the end", join({summaryHead(), {0x00, 0x05, 0x01}}), false,
           summaryFields(1, 2, 3, 4, 5, 6, emptyFile()), summaryText(1, 2, 3, 4, 5, 6, emptyFile())},
          {"empty record", join({summaryHead(), {0x00, 0x00}}), false, summaryFields(1, 2, 3, 4, 5, 6, emptyFile()),
           summaryText(1, 2, 3, 4, 5, 6, emptyFile())},
          {"record of another message", join({summaryHead(), counted(other)}), true,
           summaryFields(1, 2, 3, 4, 5, 6, emptyFile()), summaryText(1, 2, 3, 4, 5, 6, emptyFile())},
          {"nested request", join({summaryHead(), counted(nested)}), true,
           summaryFields(1, 2, 3, 4, 5, 6, emptyFile()), summaryText(1, 2, 3, 4, 5, 6, emptyFile())},
          {"file record cut short", join({summaryHead(), counted(broken)}), false,
           summaryFields(1, 2, 3, 4, 5, 6, emptyFile()), summaryText(1, 2, 3, 4, 5, 6, emptyFile())},
          {"tail behind the record", join({summaryHead(), counted(record), {0xEE}}), true,
           summaryFields(1, 2, 3, 4, 5, 6, file), summaryText(1, 2, 3, 4, 5, 6, file)},
      });
}

TEST(QDPRequestUpdateSummary, RecordWithoutCountIsBroughtToTheCurrentLayout) {
  const SystemFileMessage file = sampleFile();
  const Bytes record = recordOf(file);
  const Bytes older = join({summaryHead(), record});
  // The record starts at offset 44 with its length word, so its identifier is at 46 and 47, and 58
  // is the first byte behind its 14-byte header. Read as a count, that length word would match the
  // remaining bytes exactly, so the size alone cannot tell the two layouts apart. With a count in
  // front, these bytes would stand two places later.
  ASSERT_EQ(older[46], 0x00);
  ASSERT_EQ(older[47], 0x80);
  ASSERT_EQ(older[58], 0x0D);
  const Summary request(older.data(), older.size());
  EXPECT_TRUE(request.isValid());
  expectSameFile(request.getSystemFile(), file);
  // The count now stands in front of the record, and a write carries it.
  const Bytes current = join({summaryHead(), counted(record)});
  EXPECT_EQ(request.getPayloadBytes(), current);
  const Bytes written = qdptest::serialized(request);
  // The first 15 bytes are the record header and the request's identifier byte; the payload
  // follows them.
  EXPECT_EQ(Bytes(written.begin() + 15, written.end()), current);
}

TEST(QDPRequestUpdateSummary, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Summary>({{"sample", join({summaryHead(), counted(recordOf(sampleFile()))}), {}}});
}

using Recovered = QDPRequestUpdateRecoveredBlock;

hwtest::FieldCheck<Recovered> recoveredFields(const std::string& path, uint64_t id, const SystemFileMessage& record) {
  return [=](const Recovered& r) {
    EXPECT_EQ(r.getText(), path);
    EXPECT_EQ(r.getBlockId(), id);
    expectSameFile(r.getSystemFile(), record);
  };
}

std::string recoveredText(const std::string& path, uint64_t id, const SystemFileMessage& record) {
  return "[" + path + "] [id=" + std::to_string(id) + "] [" + fileText(record) + "]";
}

// The name stands behind a one-byte length, then come the 64-bit id and the counted record. The
// bytes 11 to 88 of the sample id all differ, which would expose a wrong byte order.
TEST(QDPRequestUpdateRecoveredBlock, EncodesTheBlockAndItsRecord) {
  const SystemFileMessage file = sampleFile();
  hwtest::expectEncodes<Recovered>(
      "QDPID_UPDATE_RECOVERED_BLOCK", false,
      {
          {"sample", [&] { return Recovered("blk.dat", 0x1122334455667788ULL, file); },
           join({{0x07}, text("blk.dat"), u64(0x1122334455667788ULL), counted(recordOf(file))}),
           recoveredFields("blk.dat", 0x1122334455667788ULL, file),
           recoveredText("blk.dat", 0x1122334455667788ULL, file)},
          {"empty name", [&] { return Recovered("", 0, emptyFile()); },
           join({{0x00}, u64(0), counted(recordOf(emptyFile()))}), recoveredFields("", 0, emptyFile()),
           recoveredText("", 0, emptyFile())},
      });
}

// The later offsets depend on the name: with "AB" the id starts at 3, the count at 11 and the
// record at 13. A name that runs past the end stops the decoding, so the id stays 0.
TEST(QDPRequestUpdateRecoveredBlock, DecodesReceivedPayloads) {
  const SystemFileMessage file = sampleFile();
  hwtest::expectDecodes<Recovered>(
      "QDPID_UPDATE_RECOVERED_BLOCK", false,
      {
          {"empty", {}, false, recoveredFields("", 0, emptyFile()), recoveredText("", 0, emptyFile())},
          {"name past the end", {0x05, 0x41}, false, recoveredFields("", 0, emptyFile()),
           recoveredText("", 0, emptyFile())},
          {"name and id, no count", join({{0x02, 0x41, 0x42}, u64(42)}), false, recoveredFields("AB", 42, emptyFile()),
           recoveredText("AB", 42, emptyFile())},
          {"record from offset 13", join({{0x02, 0x41, 0x42}, u64(42), counted(recordOf(file))}), true,
           recoveredFields("AB", 42, file), recoveredText("AB", 42, file)},
      });
}

// Here the uncounted record starts at 11, right behind the id, and the stored payload grows by the
// two bytes of the count.
TEST(QDPRequestUpdateRecoveredBlock, RecordWithoutCountIsBroughtToTheCurrentLayout) {
  const SystemFileMessage file = sampleFile();
  const Bytes older = join({{0x02, 0x41, 0x42}, u64(42), recordOf(file)});
  const Recovered request(older.data(), older.size());
  EXPECT_TRUE(request.isValid());
  EXPECT_EQ(request.getBlockId(), 42u);
  expectSameFile(request.getSystemFile(), file);
  EXPECT_EQ(request.getPayloadBytes(), join({{0x02, 0x41, 0x42}, u64(42), counted(recordOf(file))}));
}

TEST(QDPRequestUpdateRecoveredBlock, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Recovered>(
      {{"sample", join({{0x02, 0x41, 0x42}, u64(42), counted(recordOf(sampleFile()))}), {}}});
}

// Setting the 256-character comment stands outside EXPECT_THROW and must succeed; the refusal has
// to come from building a request around the record, whose text cannot be encoded.
TEST(QDPRequestUpdateRecoveredBlock, ValuesBeyondTheirFieldsAreRefused) {
  EXPECT_THROW(Recovered(std::string(256, 'p'), 1, sampleFile()), std::length_error);
  SystemFileMessage longText = sampleFile();
  longText.setFileText(SystemFileMessage::COMMENT, std::string(256, 'c'));
  EXPECT_THROW(Recovered("blk", 1, longText), std::length_error);
  EXPECT_THROW(Summary(1, 2, 3, 4, 5, 6, longText), std::length_error);
}

}  // namespace
