#include "protocol/QDPResponseGetLVSignalConfig.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_lv_signal_config_test {

namespace {

using qdptest::Bytes;
using qdptest::concat;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetLVSignalConfig;
using Signal = R::signalConfig_t;

const char* const kName = "QDPID_GET_LV_SIGNAL_CONFIG";

void putText(Bytes& b, const std::string& text) {
  b.push_back(static_cast<uint8_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
}
void putBig(Bytes& b, uint64_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(value >> shift));
}

// One entry as the logger sends it; count is the announced number of value texts.
Bytes entry(const Signal& s, size_t count, const std::vector<std::pair<uint64_t, std::string>>& valueTexts) {
  Bytes b;
  putText(b, s.name);
  putText(b, s.webappName);
  putText(b, s.userName);
  putText(b, s.unit);
  b.push_back(static_cast<uint8_t>(s.bus));
  b.push_back(s.channel);
  b.push_back(s.qlxOffset);
  b.push_back(s.type);
  putBig(b, std::bit_cast<uint64_t>(s.scale), 8);
  putBig(b, std::bit_cast<uint64_t>(s.offset), 8);
  putBig(b, count, 2);
  for (const auto& [value, text] : valueTexts) {
    putBig(b, value, 8);
    putText(b, text);
  }
  return b;
}

Signal rpm() {
  Signal s;
  s.name = "rpm";
  s.bus = BUSID_CAN;
  s.channel = 1;
  s.type = 2;
  s.scale = 0.5;
  s.valueTexts = {{0, "off"}, {1, "on"}};
  return s;
}
Signal speed() {
  Signal s;
  s.name = "v";
  s.webappName = "web";
  s.userName = "user";
  s.unit = "km/h";
  s.bus = static_cast<busid_t>(21);
  s.channel = 255;
  s.qlxOffset = 16;
  s.type = 9;
  s.scale = -1.25;
  s.offset = 1000.0;
  return s;
}
Signal zeros() { return Signal{}; }

const Bytes kRpm = entry(rpm(), 2, {{0, "off"}, {1, "on"}});
const std::string kRpmText =
    "[name=rpm,userName=,webappName=,unit=,bus=CAN,channel=1,qlxOffset=0,type=2,scale=0.500000,offset=0.000000,"
    "(off)(on)] ";
const Bytes kSpeed = entry(speed(), 0, {});
const std::string kSpeedText =
    "[name=v,userName=user,webappName=web,unit=km/h,bus=Unknown bus,channel=255,qlxOffset=16,type=9,"
    "scale=-1.250000,offset=1000.000000] ";
const std::string kZerosText =
    "[name=,userName=,webappName=,unit=,bus=Unknown bus,channel=0,qlxOffset=0,type=0,scale=0.000000,"
    "offset=0.000000] ";

Signal withTexts(Signal s, std::map<uint64_t, std::string> texts) {
  s.valueTexts = std::move(texts);
  return s;
}

TEST(QDPResponseGetLVSignalConfig, DecodesAndPrints) {
  // A value text whose text does not fit ends the texts of its entry; the next entry starts
  // right after that text's length byte.
  const Bytes cutText = concat({entry(zeros(), 1, {}), {0, 0, 0, 0, 0, 0, 0, 7, 0xC8}, kSpeed});

  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    std::vector<Signal> signals;
    std::string part;
  } cases[] = {
      {"one entry", kRpm, true, {rpm()}, kRpmText},
      {"two entries in order", concat({kSpeed, kRpm}), true, {speed(), rpm()}, kSpeedText + kRpmText},
      {"empty", {}, false, {}, ""},
      {"smallest entry", Bytes(26, 0x00), true, {zeros()}, kZerosText},
      {"one byte short of the fixed fields", Bytes(25, 0x00), false, {}, ""},
      {"too short for the second text", Bytes(22, 0x00), false, {}, ""},
      {"fewer than 22 bytes", Bytes(21, 0x00), false, {}, ""},
      {"21 bytes after an entry are ignored", concat({kRpm, Bytes(21, 0x00)}), true, {rpm()}, kRpmText},
      {"three value texts announced, two present", entry(rpm(), 3, {{0, "off"}, {1, "on"}}), true, {rpm()},
       kRpmText},
      {"a repeated value keeps its first text", entry(zeros(), 2, {{5, "a"}, {5, "b"}}), true,
       {withTexts(zeros(), {{5, "a"}})}, "[name=,userName=,webappName=,unit=,bus=Unknown bus,channel=0,qlxOffset=0,"
                                       "type=0,scale=0.000000,offset=0.000000,(a)] "},
      {"value texts in ascending order", entry(zeros(), 2, {{9, "nine"}, {2, "two"}}), true,
       {withTexts(zeros(), {{2, "two"}, {9, "nine"}})},
       "[name=,userName=,webappName=,unit=,bus=Unknown bus,channel=0,qlxOffset=0,type=0,scale=0.000000,"
       "offset=0.000000,(two)(nine)] "},
      {"value text cut off", cutText, true, {zeros(), speed()}, kZerosText + kSpeedText},
      {"name longer than the rest", concat({{0xFF}, Bytes(30, 0x00)}), false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getSignals(), c.signals);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(QDPSTATUS_OK, c.payload);
  }
}

TEST(QDPResponseGetLVSignalConfig, OtherStatusesDecodeButPrintOnlyTheCommonLine) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    size_t signals;
    std::string line;
  } cases[] = {
      {"error payload long enough for an entry", QDPSTATUS_ERROR, Bytes(26, 0x00), true, 1,
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_NO] [] 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                         "00 00 00 00")},
      {"short error payload", QDPSTATUS_ERROR, {0x07, 0x00}, false, 0, statusLine(kName, "QDPSTATUS_ERROR] [ERR_BUSY]")},
      {"progress", QDPSTATUS_PROGRESS, {0x32}, false, 0, statusLine(kName, "QDPSTATUS_PROGRESS] [50%]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getSignals().size(), c.signals);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetLVSignalConfig, PrintsWithTheCallersPrecision) {
  const auto r = decoded<R>(QDPSTATUS_OK, kRpm);
  qdptest::OddStream s;
  s.os.precision(2);
  r->print(s.os);
  s.expectUnchanged();
  EXPECT_EQ(s.os.precision(), 2);
  EXPECT_NE(s.os.str().find(",scale=0.50,offset=0.00,"), std::string::npos);
}

}  // namespace

}  // namespace qdp_response_get_lv_signal_config_test
