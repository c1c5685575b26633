/*
 * Builds NAS identification records byte by byte from a plain set of fields, decodes them and
 * compares getters, printed line and rewritten bytes with those fields. The same fields can also
 * go straight to the constructor, which serves the tests of writing, equality and printing. The
 * parameterized cases run with the message's factory put into the process-wide registry, while the
 * remaining tests call the class directly. The last tests exercise the field reader and writer on
 * their own, including how they behave after a field is refused.
 */
#include "messages/system/NasIdentificationMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "SystemRecordTestSupport.h"
#include "messages/core/ByteArrayReader.h"
#include "messages/core/ByteArrayWriter.h"
#include "messages/core/MessageFactory.h"

namespace NasIdentificationMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;

// The defaults describe the smallest valid record: zero in the four numeric fields and five empty
// texts. Tests fill it by position, so the member order matters to the initializers below.
struct NasFields {
  uint8_t type = 0;
  uint32_t mbnr = 0;
  uint8_t interfaceType = 0;
  uint8_t state = 0;
  std::string serial, fw, ip, name, path;
};

Bytes nasPayload(const NasFields& f) {
  Bytes p;
  msgtest::append8(p, f.type);
  msgtest::append32(p, f.mbnr);
  msgtest::append8(p, f.interfaceType);
  msgtest::append8(p, f.state);
  // The five texts follow the 7 bytes of numeric fields in this fixed order, each behind a
  // one-byte length. The cast keeps the low 8 bits, so a text of 300 characters would announce 44;
  // callers stay within 255 to get a well-formed payload.
  for (const std::string* text : {&f.serial, &f.fw, &f.ip, &f.name, &f.path}) {
    p.push_back(static_cast<uint8_t>(text->size()));
    msgtest::appendText(p, *text);
  }
  return p;
}

Bytes nasRecord(const NasFields& f, uint64_t timeStamp = 1700000000000000, uint16_t flagWord = 0) {
  return msgtest::buildRecord(MSGID_NAS_IDENTIFICATION, timeStamp, nasPayload(f), flagWord);
}

NasIdentificationMessage build(const NasFields& f, uint64_t timeStamp = 1700000000000000) {
  return NasIdentificationMessage(timeStamp, f.type, f.mbnr, f.interfaceType, f.state, f.serial, f.fw, f.ip, f.name,
                                  f.path);
}

// The factory is left out of the start-up registry; the tests that need the registry put it in
// for their own process and take it out again.
class NasFactoryRegistered : public ::testing::Test {
 protected:
  void SetUp() override {
    // The common factories go in first and the NAS factory is added on top of them. The registry
    // outlives a single test, which is why TearDown has to set the entry back to null.
    msgtest::registerFactoriesForTest();
    registerMessageFactory(MSGID_NAS_IDENTIFICATION, &NasIdentificationMessage::create);
  }
  void TearDown() override { registerMessageFactory(MSGID_NAS_IDENTIFICATION, nullptr); }
};

TEST(NasIdentificationMessage, IsNotInTheStartUpRegistry) {
  msgtest::registerFactoriesForTest();
  // This also relies on the fixture above having removed its entry when both run in the same
  // process.
  EXPECT_EQ(findMessageFactory(MSGID_NAS_IDENTIFICATION), nullptr);
}

struct NasCase {
  const char* name;
  NasFields fields;
  std::string line;  // after the time-stamp head
};

// Besides ordinary values the cases cover the limits: 4294967295 is the largest 32-bit number and
// 255 characters the longest text a one-byte length can announce. Unnamed values do not print
// alike: type 7 and interface 2 give a hex placeholder, whereas state 9 gives an empty text.
const NasCase kNasCases[] = {
    {"EmptyTexts", {}, ", nasType: Gathermate, mbnr: 0, interfaceType: Unknown, nasState: unknown, S/N: , FWVersion: , "
                       "IPAddress: , nasName: , nasPath: "},
    {"Running",
     {0, 4000123, 1, 1, "GM-0042", "2.4.1", "192.168.1.20", "store", "/mnt/nas/logs"},
     ", nasType: Gathermate, mbnr: 4000123, interfaceType: Eth, nasState: running, S/N: GM-0042, FWVersion: 2.4.1, "
     "IPAddress: 192.168.1.20, nasName: store, nasPath: /mnt/nas/logs"},
    {"WlanDeactivatedInConfig", {0, 4294967295u, 3, 8, "s", "f", "i", "n", "p"},
     ", nasType: Gathermate, mbnr: 4294967295, interfaceType: WLAN, nasState: deact. in config, S/N: s, FWVersion: f, "
     "IPAddress: i, nasName: n, nasPath: p"},
    {"UnnamedValues", {7, 1, 2, 9, "", "", "", "", ""},
     ", nasType: <unknown: 0x7>, mbnr: 1, interfaceType: <unknown: 0x2>, nasState: , S/N: , FWVersion: , "
     "IPAddress: , nasName: , nasPath: "},
    {"StateByRequest", {0, 2, 1, 5, "", "", "", "", ""},
     ", nasType: Gathermate, mbnr: 2, interfaceType: Eth, nasState: deact. by request, S/N: , FWVersion: , "
     "IPAddress: , nasName: , nasPath: "},
    {"LongestTexts", {0, 3, 1, 3, std::string(255, 's'), "", "", "", std::string(255, 'p')},
     ", nasType: Gathermate, mbnr: 3, interfaceType: Eth, nasState: disk full, S/N: " + std::string(255, 's') +
         ", FWVersion: , IPAddress: , nasName: , nasPath: " + std::string(255, 'p')},
};

// The registry fixture already derives from Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class NasCases : public NasFactoryRegistered, public ::testing::WithParamInterface<NasCase> {};

TEST_P(NasCases, DecodesPrintsAndWritesBack) {
  const NasCase& c = GetParam();
  // A flag word other than zero is needed here, otherwise the check that it is dropped on writing
  // could not tell the difference.
  const Bytes record = nasRecord(c.fields, 1700000000000000, 0x0304);
  const std::unique_ptr<MessageBase> m = NasIdentificationMessage::create(record.data(), record.size());
  ASSERT_NE(m, nullptr);
  const auto& nas = dynamic_cast<const NasIdentificationMessage&>(*m);
  EXPECT_EQ(nas.getNasType(), c.fields.type);
  EXPECT_EQ(nas.getMbnr(), c.fields.mbnr);
  EXPECT_EQ(nas.getInterfaceType(), c.fields.interfaceType);
  EXPECT_EQ(nas.getNasState(), c.fields.state);
  EXPECT_EQ(nas.getSerialNumber(), c.fields.serial);
  EXPECT_EQ(nas.getFwVersion(), c.fields.fw);
  EXPECT_EQ(nas.getIpAddress(), c.fields.ip);
  EXPECT_EQ(nas.getNasName(), c.fields.name);
  EXPECT_EQ(nas.getNasPath(), c.fields.path);
  EXPECT_EQ(afterHead(nas), c.line);
  EXPECT_EQ(nas.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(nas.getChannelKey(), -1);
  // The flag word is not taken over, so the record comes back with 0 there.
  msgtest::expectRecordRoundTrip(record, /*keepsFlagWord=*/false);
  sysrec::expectDecoderSafe(record);
}

INSTANTIATE_TEST_SUITE_P(Records, NasCases, ::testing::ValuesIn(kNasCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NasIdentificationMessage, EmptyTextsGiveTwelvePayloadBytes) {
  const Bytes written = sysrec::written(build({}, 0));
  // The header takes 14 bytes and the payload 12: 7 for the numeric fields and 5 zero length
  // bytes. The length word does not count its own two bytes, so it holds 24 for a record of 26.
  ASSERT_EQ(written.size(), 26u);
  EXPECT_EQ(readUInt16BE(written.data()), 24u);
  EXPECT_EQ(Bytes(written.begin() + 14, written.end()), Bytes(12, 0));
}

TEST(NasIdentificationMessage, TextLengthsRunningPastTheRecordAreRefused) {
  Bytes payload = nasPayload({0, 1, 1, 1, "abc", "", "", "", ""});
  // Index 7 is the first byte behind type (1), number (4), interface (1) and state (1).
  payload[7] = 200;  // the serial number claims 200 bytes
  const Bytes hostile = msgtest::buildRecord(MSGID_NAS_IDENTIFICATION, 1, payload);
  // Nine payload bytes hold the numeric fields and two empty texts; the length bytes of the other
  // three texts are absent.
  const Bytes missingTexts = msgtest::buildRecord(MSGID_NAS_IDENTIFICATION, 1, {0, 0, 0, 0, 1, 1, 1, 0, 0});
  for (const Bytes& record : {hostile, missingTexts}) {
    try {
      NasIdentificationMessage::create(record.data(), record.size());
      // Reached only when create returns normally, so a decoder that accepts the record fails the
      // test instead of passing unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const InvalidMessageException& e) {
      EXPECT_EQ(e.getCode(), 3);
    }
  }
}

TEST(NasIdentificationMessage, TextsLongerThanTheirLengthByteAreNotWritten) {
  NasFields f;
  f.name = std::string(300, 'n');
  const NasIdentificationMessage m = build(f);
  // The buffer is larger than the message's own length, so lack of room cannot be what makes the
  // write fail. The refusal must leave both the cursor and the 0xEE filling as they were, with no
  // half-written record behind.
  std::vector<uint8_t> buffer(m.getLength() + 4, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(m.writeToByteArray(cursor, buffer.size(), true), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE));
}

TEST(NasIdentificationMessage, ShortCapacityWritesNothing) {
  const NasIdentificationMessage m = build({0, 1, 1, 1, "sn", "fw", "ip", "n", "p"});
  // The length excludes the length word, hence the 2. The capacities tried are nothing, exactly
  // the 14 header bytes, and one byte less than the record; the last catches a writer that notices
  // the shortage only at the final text.
  const size_t whole = m.getLength() + 2;
  for (const size_t capacity : {size_t{0}, size_t{14}, whole - 1}) {
    std::vector<uint8_t> buffer(whole, 0xEE);
    uint8_t* cursor = buffer.data();
    EXPECT_EQ(m.writeToByteArray(cursor, capacity, false), 0u) << capacity;
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer, std::vector<uint8_t>(whole, 0xEE));
  }
}

TEST(NasIdentificationMessage, EqualityIgnoresOnlyTheTimeStamp) {
  const NasFields base{0, 7, 1, 1, "sn", "fw", "ip", "name", "path"};
  EXPECT_TRUE(build(base, 1).equals(build(base, 2)));
  // One variant per field, each differing from the base in that field alone. A field added to the
  // message needs its own variant here, or equality could ignore it unnoticed.
  std::vector<NasFields> variants(9, base);
  variants[0].type = 1;
  variants[1].mbnr = 8;
  variants[2].interfaceType = 3;
  variants[3].state = 2;
  variants[4].serial = "x";
  variants[5].fw = "x";
  variants[6].ip = "x";
  variants[7].name = "x";
  variants[8].path = "x";
  for (size_t i = 0; i < variants.size(); ++i) EXPECT_FALSE(build(base).equals(build(variants[i]))) << i;
}

TEST(NasIdentificationMessage, PrintRestoresTheStream) {
  std::ostringstream os;
  os << std::hex << std::scientific << std::setfill('*');
  const auto flags = os.flags();
  // 255 would print as ff if the stream's hex base reached the number.
  os << build({0, 255, 1, 1, "", "", "", "", ""});
  EXPECT_NE(os.str().find(", mbnr: 255,"), std::string::npos) << os.str();
  EXPECT_EQ(os.flags(), flags);
  EXPECT_EQ(os.fill(), '*');
}

// ---- the field reader and writer of the record

TEST(ByteArrayWriterAndReader, FieldsComeBackInOrder) {
  std::vector<uint8_t> buffer(64, 0xEE);
  uint8_t* cursor = buffer.data();
  ByteArrayWriter out(cursor, buffer.size());
  EXPECT_EQ(out.writeUInt8(0x12), 1u);
  EXPECT_EQ(out.writeUInt16(0x3456), 2u);
  EXPECT_EQ(out.writeUInt32(0x789ABCDE), 4u);
  // The second argument is the width of the length prefix in bytes, and the result counts prefix
  // and text: 1 + 2 here, 2 + 3 for the next one. Together the six writes fill 1 + 2 + 4 + 3 + 5 +
  // 1 = 16 bytes.
  EXPECT_EQ(out.writeString("ab", 1), 3u);
  EXPECT_EQ(out.writeString("cde", 2), 5u);
  EXPECT_EQ(out.writeString("", 1), 1u);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(cursor, buffer.data() + 16);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16),
            (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 2, 'a', 'b', 0, 3, 'c', 'd', 'e', 0}));

  ByteArrayReader in(buffer.data(), buffer.data() + 16, "test fields");
  EXPECT_EQ(in.readUInt8(), 0x12);
  EXPECT_EQ(in.readUInt16(), 0x3456);
  // The 32-bit value is read as two 16-bit halves, high half first, which pins the big-endian byte
  // order.
  EXPECT_EQ(in.readUInt16(), 0x789A);
  EXPECT_EQ(in.readUInt16(), 0xBCDE);
  EXPECT_EQ(in.readString(1), "ab");
  EXPECT_EQ(in.readString(2), "cde");
  EXPECT_EQ(in.readString(1), "");
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_THROW(in.readUInt8(), InvalidMessageException);
}

TEST(ByteArrayWriterAndReader, RefusedFieldsStopTheWriter) {
  std::vector<uint8_t> buffer(300, 0xEE);
  uint8_t* cursor = buffer.data();
  ByteArrayWriter out(cursor, buffer.size());
  // 256 bytes do not fit a one-byte length, but a two-byte one.
  EXPECT_EQ(out.writeString(std::string(256, 'x'), 2), 258u);
  EXPECT_EQ(out.writeString(std::string(256, 'x'), 1), 0u);
  EXPECT_FALSE(out.ok());
  // One byte would still fit, as 42 of the 300 are free; the 0 shows that a refusal is lasting and
  // not judged anew for each field.
  EXPECT_EQ(out.writeUInt8(1), 0u);  // later writes are dropped
  EXPECT_EQ(cursor, buffer.data() + 258);
  EXPECT_EQ(buffer[258], 0xEE);

  uint8_t small[3] = {};
  uint8_t* at = small;
  ByteArrayWriter tight(at, sizeof small);
  // Four bytes do not fit into three, and the cursor must not advance over a part of the number.
  EXPECT_EQ(tight.writeUInt32(1), 0u);
  EXPECT_EQ(at, small);

  // The length byte announces 5 characters but 2 follow. The label given to the reader comes back
  // as the text of the exception.
  const uint8_t claimsMore[] = {5, 'a', 'b'};
  ByteArrayReader in(claimsMore, claimsMore + sizeof claimsMore, "test text");
  try {
    in.readString(1);
    ADD_FAILURE() << "no exception";
  } catch (const InvalidMessageException& e) {
    EXPECT_EQ(e.getCode(), 3);
    EXPECT_STREQ(e.what(), "test text");
  }
}

}  // namespace

}  // namespace NasIdentificationMessageTest
