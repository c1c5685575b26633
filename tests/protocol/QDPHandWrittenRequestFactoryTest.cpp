/*
 * Runs the hand-written request factory over the identifiers 0x00 to 0xFF and compares the class
 * it builds with a table, expecting null for an identifier that has no row. A second test gives
 * the listed identifiers a null payload together with a nonzero length.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "ProtocolTestSupport.h"
#include "protocol/QDPHandWrittenMessages.h"
#include "protocol/QDPRequestFWUpdatePrepare.h"
#include "protocol/QDPRequestGetKeyForSeed.h"
#include "protocol/QDPRequestPBUUpdate.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestRmData.h"
#include "protocol/QDPRequestSetAudioFile.h"
#include "protocol/QDPRequestSetCalibrationData.h"
#include "protocol/QDPRequestSetupUsbClient.h"
#include "protocol/QDPRequestSetupWlan.h"
#include "protocol/QDPRequestTerminateNasAccess.h"
#include "protocol/QDPRequestUpdateRecoveredBlock.h"
#include "protocol/QDPRequestUpdateSummary.h"
#include "protocol/QDPRequestXCPDeviceAnalysis.h"

namespace {

using qdptest::Bytes;

// Also true for a class derived from R, and false for a null request, since dynamic_cast passes
// null through.
template <typename R>
bool is(const QDPMessageRequest* request) {
  return dynamic_cast<const R*>(request) != nullptr;
}

TEST(QDPHandWrittenRequestFactory, BuildsTheClassOfEachHandWrittenIdentifier) {
  const std::map<uint32_t, std::function<bool(const QDPMessageRequest*)>> classes = {
      {0x03, is<QDPRequestRmData>},
      {0x07, is<QDPRequestReConfig>},
      {0x0E, is<QDPRequestFWUpdatePrepare>},
      {0x2B, is<QDPRequestGetKeyForSeed>},
      {0x39, is<QDPRequestUpdateRecoveredBlock>},
      {0x3A, is<QDPRequestUpdateSummary>},
      {0x50, is<QDPRequestXCPDeviceAnalysis>},
      {0x57, is<QDPRequestSetAudioFile>},
      {0x78, is<QDPRequestSetupWlan>},
      {0x79, is<QDPRequestSetupUsbClient>},
      {0x8A, is<QDPRequestTerminateNasAccess>},
      {0x8E, is<QDPRequestSetCalibrationData>},
      {0x9D, is<QDPRequestPBUUpdate>},
  };
  // Bytes too short for every class: each still builds, keeps them and is invalid.
  const Bytes payload{0x01};
  // The counter is wider than a byte because a uint8_t would wrap from 0xFF to 0 and the loop
  // would not end.
  for (uint32_t id = 0; id <= 0xFF; ++id) {
    SCOPED_TRACE(id);
    const auto request = createHandWrittenRequest(static_cast<QDPMessageBase::qdpMsgID_t>(id), payload.data(),
                                                  payload.size());
    const auto expected = classes.find(id);
    if (expected == classes.end()) {
      EXPECT_EQ(request, nullptr);
      continue;
    }
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(expected->second(request.get()));
    // getId names the request itself, for example 0x03, while getMessageId is 0xF000 for each of
    // these classes.
    EXPECT_EQ(request->getId(), id);
    EXPECT_EQ(request->getMessageId(), 0xF000);
    EXPECT_EQ(request->getPayloadBytes(), payload);
    EXPECT_FALSE(request->isValid());
  }
}

TEST(QDPHandWrittenRequestFactory, NullPayloadCountsAsEmpty) {
  for (uint32_t id : {0x03u, 0x07u, 0x0Eu, 0x2Bu, 0x39u, 0x3Au, 0x50u, 0x57u, 0x78u, 0x79u, 0x8Au, 0x8Eu, 0x9Du}) {
    SCOPED_TRACE(id);
    // The length of 40 comes with no bytes: the size must come out as 0, as a request that
    // believed it would read through the null pointer.
    const auto request = createHandWrittenRequest(static_cast<QDPMessageBase::qdpMsgID_t>(id), nullptr, 40);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getPayloadSize(), 0u);
    EXPECT_FALSE(request->isValid());
    EXPECT_FALSE(qdptest::printed(*request).empty());
  }
}

}  // namespace
