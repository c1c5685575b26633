#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProtocolTestSupport.h"
#include "protocol/QDPRequestFWUpdatePrepare.h"
#include "protocol/QDPRequestGetKeyForSeed.h"
#include "protocol/QDPRequestPBUUpdate.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestRmData.h"
#include "protocol/QDPRequestSetAudioFile.h"
#include "protocol/QDPRequestSetupUsbClient.h"
#include "protocol/QDPRequestSetupWlan.h"
#include "protocol/QDPRequestTemplates.h"

namespace qdp_serialise_test {
namespace {

using qdptest::Bytes;
using Q = QDPMessageBase;

// A request built from values, as a client builds it before sending.
struct BuildCase {
  const char* name;
  std::function<std::unique_ptr<QDPMessageRequest>()> make;
};

const std::string kLongPath = "/data/traces/2023-11-14/trace_0001.qdt";

const std::vector<BuildCase>& buildCases() {
  static const std::vector<BuildCase> cases = {
      {"no payload", [] { return std::make_unique<SimpleMessageRequest<Q::QDPID_GETTIME>>(); }},
      {"one value", [] { return std::make_unique<Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>>(1700000000); }},
      {"two values",
       [] { return std::make_unique<Simple2MessageRequest<Q::QDPID_SET_EVENT_INDEX, uint8_t, uint32_t>>(3, 42); }},
      {"three values",
       [] {
         return std::make_unique<
             Simple3MessageRequest<Q::QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, uint8_t, uint8_t, uint16_t>>(1, 2, 0x0304);
       }},
      {"value and text", [] { return std::make_unique<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>>(1, kLongPath); }},
      {"byte list",
       [] { return std::make_unique<SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>>(Bytes{1, 0, 30, 1}); }},
      {"text, one-byte length", [] { return std::make_unique<StringMessageRequest<Q::QDPID_GET_FILESIZE, 1>>(kLongPath); }},
      {"text, two-byte length", [] { return std::make_unique<StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>>("abc"); }},
      {"reconfiguration", [] { return std::make_unique<QDPRequestReConfig>(1, true, false, kLongPath, "keep"); }},
      {"audio file", [] { return std::make_unique<QDPRequestSetAudioFile>(100, 160, "note.wav", "a comment"); }},
      {"WLAN", [] { return std::make_unique<QDPRequestSetupWlan>(1, 2, "net", "10.0.0.2", "255.0.0.0", "secret"); }},
      {"USB client", [] { return std::make_unique<QDPRequestSetupUsbClient>(1, "10.1.1.1", "255.255.0.0"); }},
      {"firmware preparation", [] { return std::make_unique<QDPRequestFWUpdatePrepare>(kLongPath, true); }},
      {"seed and key", [] { return std::make_unique<QDPRequestGetKeyForSeed>("ecu", 1, 2, Bytes{9, 8, 7, 6, 5}); }},
      {"power backup update", [] { return std::make_unique<QDPRequestPBUUpdate>(1, kLongPath, 4, 0x0506); }},
      {"deletion spans",
       [] {
         std::vector<rmSpan_t> spans(2);
         spans[0].start = 10;
         spans[0].end = 20;
         spans[1].kind = 1;
         spans[1].name = "trip_0001";
         return std::make_unique<QDPRequestRmData>(1, spans, MD_USB);
       }},
  };
  return cases;
}

// The record as the base writer makes it, for comparison.
Bytes baseRecord(const QDPMessageRequest& request, bool withSync) {
  Bytes bytes;
  EXPECT_NE(static_cast<const MessageBase&>(request).serialize(bytes, withSync, false), 0u);
  return bytes;
}

TEST(QDPRequestSerialise, PayloadIsAllocatedOnceAtItsEncodedSize) {
  for (const BuildCase& c : buildCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QDPMessageRequest> request = c.make();
    // A payload grown field by field ends with spare capacity; one reserved at its final size
    // has none.
    EXPECT_EQ(request->getPayloadBytes().capacity(), request->getPayloadSize());
  }
}

TEST(QDPRequestSerialise, WritesTheSameRecordIntoTheCallersVector) {
  for (const BuildCase& c : buildCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDPMessageRequest> request = c.make();
    request->setTimeStamp(1700000000123456ULL);
    request->setFlagWord(0x0102);
    for (const bool withSync : {false, true}) {
      const Bytes expected = baseRecord(*request, withSync);
      // A vector that held a longer record before: replaced in place, its block kept.
      Bytes bytes(expected.size() + 40, 0xEE);
      const uint8_t* block = bytes.data();
      EXPECT_EQ(request->serialize(bytes, withSync, false), request->getLength());
      EXPECT_EQ(bytes, expected);
      EXPECT_EQ(bytes.data(), block);

      // Appended behind what is there.
      Bytes appended{0xAA, 0xBB};
      EXPECT_EQ(request->serialize(appended, withSync, true), request->getLength());
      Bytes both{0xAA, 0xBB};
      both.insert(both.end(), expected.begin(), expected.end());
      EXPECT_EQ(appended, both);
    }
  }
}

TEST(QDPRequestSerialise, RecordTooLongForItsLengthWordLeavesTheVectorAlone) {
  const Bytes tooLong(Q::kMaxRequestPayload + 1, 0x01);
  const QDPMessageRequest request(Q::QDPID_0x5C, tooLong.data(), tooLong.size());
  for (const bool append : {false, true}) {
    Bytes bytes{1, 2, 3};
    testing::internal::CaptureStderr();
    EXPECT_EQ(request.serialize(bytes, false, append), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
  }
}

}  // namespace
}  // namespace qdp_serialise_test
