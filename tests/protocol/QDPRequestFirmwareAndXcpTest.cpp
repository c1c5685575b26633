#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ClientLogCapture.h"
#include "HandWrittenRequestSupport.h"
#include "protocol/QDPRequestFWUpdatePrepare.h"
#include "protocol/QDPRequestGetKeyForSeed.h"
#include "protocol/QDPRequestPBUUpdate.h"
#include "protocol/QDPRequestXCPDeviceAnalysis.h"

namespace {

using hwtest::Bytes;
using hwtest::join;
using hwtest::text;

// ---- firmware update

using Prepare = QDPRequestFWUpdatePrepare;

hwtest::FieldCheck<Prepare> prepareFields(const std::string& path, bool force) {
  return [=](const Prepare& r) {
    EXPECT_EQ(r.getPath(), path);
    EXPECT_EQ(r.getForce(), force);
  };
}

TEST(QDPRequestFWUpdatePrepare, EncodesPathAndForce) {
  hwtest::expectEncodes<Prepare>(
      "QDPID_FWUPDATE_PREPARE", false,
      {
          {"forced", [] { return Prepare("fw.tar", true); }, {0x06, 0x66, 0x77, 0x2E, 0x74, 0x61, 0x72, 0x01},
           prepareFields("fw.tar", true), "[fw.tar] [force=true]"},
          {"not forced", [] { return Prepare("fw.tar", false); }, {0x06, 0x66, 0x77, 0x2E, 0x74, 0x61, 0x72, 0x00},
           prepareFields("fw.tar", false), "[fw.tar] [force=false]"},
          {"eleven-byte path", [] { return Prepare("fw_3601.tgz", false); },
           join({{0x0B}, text("fw_3601.tgz"), {0x00}}),
           prepareFields("fw_3601.tgz", false), "[fw_3601.tgz] [force=false]"},
          {"empty path", [] { return Prepare("", true); }, {0x00, 0x01}, prepareFields("", true), "[] [force=true]"},
      });
}

TEST(QDPRequestFWUpdatePrepare, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Prepare>(
      "QDPID_FWUPDATE_PREPARE", false,
      {
          {"no force byte", {0x06, 0x66, 0x77, 0x2E, 0x74, 0x61, 0x72}, false, prepareFields("fw.tar", false),
           "[fw.tar] [force=false]"},
          {"force byte 2", {0x06, 0x66, 0x77, 0x2E, 0x74, 0x61, 0x72, 0x02}, true, prepareFields("fw.tar", true),
           "[fw.tar] [force=true]"},
          {"path past the end", {0x05, 0x41}, false, prepareFields("", false), "[] [force=false]"},
          {"empty", {}, false, prepareFields("", false), "[] [force=false]"},
          {"tail ignored", {0x01, 0x41, 0x00, 0x01}, true, prepareFields("A", false), "[A] [force=false]"},
      });
}

TEST(QDPRequestFWUpdatePrepare, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Prepare>({{"forced", {0x06, 0x66, 0x77, 0x2E, 0x74, 0x61, 0x72, 0x01}, {}}});
}

TEST(QDPRequestFWUpdatePrepare, PathBeyondItsLengthByteIsRefused) {
  EXPECT_THROW(Prepare(std::string(256, 'p'), true), std::length_error);
  EXPECT_EQ(Prepare(std::string(255, 'p'), true).getPayloadSize(), 257u);
}

// ---- power-backup update

using Pbu = QDPRequestPBUUpdate;

hwtest::FieldCheck<Pbu> pbuFields(uint8_t type, const std::string& path, uint8_t number1, uint16_t number2) {
  return [=](const Pbu& r) {
    EXPECT_EQ(r.getType(), type);
    EXPECT_EQ(r.getPath(), path);
    EXPECT_EQ(r.getNumber1(), number1);
    EXPECT_EQ(r.getNumber2(), number2);
  };
}

const Bytes kPbuPayload{0x01, 0x00, 0x06, 0x70, 0x62, 0x2E, 0x62, 0x69, 0x6E, 0x01, 0x00, 0x05};

TEST(QDPRequestPBUUpdate, EncodesEveryType) {
  hwtest::expectEncodes<Pbu>(
      "QDPID_PBU_UPDATE", false,
      {
          {"from a file", [] { return Pbu(1, "pb.bin", 1, 5); }, kPbuPayload, pbuFields(1, "pb.bin", 1, 5),
           "[type=1,pb.bin,1,5]"},
          {"one-letter file", [] { return Pbu(1, "f", 1, 5); }, {0x01, 0x00, 0x01, 0x66, 0x01, 0x00, 0x05},
           pbuFields(1, "f", 1, 5), "[type=1,f,1,5]"},
          {"largest numbers", [] { return Pbu(1, "", 255, 65535); }, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
           pbuFields(1, "", 255, 65535), "[type=1,,255,65535]"},
          // Only a file update carries path and numbers: a type-0 request is its type byte, as
          // the logger takes it.
          {"type 0", [] { return Pbu(0, "pb.bin", 1, 5); }, {0x00}, pbuFields(0, "", 0, 0), "[type=0]"},
          {"type 2", [] { return Pbu(2, "pb.bin", 1, 5); }, {0x02}, pbuFields(2, "", 0, 0), "[type=2]"},
      });
}

TEST(QDPRequestPBUUpdate, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Pbu>(
      "QDPID_PBU_UPDATE", false,
      {
          {"type 0", {0x00}, true, pbuFields(0, "", 0, 0), "[type=0]"},
          {"other type reads only the type", {0x02, 0xFF, 0xFF}, true, pbuFields(2, "", 0, 0), "[type=2]"},
          {"ends after the path", Bytes(kPbuPayload.begin(), kPbuPayload.begin() + 9), false,
           pbuFields(1, "pb.bin", 0, 0), "[type=1,pb.bin,0,0]"},
          {"path past the end", {0x01, 0x00, 0x06, 0x70, 0x62}, false, pbuFields(1, "", 0, 0), "[type=1,,0,0]"},
          {"type 1 alone", {0x01}, false, pbuFields(1, "", 0, 0), "[type=1,,0,0]"},
          {"empty", {}, false, pbuFields(0, "", 0, 0), "[type=0]"},
          {"tail ignored", join({kPbuPayload, {0x09}}), true, pbuFields(1, "pb.bin", 1, 5), "[type=1,pb.bin,1,5]"},
      });
}

// Recorded or relayed records of this shape reach the decoder in bulk (a conversion, a trace
// view): each says so in the client log, never on the standard error stream.
TEST(QDPRequestPBUUpdate, TypeZeroWithMoreBytesIsRefusedWithALogLine) {
  const Bytes payload{0x00, 0x01};
  qdptest::ClientLogCapture log;
  const Pbu request(payload.data(), payload.size());
  EXPECT_TRUE(qdptest::oneLineHolding(log.lines(), "dataSize mismatch"));
  EXPECT_FALSE(request.isValid());
  EXPECT_EQ(request.getPayloadBytes(), payload);
  EXPECT_EQ(qdptest::printed(request), hwtest::requestLine("QDPID_PBU_UPDATE", payload) + "[type=0]");
  const std::unique_ptr<MessageBase> copy = request.clone();
  EXPECT_TRUE(log.lines().empty());
}

TEST(QDPRequestPBUUpdate, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Pbu>({{"from a file", kPbuPayload, {}}});
}

TEST(QDPRequestPBUUpdate, PathBeyondItsLengthFieldIsRefused) {
  EXPECT_THROW(Pbu(1, std::string(65536, 'p'), 1, 5), std::length_error);
  // The longest path that the record still takes: 65522 - 1 - 2 - 3 bytes.
  EXPECT_EQ(Pbu(1, std::string(65516, 'p'), 1, 5).getPayloadSize(), QDPMessageBase::kMaxRequestPayload);
  EXPECT_THROW(Pbu(1, std::string(65517, 'p'), 1, 5), std::length_error);
}

// ---- XCP device analysis

using Xcp = QDPRequestXCPDeviceAnalysis;

XCPDeviceInfo sampleConfig() {
  XCPDeviceInfo c;
  c.addressGranularity = 1;
  c.maxCto = 8;
  c.maxDto = 8;
  c.protocolVersion = 1;
  c.transportVersion = 1;
  c.maxDaq = 3;
  c.maxEventChannel = 2;
  c.isByteOrderLE = true;
  c.timeStampSupported = true;
  c.canChannel = 2;
  c.canIdMaster = 0x700;
  c.canIdSlave = 0x701;
  c.canIdSlaveExtended = true;
  return c;
}

// Every field a value of its own, every flag set but one.
XCPDeviceInfo sentinelConfig() {
  XCPDeviceInfo c{2,    3,    0x0405, 6,    7,    8,    9,    0x0A0B,     0x0C0D, 14,   15,   16,   17,
                 true, true, true,   true, true, true, 0x1213, 20, 0x1FFFFFFF, 0x7E0,  true, true, false};
  return c;
}

const Bytes kSamplePayload{0x01, 0x08, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00,
                           0x00, 0x12, 0x00, 0x00, 0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x01, 0x04};
const Bytes kSentinelPayload{0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                             0x11, 0x3F, 0x12, 0x13, 0x14, 0x1F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0xE0, 0x03};

const char* const kSampleText =
    "A2L_CONFIG[addressGranularity=[1]maxCto=[8]maxDto=[8]protocolVersion=[1]transportVersion=[1]daqConfigType=[0]"
    "overloadIndicationType=[0]maxDaq=[3]maxEventChannel=[2]minDaq=[0]optimasationType=[0]addressExtensionType=[0]"
    "identificationFieldType=[0]slaveBlockMode=[false]isByteOrderLE=[true]prescalerSuppoerted=[false]"
    "resumeSupported=[false]timeStampSupported=[true]pidOffSupported=[false]canTransportId=[0]canChannel=[2]"
    "canMaxDlc=[false]canIdMaster=[700]canIdMasterExtended=[false]canIdSlave=[701]canIdSlaveExtended=[1]]";
const char* const kSentinelText =
    "A2L_CONFIG[addressGranularity=[2]maxCto=[3]maxDto=[1029]protocolVersion=[6]transportVersion=[7]daqConfigType=[8]"
    "overloadIndicationType=[9]maxDaq=[2571]maxEventChannel=[3085]minDaq=[14]optimasationType=[15]"
    "addressExtensionType=[16]identificationFieldType=[17]slaveBlockMode=[true]isByteOrderLE=[true]"
    "prescalerSuppoerted=[true]resumeSupported=[true]timeStampSupported=[true]pidOffSupported=[true]"
    "canTransportId=[4627]canChannel=[20]canMaxDlc=[true]canIdMaster=[1fffffff]canIdMasterExtended=[true]"
    "canIdSlave=[7e0]canIdSlaveExtended=[0]]";
const char* const kZeroText =
    "A2L_CONFIG[addressGranularity=[0]maxCto=[0]maxDto=[0]protocolVersion=[0]transportVersion=[0]daqConfigType=[0]"
    "overloadIndicationType=[0]maxDaq=[0]maxEventChannel=[0]minDaq=[0]optimasationType=[0]addressExtensionType=[0]"
    "identificationFieldType=[0]slaveBlockMode=[false]isByteOrderLE=[false]prescalerSuppoerted=[false]"
    "resumeSupported=[false]timeStampSupported=[false]pidOffSupported=[false]canTransportId=[0]canChannel=[0]"
    "canMaxDlc=[false]canIdMaster=[0]canIdMasterExtended=[false]canIdSlave=[0]canIdSlaveExtended=[0]]";

hwtest::FieldCheck<Xcp> xcpFields(const XCPDeviceInfo& expected) {
  return [=](const Xcp& r) { EXPECT_TRUE(r.getConfig() == expected); };
}

TEST(QDPRequestXCPDeviceAnalysis, EncodesEveryField) {
  hwtest::expectEncodes<Xcp>("QDPID_XCP_DEVICE_ANALYSIS", false,
                             {
                                 {"sample", [] { return Xcp(sampleConfig()); }, kSamplePayload,
                                  xcpFields(sampleConfig()), kSampleText},
                                 {"sentinels", [] { return Xcp(sentinelConfig()); }, kSentinelPayload,
                                  xcpFields(sentinelConfig()), kSentinelText},
                                 {"zero", [] { return Xcp(XCPDeviceInfo{}); }, Bytes(29, 0x00),
                                  xcpFields(XCPDeviceInfo{}), kZeroText},
                             });
}

TEST(QDPRequestXCPDeviceAnalysis, DecodesReceivedPayloads) {
  Bytes unusedBits(29, 0x00);
  unusedBits[16] = 0xC0;
  unusedBits[28] = 0xF8;
  hwtest::expectDecodes<Xcp>(
      "QDPID_XCP_DEVICE_ANALYSIS", false,
      {
          {"28 bytes", Bytes(kSamplePayload.begin(), kSamplePayload.end() - 1), false, xcpFields(XCPDeviceInfo{}),
           kZeroText},
          {"unnamed bits not read", unusedBits, true, xcpFields(XCPDeviceInfo{}), kZeroText},
          {"tail ignored", join({kSentinelPayload, {0x55}}), true, xcpFields(sentinelConfig()), kSentinelText},
      });
}

TEST(QDPRequestXCPDeviceAnalysis, EncodingAgainWritesTheUnnamedBitsAsZero) {
  Bytes received = kSamplePayload;
  received[16] |= 0xC0;
  received[28] |= 0xF8;
  Xcp request(received.data(), received.size());
  request.encodePayload();
  EXPECT_EQ(request.getPayloadBytes(), kSamplePayload);
  EXPECT_TRUE(request.getConfig() == sampleConfig());
}

TEST(QDPRequestXCPDeviceAnalysis, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Xcp>({{"sentinels", kSentinelPayload, {}}});
}

// ---- seed and key

using Seed = QDPRequestGetKeyForSeed;

hwtest::FieldCheck<Seed> seedFields(const std::string& name, uint8_t id, uint8_t priv, const Bytes& seed) {
  return [=](const Seed& r) {
    EXPECT_EQ(r.getText(), name);
    EXPECT_EQ(r.getExchangeId(), id);
    EXPECT_EQ(r.getPriv(), priv);
    EXPECT_EQ(r.getSeed(), seed);
  };
}

const Bytes kFourSeedBytes{0xDE, 0xAD, 0xBE, 0xEF};

TEST(QDPRequestGetKeyForSeed, EncodesTheExchangeAndHidesTheSeed) {
  hwtest::expectEncodes<Seed>(
      "QDPID_GET_KEY_FOR_SEED", true,
      {
          {"two seed bytes", [] { return Seed("AB", 1, 4, Bytes{0x12, 0x34}); },
           {0x02, 0x41, 0x42, 0x01, 0x04, 0x02, 0x12, 0x34}, seedFields("AB", 1, 4, {0x12, 0x34}),
           "[AB, id=1, priv=4, seed=<hidden>] "},
          {"seed from an address", [] { return Seed("", 1, 2, 4, kFourSeedBytes.data()); },
           join({{0x00, 0x01, 0x02, 0x04}, kFourSeedBytes}), seedFields("", 1, 2, kFourSeedBytes),
           "[, id=1, priv=2, seed=<hidden>] "},
          // Text, id, priv and the count 0 make a complete request.
          {"empty seed", [] { return Seed("AB", 1, 4, Bytes{}); }, {0x02, 0x41, 0x42, 0x01, 0x04, 0x00},
           seedFields("AB", 1, 4, {}), "[AB, id=1, priv=4, seed=<hidden>] "},
          {"no seed address", [] { return Seed("AB", 7, 8, 0, nullptr); }, {0x02, 0x41, 0x42, 0x07, 0x08, 0x00},
           seedFields("AB", 7, 8, {}), "[AB, id=7, priv=8, seed=<hidden>] "},
          {"longest seed", [] { return Seed("k", 255, 255, Bytes(255, 0x5A)); },
           join({{0x01, 0x6B, 0xFF, 0xFF, 0xFF}, Bytes(255, 0x5A)}), seedFields("k", 255, 255, Bytes(255, 0x5A)),
           "[k, id=255, priv=255, seed=<hidden>] "},
      });
}

TEST(QDPRequestGetKeyForSeed, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Seed>(
      "QDPID_GET_KEY_FOR_SEED", true,
      {
          {"empty seed", {0x02, 0x41, 0x42, 0x01, 0x04, 0x00}, true, seedFields("AB", 1, 4, {}),
           "[AB, id=1, priv=4, seed=<hidden>] "},
          {"seed past the end", {0x02, 0x41, 0x42, 0x01, 0x04, 0x05, 0x12, 0x34}, false, seedFields("AB", 1, 4, {}),
           "[AB, id=1, priv=4, seed=<hidden>] "},
          {"no seed count", {0x02, 0x41, 0x42, 0x01, 0x04}, false, seedFields("AB", 0, 0, {}),
           "[AB, id=0, priv=0, seed=<hidden>] "},
          {"text past the end", {0x09, 0x41, 0x42, 0x01, 0x04, 0x00}, false, seedFields("", 0, 0, {}),
           "[, id=0, priv=0, seed=<hidden>] "},
          {"empty", {}, false, seedFields("", 0, 0, {}), "[, id=0, priv=0, seed=<hidden>] "},
          {"tail ignored", {0x00, 0x03, 0x02, 0x01, 0x99, 0x77}, true, seedFields("", 3, 2, {0x99}),
           "[, id=3, priv=2, seed=<hidden>] "},
      });
}

TEST(QDPRequestGetKeyForSeed, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Seed>({{"two seed bytes", {0x02, 0x41, 0x42, 0x01, 0x04, 0x02, 0x12, 0x34}, {}}});
}

TEST(QDPRequestGetKeyForSeed, TheSeedAppearsInNoText) {
  const Seed built("ecu", 1, 3, kFourSeedBytes);
  const Bytes payload = built.getPayloadBytes();
  const Seed decoded(payload.data(), payload.size());
  for (const Seed* r : {&built, &decoded}) {
    const std::string all = qdptest::printed(*r) + r->toString() + r->clone()->toString();
    EXPECT_EQ(all.find("de ad"), std::string::npos);
    EXPECT_EQ(all.find("dead"), std::string::npos);
    EXPECT_EQ(all.find("DEAD"), std::string::npos);
  }
}

TEST(QDPRequestGetKeyForSeed, ValuesBeyondTheirFieldsAreRefused) {
  EXPECT_THROW(Seed(std::string(256, 't'), 1, 1, Bytes{1}), std::length_error);
  EXPECT_THROW(Seed("t", 1, 1, Bytes(256, 0x01)), std::length_error);
  EXPECT_THROW(Seed("t", 1, 1, 3, nullptr), std::invalid_argument);
}

}  // namespace
