#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseSupport.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseGetKeyForSeed.h"

namespace {

using qdptest::Bytes;
using qdptest::printed;
using qdptest::responseLine;
using K = QDPResponseGetKeyForSeed;

// A key whose bytes show in any hex or text form of them.
const Bytes kOk = {0x03, 'A', 'B', 'C', 0x07, 0x02, 0xC3, 0x5A};

TEST(QDPResponseGetKeyForSeed, DecodesAndPrintsWithTheKeyHidden) {
  Bytes withTail = kOk;
  withTail.push_back(0x99);
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    std::string text;
    uint8_t id;
    Bytes key;
    uint8_t errorType;
    std::string statusPart;
    std::string own;
  } cases[] = {
      {"text, id and key",
       QDPSTATUS_OK,
       kOk,
       true,
       "ABC",
       7,
       {0xC3, 0x5A},
       255,
       "[8] <hidden>",
       "[ABC, id=7, key=<hidden>] "},
      {"bytes behind the key ignored",
       QDPSTATUS_OK,
       withTail,
       true,
       "ABC",
       7,
       {0xC3, 0x5A},
       255,
       "[9] <hidden>",
       "[ABC, id=7, key=<hidden>] "},
      {"empty key", QDPSTATUS_OK, {0x00, 0x01, 0x00}, true, "", 1, {}, 255, "[3] <hidden>", "[, id=1, key=<hidden>] "},
      {"no id",
       QDPSTATUS_OK,
       {0x03, 'A', 'B', 'C'},
       false,
       "ABC",
       0,
       {},
       255,
       "[4] <hidden>",
       "[ABC, id=0, key=<hidden>] "},
      {"no key length",
       QDPSTATUS_OK,
       {0x03, 'A', 'B', 'C', 0x07},
       false,
       "ABC",
       0,
       {},
       255,
       "[5] <hidden>",
       "[ABC, id=0, key=<hidden>] "},
      {"key cut off",
       QDPSTATUS_OK,
       {0x03, 'A', 'B', 'C', 0x07, 0x02, 0xC3},
       false,
       "ABC",
       0,
       {},
       255,
       "[7] <hidden>",
       "[ABC, id=0, key=<hidden>] "},
      {"text longer than the payload",
       QDPSTATUS_OK,
       {0x09, 'A'},
       false,
       "",
       0,
       {},
       255,
       "[2] <hidden>",
       "[, id=0, key=<hidden>] "},
      {"empty", QDPSTATUS_OK, {}, false, "", 0, {}, 255, "[0] ", "[, id=0, key=<hidden>] "},
      {"error with its type",
       QDPSTATUS_ERROR,
       {0x05, 0x02, 'E', 'F', 0x09},
       true,
       "",
       0,
       {},
       9,
       "[ERR_DEVICE_MALFUNCTION] [<hidden>] ",
       ""},
      {"error without a type",
       QDPSTATUS_ERROR,
       {0x05, 0x02, 'E', 'F'},
       true,
       "",
       0,
       {},
       255,
       "[ERR_DEVICE_MALFUNCTION] [<hidden>] ",
       ""},
      {"error with two bytes behind the text",
       QDPSTATUS_ERROR,
       {0x05, 0x00, 0x09, 0x08},
       true,
       "",
       0,
       {},
       255,
       "[ERR_DEVICE_MALFUNCTION] [<hidden>] ",
       ""},
      {"error type behind an empty text",
       QDPSTATUS_ERROR,
       {0x05, 0x00, 0x04},
       true,
       "",
       0,
       {},
       4,
       "[ERR_DEVICE_MALFUNCTION]",
       ""},
      {"progress", QDPSTATUS_PROGRESS, {0x0A}, true, "", 0, {}, 255, "[10%]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const K r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getText(), c.text);
    EXPECT_EQ(r.getKeyId(), c.id);
    EXPECT_EQ(r.getKey(), c.key);
    EXPECT_EQ(r.getSeedKeyErrorType(), c.errorType);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    const std::string line = printed(r);
    EXPECT_EQ(line, responseLine("QDPID_GET_KEY_FOR_SEED", c.status, c.statusPart) + c.own);
    EXPECT_EQ(line.find("c3"), std::string::npos);
    qdptest::expectFactoryBuilds<K>(QDPMessageBase::QDPID_GET_KEY_FOR_SEED, c.status, c.payload);
  }
}

TEST(QDPResponseGetKeyForSeed, EveryPrefixDecodes) {
  qdptest::decodeEveryPrefix<K>(QDPSTATUS_OK, kOk, [&](size_t n) { return n == kOk.size(); });
  qdptest::decodeEveryPrefix<K>(QDPSTATUS_ERROR, kOk, [](size_t) { return true; });
}

TEST(QDPResponseGetKeyForSeed, BuiltFromValuesDecodesTheSameAndHidesTheKey) {
  const uint8_t key[] = {0xC3, 0x5A};
  const K built("ABC", 7, 2, key);
  EXPECT_EQ(built.getStatus(), QDPSTATUS_OK);
  EXPECT_TRUE(built.isValid());
  EXPECT_EQ(built.getPayloadBytes(), kOk);
  const K back(built.getStatus(), built.getPayload(0), built.getPayloadSize());
  EXPECT_TRUE(back.isValid());
  EXPECT_EQ(back.getText(), "ABC");
  EXPECT_EQ(back.getKeyId(), 7);
  EXPECT_EQ(back.getKey(), (Bytes{0xC3, 0x5A}));

  const std::unique_ptr<MessageBase> copy = back.clone();
  const auto& copied = dynamic_cast<const K&>(*copy);
  EXPECT_EQ(copied.getKey(), (Bytes{0xC3, 0x5A}));
  EXPECT_EQ(qdptest::serialized(copied), qdptest::serialized(built));
  for (const MessageBase* m : {static_cast<const MessageBase*>(&built), static_cast<const MessageBase*>(copy.get())}) {
    const std::string line = printed(*m);
    EXPECT_EQ(line.find("c3"), std::string::npos) << line;
    EXPECT_EQ(line.find("C3"), std::string::npos) << line;
    EXPECT_EQ(line.find("\xC3\x5A"), std::string::npos) << line;
    EXPECT_EQ(m->toString(), qdptest::kZeroHeader);
  }

  EXPECT_EQ(K("", 0, 0, nullptr).getPayloadBytes(), (Bytes{0x00, 0x00, 0x00}));
  EXPECT_THROW(K("", 0, 1, nullptr), std::invalid_argument);
  EXPECT_THROW(K(std::string(256, 't'), 0, 2, key), std::length_error);
}

}  // namespace
