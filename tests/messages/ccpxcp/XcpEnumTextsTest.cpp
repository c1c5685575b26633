/*
 * Checks the texts that the XCP enumerations give when streamed, and the minimum data size looked
 * up for each command code. A table of picked values fixes the wording at the edges of ranges, and
 * a sweep shows which command codes have a name. The other tests mix a text with a number on one
 * stream and compare the size lookup with a table written by hand. No state is kept between the
 * tests.
 */
#include "messages/ccpxcp/XcpEnumTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace XcpEnumTextsTest {

using namespace xcp;

namespace {

// Streams into a new object for each value, so no format flag or earlier text can reach the
// result.
template <class E>
std::string text(E value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

}  // namespace

// Braces turn a number into an enumeration value even where no enumerator has it, which is how the
// fallback texts are reached. Neighbours around a limit stand together: 0xBF is still STIM_xxx and
// 0xC0 is CMD_xxx, while -1 is the named INVALID and -2 has no name.
TEST(XcpEnumTexts, NamedAndUnnamedValues) {
  struct Case {
    std::string got;
    const char* expected;
  } cases[] = {
      {text(transportType_t::CAN_FD), "CAN FD"},
      {text(transportType_t::FLEXRAY), "FR"},
      {text(transportType_t{5}), "invalid transport type"},
      {text(direction_t::RX), "Rx"},
      {text(direction_t{-1}), "invalid msg direction"},
      {text(packetType_t::DTO_STIM), "DTO_STIM"},
      {text(packetType_t{8}), "invalid packet type"},
      {text(identificationType_t::CTO_PACKET_CODE), "CTO_PACKET_CODE"},
      {text(identificationType_t{4}), "invalid type"},
      {text(timestampSize_t::DWORD), "DWORD"},
      {text(timestampSize_t{3}), "invalid type"},
      {text(timestampUnit_t{9}), "1 S"},
      {text(timestampUnit_t{12}), "100 PS"},
      {text(timestampUnit_t{13}), "invalid time unit"},
      {text(addressGranularity_t{4}), "DWORD"},
      {text(addressGranularity_t{8}), "invalid type"},
      {text(odtEntrySizeGranularity_t{8}), "DLONG"},
      {text(daqConfigType_t{1}), "DYNAMIC"},
      {text(addressExtension_t{3}), "DAQ"},
      {text(addressExtension_t{2}), "invalid type"},
      {text(optimisationType_t{5}), "MAX_ENTRY_SIZE"},
      {text(overloadIndication_t{2}), "EVENT"},
      {text(daqDirection_t{3}), "BOTH"},
      {text(daqDirection_t{0}), "invalid type"},
      {text(eventConsistency_t{2}), "EVENT"},
      {text(eventConsistency_t{3}), "invalid consistency"},
      {text(serviceRequestCode_t{1}), "SERV_TEXT"},
      {text(serviceRequestCode_t{2}), "invalid service request code"},
      {text(m2sPid_t{-1}), "INVALID"},
      {text(m2sPid_t{0x00}), "STIM_xxx"},
      {text(m2sPid_t{0xBF}), "STIM_xxx"},
      {text(m2sPid_t{0xC0}), "CMD_xxx"},
      {text(m2sPid_t{0xFF}), "CMD_xxx"},
      {text(m2sPid_t{256}), "invalid M2S PID"},
      {text(m2sPid_t{-2}), "invalid M2S PID"},
      {text(s2mPid_t{0xFB}), "DAQ_xxx"},
      {text(s2mPid_t{0xFC}), "SERV"},
      {text(s2mPid_t{0xFF}), "RES"},
      {text(s2mPid_t{-1}), "INVALID"},
      {text(s2mPid_t{-2}), "invalid S2M PID"},
      {text(s2mPid_t{256}), "invalid S2M PID"},
      {text(level1CmdCode_t{0x01}), "SET_DAQ_PACKGED_MODE"},
      {text(level1CmdCode_t{0xFD}), "ASAM_POD"},
      {text(level1CmdCode_t{0x03}), "invalid lvl 1 command code"},
      {text(canTlCmd_t{0xFA}), "CAN_GET_DAQ_CLOCK_MULTICAST"},
      {text(canTlCmd_t{0xFC}), "invalid lvl 1 command code"},
      {text(ethTlCmd_t{0xFC}), "ETH_GET_SLAVE_IP_ADDRESS"},
      {text(ethTlCmd_t{0xFE}), "invalid lvl 1 command code"},
      {text(flxTlCmd_t{0xFD}), "FLX_FLC_DEACTIVATE"},
      {text(flxTlCmd_t{0xF9}), "invalid lvl 1 command code"},
      {text(errorCode_t{-1}), "ERR_NOT_SET"},
      {text(errorCode_t{0x33}), "ERR-S2_RESOURCE_TMP_NOT_ACCESSIBLE"},
      {text(errorCode_t{0x13}), "invalid error code"},
      {text(eventCode_t{0x09}), "EV-S0-S3_STIM_TIMEOUT"},
      {text(eventCode_t{0x04}), "invalid event code"},
      {text(cmdCode_t{0xC0}), "LEVEL1_INDICATOR"},
      {text(cmdCode_t{0xC2}), "invalid command code"},
      {text(cmdCode_t{0x10}), "invalid command code"},
      {text(cmdCode_t{0xCC}), "PROGRAMM_PREPARE"},
      {text(cmdCode_t{0xE9}), "GET_PAG_PROCESSOR"},
      {text(cmdCode_t{0xFF}), "CONNECT"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Every PID from 0xC0 up is a command except the four reserved codes after the level-1
// indicator; nothing below 0xC0 is.
TEST(XcpEnumTexts, CommandCodesCoverTheCommandRange) {
  // Runs one step past both ends of the byte range: cut to eight bits, -1 would pass for 0xFF and
  // 0x100 for 0x00.
  for (int32_t code = -1; code <= 0x100; ++code) {
    // 0xC0 passes through code < 0xC1 and 0xC5 through code > 0xC4; 0xC1 to 0xC4 fail both, and
    // 0x100 fails the upper bound.
    const bool named = code >= 0xC0 && code <= 0xFF && (code < 0xC1 || code > 0xC4);
    EXPECT_EQ(text(cmdCode_t{code}) != "invalid command code", named) << code;
  }
}

TEST(XcpEnumTexts, TextsDoNotChangeTheStreamFormat) {
  std::ostringstream os;
  os << std::hex << std::uppercase;
  os.fill('*');
  // 255 must still print as FF after the text. No width is set, so the fill character does not
  // show in the output and is asked for separately.
  os << cmdCode_t::CONNECT << ' ' << 255;
  EXPECT_EQ(os.str(), "CONNECT FF");
  EXPECT_EQ(os.fill(), '*');
}

TEST(XcpEnumTexts, MinimumResponseDataSizes) {
  // The whole table, written out by ranges; every other code has no minimum.
  std::map<int32_t, int32_t> expected;
  // Both ends are included, so a single code is a range of one.
  auto set = [&](int32_t first, int32_t last, int32_t size) {
    for (int32_t c = first; c <= last; ++c) expected[c] = size;
  };
  set(0xD3, 0xD6, 0);
  set(0xDD, 0xDD, 0);
  set(0xE0, 0xE3, 0);
  set(0xF6, 0xF6, 0);
  set(0xF9, 0xF9, 0);
  set(0xFE, 0xFE, 0);
  set(0xDE, 0xDE, 1);
  set(0xF7, 0xF8, 1);
  set(0xD8, 0xD8, 5);
  set(0xF2, 0xF2, 5);
  set(0xFD, 0xFD, 5);
  set(0xD7, 0xD7, 6);
  set(0xD9, 0xDC, 7);
  set(0xDF, 0xDF, 7);
  set(0xF3, 0xF3, 7);
  set(0xFB, 0xFB, 7);
  set(0xFF, 0xFF, 7);
  set(0xFA, 0xFA, 8);
  for (int32_t code = -1; code <= 0x100; ++code) {
    // Unlike operator[], find adds no entry for a missing code. Such a code must give -1, which is
    // not the same as a listed size of 0.
    const auto it = expected.find(code);
    EXPECT_EQ(getMinResponseDataSize(code), it == expected.end() ? -1 : it->second) << code;
  }
  // These two do not go through the map, so they hold even if a range above were written too wide.
  EXPECT_EQ(getMinResponseDataSize(0xC0), -1);
  EXPECT_EQ(getMinResponseDataSize(0xF4), -1);
}

}  // namespace XcpEnumTextsTest
