// Signal values of CAN frames written through the signal-logging groups, against an independent
// decoder: a small database (Intel and Motorola, signed, unsigned, float and double, scaled, a
// multiplexed message, an extended identifier, a CAN FD message) is written as a DBC file by
// canmatrix (tests/support/canmatrixdecode.py), which also decodes a set of frames with it. We
// load that DBC file, feed the same frames through one group per message and multiplexer value
// into an MDF 4.10 file, and our independent MDF reader decodes every channel of every record
// (tests/support/mdf4read_signals_mdf41.py). Each frame must come back with exactly the signals
// canmatrix decodes, the same raw bits and the same physical value.
#include "BusLoggingCanFile.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include "busdb/CanDBMessage.h"
#include "busdb/CanDataBase.h"
#include "busdb/DBSignal.h"
#include "common/LogInstance.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingCAN_4_10.h"
#include "messages/can/CANExtTraceMessage.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace siglogdbctest {

struct Message {
  const char* name;
  uint32_t id;
  bool extended;
  bool fd;
  uint8_t size;
  // The signals as canmatrixdecode.py takes them (JSON objects).
  std::vector<std::string> signals;
};

std::string signal(const char* name, int start, int length, bool intel, const char* type, const char* factor,
                   const char* offset, const char* mux = "") {
  std::ostringstream out;
  out << "{\"name\": \"" << name << "\", \"start\": " << start << ", \"length\": " << length
      << ", \"intel\": " << (intel ? "true" : "false") << ", \"type\": \"" << type << "\", \"factor\": \"" << factor
      << "\", \"offset\": \"" << offset << "\", \"mux\": \"" << mux << "\"}";
  return out.str();
}

// Start bits in DBC numbering: a Motorola signal names its most significant bit.
const std::vector<Message>& messages() {
  static const std::vector<Message> list = {
      {"Engine", 0x100, false, false, 8,
       {signal("Rpm", 0, 16, true, "unsigned", "0.25", "0"),
        signal("Temp", 23, 10, false, "signed", "0.5", "-40"),
        signal("Throttle", 24, 6, true, "unsigned", "1", "0"),
        signal("Torque", 32, 32, true, "float", "1", "0")}},
      {"Selector", 0x18FF0011, true, false, 8,
       {signal("Sel", 0, 8, true, "unsigned", "1", "0", "M"),
        signal("Plain", 15, 8, false, "unsigned", "1", "0"),
        signal("Zero", 16, 16, true, "signed", "1", "0", "m0"),
        signal("Three", 23, 16, false, "unsigned", "0.1", "5", "m3"),
        signal("ThreeLow", 45, 5, true, "signed", "3", "0", "m3")}},
      {"Wide", 0x200, false, false, 8, {signal("Dbl", 7, 64, false, "double", "1", "0")}},
      {"Flexible", 0x300, false, true, 16,
       {signal("FdDbl", 64, 64, true, "double", "1", "0"),
        signal("FdSigned", 7, 13, false, "signed", "-2", "1")}},
  };
  return list;
}

struct Frame {
  size_t message;
  std::vector<uint8_t> data;
};

std::vector<Frame> frames(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Frame> list;
  const uint8_t switchValues[] = {0, 3, 7, 3, 0};
  for (int round = 0; round < 6; ++round) {
    for (size_t m = 0; m < messages().size(); ++m) {
      Frame frame{m, std::vector<uint8_t>(messages()[m].size)};
      for (uint8_t& byte : frame.data) byte = static_cast<uint8_t>(random());
      if (messages()[m].name == std::string("Selector")) frame.data[0] = switchValues[round % 5];
      list.push_back(frame);
    }
  }
  return list;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

std::string modelJson(const std::vector<Frame>& list) {
  std::ostringstream out;
  out << "{\"messages\": [";
  for (size_t m = 0; m < messages().size(); ++m) {
    const Message& message = messages()[m];
    out << (m ? ",\n" : "\n") << "{\"name\": \"" << message.name << "\", \"id\": " << message.id
        << ", \"extended\": " << (message.extended ? "true" : "false")
        << ", \"fd\": " << (message.fd ? "true" : "false")
        << ", \"size\": " << unsigned{message.size} << ", \"signals\": [";
    for (size_t s = 0; s < message.signals.size(); ++s) out << (s ? ", " : "") << message.signals[s];
    out << "]}";
  }
  out << "],\n\"frames\": [";
  for (size_t f = 0; f < list.size(); ++f) {
    out << (f ? ",\n" : "\n") << "{\"message\": \"" << messages()[list[f].message].name << "\", \"data\": \""
        << hex(list[f].data) << "\"}";
  }
  out << "]}\n";
  return out.str();
}

struct Value {
  uint64_t raw;  // integers: 64-bit two's complement; float and double: the bits of the double
  double phys;
};
using Decoded = std::map<size_t, std::map<std::string, Value>>;

double number(const std::string& text) {
  if (text == "nan") return std::nan("");
  if (text == "inf" || text == "-inf") return text[0] == '-' ? -INFINITY : INFINITY;
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(parsed.ec == std::errc() && parsed.ptr == text.data() + text.size()) << text;
  return value;
}

// canmatrix's lines: [FRAME, "SIGNAL", "RAW", "PHYS"].
Decoded readCanmatrix(const std::string& text) {
  Decoded values;
  const std::regex line(R"re(^\[(\d+), "([^"]+)", "([0-9a-f]{16})", "([^"]+)"\],?\]?\}?$)re");
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    std::smatch m;
    if (!std::regex_match(row, m, line)) continue;
    values[std::stoul(m[1].str())][m[2].str()] = {std::strtoull(m[3].str().c_str(), nullptr, 16), number(m[4].str())};
  }
  return values;
}

// Our reader's lines: "signal t=NS | name=NAME | raw=HEX | phys=VALUE"; the time stamp tells
// the frame.
Decoded readMdf(const std::vector<std::string>& lines, const std::map<uint64_t, size_t>& frameAt) {
  Decoded values;
  const std::regex line(R"re(^signal t=(\d+) \| name=(\S+) \| raw=([0-9a-f]{16}) \| phys=(\S+)$)re");
  for (const std::string& row : buslogtest::linesOf(lines, "signal ")) {
    std::smatch m;
    if (!std::regex_match(row, m, line)) {
      ADD_FAILURE() << row;
      continue;
    }
    const auto frame = frameAt.find(std::strtoull(m[1].str().c_str(), nullptr, 10));
    if (frame == frameAt.end()) {
      ADD_FAILURE() << "no frame at " << row;
      continue;
    }
    values[frame->second][m[2].str()] = {std::strtoull(m[3].str().c_str(), nullptr, 16), number(m[4].str())};
  }
  return values;
}

bool sameValue(const Value& ours, const Value& theirs) {
  double a;
  double b;
  std::memcpy(&a, &ours.raw, sizeof a);
  std::memcpy(&b, &theirs.raw, sizeof b);
  // A NaN's payload may change on its way through Python's float.
  const bool rawSame = ours.raw == theirs.raw || (std::isnan(a) && std::isnan(b));
  if (std::isnan(ours.phys) || std::isnan(theirs.phys)) {
    return rawSame && std::isnan(ours.phys) && std::isnan(theirs.phys);
  }
  if (std::isinf(ours.phys) || std::isinf(theirs.phys)) return rawSame && ours.phys == theirs.phys;
  // canmatrix computes in exact decimals and rounds once; a reader of MDF in doubles.
  return rawSame && std::fabs(ours.phys - theirs.phys) <= 1e-12 * (std::fabs(theirs.phys) + 64);
}

uint64_t seedOfRun() {
  const char* text = std::getenv("KRNX_TEST_SEED");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : 0x5161CA11ull;
}

TEST(SignalLoggingCanDbc, EveryFrameReadsBackWithTheSignalsAndValuesCanmatrixDecodes) {
  const uint64_t seed = seedOfRun();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (KRNX_TEST_SEED repeats a run)");
  const std::vector<Frame> list = frames(seed);
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("model.json"), modelJson(list));
  std::string output;
  ASSERT_EQ(0, testsupport::runPython(dir, "'" KRNX_CANMATRIXDECODE_SCRIPT "' '" + dir.file("model.json") + "' '" +
                                               dir.file("model.dbc") + "' '" + dir.file("decoded.json") + "'",
                                      &output))
      << output;
  const Decoded expected = readCanmatrix(testsupport::readFile(dir.file("decoded.json")));
  ASSERT_EQ(list.size(), expected.size());

  CanDataBase database;
  ASSERT_TRUE(database.loadFile(dir.file("model.dbc")));
  buslogtest::BusLogFile file(dir);
  LogInstance manager("test", "sig");
  // One group per message and multiplexer value, in that order in the file; small data blocks,
  // so the records of a group spread over several.
  std::map<std::pair<uint32_t, uint64_t>, std::unique_ptr<MDFMsgDGBlockSignalLoggingCAN_4_10>> groups;
  std::map<uint64_t, size_t> frameAt;
  for (size_t f = 0; f < list.size(); ++f) {
    const Message& message = messages()[list[f].message];
    const uint64_t key = message.id | (message.extended ? CanDBMessage::kExtendedFlag : 0);
    const IDBMessage* described = database.getMessage(key);
    ASSERT_NE(nullptr, described) << message.name;
    const int32_t format = message.fd ? (message.extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                                      : (message.extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
    const CANExtTraceMessage frame(0, 0, CAN_FRAME_RX, 0, format, static_cast<uint8_t>(list[f].data.size()),
                                   message.id, list[f].data.data());
    uint64_t multiplexer = 0;
    if (described->getMultiplexerSignal() != nullptr) {
      ASSERT_TRUE(described->getMultiplexerSignal()->getMultiplexerValue(multiplexer, list[f].data.data(),
                                                                         list[f].data.size()));
    }
    auto& group = groups[{static_cast<uint32_t>(key), multiplexer}];
    if (!group) {
      group = std::make_unique<MDFMsgDGBlockSignalLoggingCAN_4_10>(frame, described, static_cast<uint32_t>(multiplexer),
                                                                  &manager, file.sink(), 64);
    }
    const uint64_t time = 1000 + f * 1000003ull;
    frameAt[time] = f;
    // The time stamp, the payload and a bit per signal channel.
    EXPECT_EQ(8u + message.size + (group->getChannels().size() + 7) / 8, group->addData(frame, time)) << message.name;
  }
  // Groups of values 0, 3 and 7 of the multiplexed message.
  ASSERT_EQ(messages().size() + 2, groups.size());

  std::vector<MDFMsgDGBlockBase_4_10*> ordered;
  for (auto& entry : groups) ordered.push_back(entry.second.get());
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> lines = file.close(ordered);
  ASSERT_TRUE(buslogtest::linesOf(lines, "error").empty() && buslogtest::linesOf(lines, "status").empty())
      << ::testing::PrintToString(lines);
  const Decoded ours = readMdf(lines, frameAt);

  for (const auto& [frame, signals] : expected) {
    SCOPED_TRACE("frame " + std::to_string(frame) + " of " + messages()[list[frame].message].name + ": " +
                 hex(list[frame].data));
    const auto found = ours.find(frame);
    ASSERT_NE(ours.end(), found);
    std::vector<std::string> theirNames;
    std::vector<std::string> ourNames;
    for (const auto& entry : signals) theirNames.push_back(entry.first);
    for (const auto& entry : found->second) ourNames.push_back(entry.first);
    EXPECT_EQ(theirNames, ourNames);
    for (const auto& [name, value] : signals) {
      const auto mine = found->second.find(name);
      if (mine == found->second.end()) continue;
      EXPECT_TRUE(sameValue(mine->second, value))
          << name << ": ours raw " << std::hex << mine->second.raw << " phys " << mine->second.phys
          << ", canmatrix raw " << value.raw << " phys " << value.phys;
    }
  }
}

} // namespace siglogdbctest
