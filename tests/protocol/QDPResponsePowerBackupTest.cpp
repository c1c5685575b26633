/*
 * Checks two power backup responses, one with connection state, versions and serial number, the
 * other with a list of firmware files. Both decode their fields only under an OK status and keep
 * the received payload in any case. Each is tested the same way: a table of payloads with expected
 * values and text, then each shorter payload, then a response built from values that must decode
 * to the same values. The version types they share are checked first, since the printed lines
 * depend on their text form.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseSupport.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseGetPBFirmwareFiles.h"
#include "protocol/QDPResponsePBUConnected.h"

namespace {

using qdptest::Bytes;
using qdptest::printed;
using qdptest::responseLine;

const Bytes kConnected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00, 0x00, 0x01, 0x00};

TEST(PBVersion, TextForms) {
  // The defaults differ: an unset two-part version is 255.255, an unset four-part one is 0.0.0.0.
  // Lines for responses with missing fields show these values.
  EXPECT_EQ(versionToString(PBVersion2{}), "255.255");
  EXPECT_EQ(versionToString(PBVersion4{}), "0.0.0.0");
  EXPECT_EQ(versionToString(PBVersion2{{2, 3}}), "2.3");
  EXPECT_EQ(versionToString(PBVersion4{{4, 5, 200, 7}}), "4.5.200.7");
  // The stream operator keeps the caller's integer format.
  std::ostringstream hex;
  hex << std::hex << PBVersion4{{10, 11, 255, 0}};
  EXPECT_EQ(hex.str(), "a.b.ff.0");
}

// The first byte decides what must follow. 0 has to stand alone, so 00 00 is invalid; 1 needs the
// full 13 bytes and tolerates more; another value, such as 2, is valid with whatever follows and
// leaves the other fields unset.
TEST(QDPResponsePBUConnected, DecodesAndPrintsByStatus) {
  const PBVersion2 unknown2;
  const PBVersion4 unknown4;
  // One byte more than the layout needs: it must stay in the payload and change no field.
  Bytes withTail = kConnected;
  withTail.push_back(0xEE);
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    // Kept even when the rest is too short: 01 with 11 of its 12 further bytes is invalid but
    // still reports 1, while versions and serial number all stay at their defaults.
    uint8_t connected;
    // A version really sent as zero has to be written as {{0, 0}} in the table, because an empty
    // initializer means 255.255.
    PBVersion2 hw;
    PBVersion4 sw;
    PBVersion2 cfg;
    uint32_t serial;
    std::string statusPart;
    // Versions and serial number are printed only when the connected value is 1; with 0 or 2 the
    // text ends after that value.
    std::string own;
  } cases[] = {
      {"not connected", QDPSTATUS_OK, {0x00}, true, 0, unknown2, unknown4, unknown2, 0, "[1] 00", "[connected=0]"},
      {"not connected with a further byte",
       QDPSTATUS_OK,
       {0x00, 0x00},
       false,
       0,
       unknown2,
       unknown4,
       unknown2,
       0,
       "[2] 00 00",
       "[connected=0]"},
      {"connected", QDPSTATUS_OK, kConnected, true, 1, PBVersion2{{2, 3}}, PBVersion4{{4, 5, 6, 7}}, PBVersion2{{8, 9}},
       256, "[13] 01 02 03 04 05 06 07 08 09 00 00 01 00", "[connected=1][HW=2.3] [SW=4.5.6.7] [CFG=8.9] [SERNB=256]"},
      {"connected, further bytes ignored", QDPSTATUS_OK, withTail, true, 1, PBVersion2{{2, 3}},
       PBVersion4{{4, 5, 6, 7}}, PBVersion2{{8, 9}}, 256, "[14] 01 02 03 04 05 06 07 08 09 00 00 01 00 ee",
       "[connected=1][HW=2.3] [SW=4.5.6.7] [CFG=8.9] [SERNB=256]"},
      {"connected, eleven bytes", QDPSTATUS_OK, Bytes(kConnected.begin(), kConnected.end() - 1), false, 1, unknown2,
       unknown4, unknown2, 0, "[12] 01 02 03 04 05 06 07 08 09 00 00 01",
       "[connected=1][HW=255.255] [SW=0.0.0.0] [CFG=255.255] [SERNB=0]"},
      {"largest serial number",
       QDPSTATUS_OK,
       {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
       true,
       1,
       PBVersion2{{0, 0}},
       PBVersion4{},
       PBVersion2{{0, 0}},
       4294967295u,
       "[13] 01 00 00 00 00 00 00 00 00 ff ff ff ff",
       "[connected=1][HW=0.0] [SW=0.0.0.0] [CFG=0.0] [SERNB=4294967295]"},
      {"other connected value",
       QDPSTATUS_OK,
       {0x02, 0x01},
       true,
       2,
       unknown2,
       unknown4,
       unknown2,
       0,
       "[2] 02 01",
       "[connected=2]"},
      {"empty", QDPSTATUS_OK, {}, false, 0, unknown2, unknown4, unknown2, 0, "[0] ", "[connected=0]"},
      {"error payload kept, nothing decoded",
       QDPSTATUS_ERROR,
       {0x0C, 0x00},
       true,
       0,
       unknown2,
       unknown4,
       unknown2,
       0,
       "[ERR_FILE_NOT_FOUND]",
       ""},
      {"not available", QDPSTATUS_NOTAVAILABLE, {0x01}, true, 0, unknown2, unknown4, unknown2, 0, "[1] 01", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPResponsePBUConnected r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getConnected(), c.connected);
    EXPECT_EQ(r.getHwVersion(), c.hw);
    EXPECT_EQ(r.getSwVersion(), c.sw);
    EXPECT_EQ(r.getCfgVersion(), c.cfg);
    // The accessors exist in two spellings, and both have to return the same field.
    EXPECT_EQ(r.getHWVersion(), c.hw);
    EXPECT_EQ(r.getSWVersion(), c.sw);
    EXPECT_EQ(r.getCFGVersion(), c.cfg);
    EXPECT_EQ(r.getSerialNumber(), c.serial);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_PBU_CONNECTED", c.status, c.statusPart) + c.own);
    // The same payload is also sent through the factory, which must know this class by its request
    // id.
    qdptest::expectFactoryBuilds<QDPResponsePBUConnected>(QDPMessageBase::QDPID_PBU_CONNECTED, c.status, c.payload);
  }
}

TEST(QDPResponsePBUConnected, EveryPrefixDecodes) {
  // Every prefix starts with 1 or is empty, so nothing shorter than the full 13 bytes may pass.
  qdptest::decodeEveryPrefix<QDPResponsePBUConnected>(QDPSTATUS_OK, kConnected,
                                                      [&](size_t n) { return n == kConnected.size(); });
  // Under a progress status the fields are not decoded, so no length can make the response
  // invalid.
  qdptest::decodeEveryPrefix<QDPResponsePBUConnected>(QDPSTATUS_PROGRESS, kConnected, [](size_t) { return true; });
}

TEST(QDPResponsePBUConnected, BuiltFromValuesDecodesTheSame) {
  // The arguments follow the payload order, so the bytes must equal the constant used for
  // decoding.
  const QDPResponsePBUConnected built(1, PBVersion2{{2, 3}}, PBVersion4{{4, 5, 6, 7}}, PBVersion2{{8, 9}}, 256);
  EXPECT_EQ(built.getStatus(), QDPSTATUS_OK);
  EXPECT_EQ(built.getPayloadBytes(), kConnected);
  const QDPResponsePBUConnected back(built.getStatus(), built.getPayload(0), built.getPayloadSize());
  EXPECT_TRUE(back.isValid());
  EXPECT_EQ(back.getSwVersion(), (PBVersion4{{4, 5, 6, 7}}));
  EXPECT_EQ(back.getSerialNumber(), 256u);
  const std::unique_ptr<MessageBase> copy = back.clone();
  EXPECT_EQ(dynamic_cast<const QDPResponsePBUConnected&>(*copy).getCfgVersion(), (PBVersion2{{8, 9}}));
  EXPECT_EQ(qdptest::serialized(*copy), qdptest::serialized(built));

  // With connected 0 the versions and serial number 5 are dropped and just the byte 00 is written.
  // Writing them would yield a payload that the decoder rejects, since 0 must stand alone.
  const QDPResponsePBUConnected absent(0, PBVersion2{{2, 3}}, PBVersion4{}, PBVersion2{}, 5);
  EXPECT_EQ(absent.getPayloadBytes(), Bytes{0x00});
  EXPECT_TRUE(QDPResponsePBUConnected(QDPSTATUS_OK, absent.getPayload(0), absent.getPayloadSize()).isValid());
}

// A big-endian count of 2, then for each file two hardware bytes, four software bytes, a two-byte
// name length and the name. The entries take 11 and 9 bytes, 22 with the count.
const Bytes kTwoFiles = {0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03, 'a',
                         'b',  'c',  0x03, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 'z'};

// Reading stops at the first entry that is incomplete or has an empty name, and the files before
// it are kept. The first 13 bytes of the two-file payload therefore give one file and an invalid
// response, because the count says 2.
TEST(QDPResponseGetPBFirmwareFiles, DecodesAndPrintsByStatus) {
  const PBFirmwareFile abc{PBVersion2{{1, 2}}, PBVersion4{{0, 0, 0, 5}}, "abc"};
  const PBFirmwareFile z{PBVersion2{{3, 4}}, PBVersion4{{1, 2, 3, 4}}, "z"};
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    // Under an OK status this means that as many files were read as the count announces. FF FF
    // announces 65535 with nothing behind it and must end as an empty, invalid list.
    bool valid;
    std::vector<PBFirmwareFile> files;
    std::string statusPart;
    // An empty list prints as [], whereas a filled one prints one bracket per file, each with a
    // trailing space.
    std::string own;
  } cases[] = {
      {"no files", QDPSTATUS_OK, {0x00, 0x00}, true, {}, "[2] 00 00", "[]"},
      {"one file",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03, 'a', 'b', 'c'},
       true,
       {abc},
       "[13] 00 01 01 02 00 00 00 05 00 03 61 62 63",
       "[abc, HW=1.2, SW=0.0.0.5] "},
      {"two files",
       QDPSTATUS_OK,
       kTwoFiles,
       true,
       {abc, z},
       "[22] 00 02 01 02 00 00 00 05 00 03 61 62 63 03 04 01 02 03 04 00 01 7a",
       "[abc, HW=1.2, SW=0.0.0.5] [z, HW=3.4, SW=1.2.3.4] "},
      {"count 2, one file",
       QDPSTATUS_OK,
       Bytes(kTwoFiles.begin(), kTwoFiles.begin() + 13),
       false,
       {abc},
       "[13] 00 02 01 02 00 00 00 05 00 03 61 62 63",
       "[abc, HW=1.2, SW=0.0.0.5] "},
      {"a file with an empty name is not read",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00},
       false,
       {},
       "[10] 00 01 01 02 00 00 00 05 00 00",
       "[]"},
      {"name longer than the payload",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x09, 'a'},
       false,
       {},
       "[11] 00 01 01 02 00 00 00 05 00 09 61",
       "[]"},
      {"count far beyond the payload", QDPSTATUS_OK, {0xFF, 0xFF}, false, {}, "[2] ff ff", "[]"},
      {"one byte", QDPSTATUS_OK, {0x00}, false, {}, "[1] 00", "[]"},
      {"error payload kept, nothing decoded",
       QDPSTATUS_ERROR,
       {0x0C, 0x01, 'x', 0x00},
       true,
       {},
       "[ERR_FILE_NOT_FOUND] [x] 00",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPResponseGetPBFirmwareFiles r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getFiles(), c.files);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_PBU_GET_FIRMWARE_FILES", c.status, c.statusPart) + c.own);
    qdptest::expectFactoryBuilds<QDPResponseGetPBFirmwareFiles>(QDPMessageBase::QDPID_PBU_GET_FIRMWARE_FILES, c.status,
                                                                c.payload);
  }
}

TEST(QDPResponseGetPBFirmwareFiles, EveryPrefixDecodes) {
  // At 13 bytes the first file is complete, but one of two is not enough; only the full length is
  // valid.
  qdptest::decodeEveryPrefix<QDPResponseGetPBFirmwareFiles>(QDPSTATUS_OK, kTwoFiles,
                                                            [&](size_t n) { return n == kTwoFiles.size(); });
  qdptest::decodeEveryPrefix<QDPResponseGetPBFirmwareFiles>(QDPSTATUS_ERROR, kTwoFiles, [](size_t) { return true; });
}

TEST(QDPResponseGetPBFirmwareFiles, BuiltFromFilesDecodesTheSame) {
  const std::vector<PBFirmwareFile> files = {{PBVersion2{{1, 2}}, PBVersion4{{0, 0, 0, 5}}, "abc"},
                                             {PBVersion2{{3, 4}}, PBVersion4{{1, 2, 3, 4}}, "z"}};
  // The count is not passed in: it has to come from the size of the list.
  const QDPResponseGetPBFirmwareFiles built(files);
  EXPECT_EQ(built.getPayloadBytes(), kTwoFiles);
  const QDPResponseGetPBFirmwareFiles back(built.getStatus(), built.getPayload(0), built.getPayloadSize());
  EXPECT_TRUE(back.isValid());
  EXPECT_EQ(back.getFiles(), files);
  // Cloned from the decoded response, so the copy must carry the parsed files too.
  const std::unique_ptr<MessageBase> copy = back.clone();
  EXPECT_EQ(dynamic_cast<const QDPResponseGetPBFirmwareFiles&>(*copy).getFiles(), files);

  // A nameless file would not be read back; a name over its 16-bit length is refused too.
  EXPECT_THROW(QDPResponseGetPBFirmwareFiles({PBFirmwareFile{}}), std::invalid_argument);
  // 65536 characters is one more than a 16-bit length can state. The exception type differs from
  // the one for an empty name.
  EXPECT_THROW(QDPResponseGetPBFirmwareFiles({PBFirmwareFile{{}, {}, std::string(65536, 'n')}}), std::length_error);
}

}  // namespace
