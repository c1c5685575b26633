// The DBC message section written from the model, and the model's decoding, both checked
// against canmatrix reading the same text and decoding the same payloads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "busdb/CanPositionField.h"
#include "support/TempDir.h"

namespace dbctext_model_test {

std::shared_ptr<CanDBSignal> signal(const std::string& name, int32_t startBit, uint8_t length, bool littleEndian,
                                    bool isSigned, double factor, double offset, double minimum, double maximum,
                                    const std::string& unit, const std::vector<std::string>& receivers) {
  auto s = std::make_shared<CanDBSignal>();
  s->setName(name);
  s->setBitLength(length);
  s->setByteOrder(littleEndian ? 1 : 0);
  s->setValueType(isSigned ? DBSignal::kSigned : DBSignal::kUnsigned);
  s->setFactor(factor);
  s->setOffset(offset);
  s->setMinimum(minimum);
  s->setMaximum(maximum);
  s->setUnit(unit);
  for (const std::string& r : receivers) s->addReceiver(r);
  if (startBit != -1) s->addPositionField(std::make_unique<CanPositionField>(startBit, "M", "E", 0, 1));
  return s;
}

// ---- the text

TEST(DbcText, MessageBlockIsTheMessageLineAndOneLinePerSignal) {
  CanDBMessage m;
  m.setId(291);
  m.setName("Engine");
  m.setLength(8);
  m.setTransmitter("ECU1");
  m.addSignal(signal("Rpm", 0, 16, true, false, 0.25, 0, 0, 16000, "rpm", {}));
  EXPECT_EQ(
      "BO_ 291 Engine: 8 ECU1\n"
      " SG_ Rpm : 0|16@1+ (0.25,0) [0|16000] \"rpm\"  Vector__XXX\n",
      m.toDbcString());

  CanDBMessage bare;
  bare.setId(0x98FEF100u);
  bare.setName("Ext");
  bare.setLength(64);
  EXPECT_EQ("BO_ 2566844672 Ext: 64 Vector__XXX\n", bare.toDbcString());
}

struct SignalLineCase {
  const char* name;
  std::shared_ptr<CanDBSignal> signal;
  const char* line;
};

class DbcSignalLine : public ::testing::TestWithParam<SignalLineCase> {};

TEST_P(DbcSignalLine, WritesEachFieldInItsForm) { EXPECT_EQ(GetParam().line, GetParam().signal->toDbcString()); }

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Fields, DbcSignalLine,
    ::testing::Values(
        SignalLineCase{"SignedBigEndianWithReceivers",
                       signal("T", 23, 12, false, true, 0.1, -40, -40, 125, "degC", {"A", "B"}),
                       " SG_ T : 23|12@0- (0.1,-40) [-40|125] \"degC\"  A,B"},
        SignalLineCase{"NoPositionIsStartBitMinusOne", signal("N", -1, 8, true, false, 1, 0, 0, 255, "", {}),
                       " SG_ N : -1|8@1+ (1,0) [0|255] \"\"  Vector__XXX"},
        SignalLineCase{"InfiniteLimits", signal("I", 0, 8, true, false, 1, 0, -kInf, kInf, "", {}),
                       " SG_ I : 0|8@1+ (1,0) [-1.79769e+308|1.79769e+308] \"\"  Vector__XXX"},
        SignalLineCase{"SmallAndLargeNumbers", signal("G", 8, 32, true, false, 0.00001, 1234567, 0.0001, 0.001, "V", {}),
                       " SG_ G : 8|32@1+ (1e-05,1.23457e+06) [0.0001|0.001] \"V\"  Vector__XXX"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbcText, DatabaseWritesItsMessagesInAscendingIdOrder) {
  CanDataBase db;
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  for (uint32_t id : {0x80000001u, 0x7FFu, 0x1u}) {
    auto m = std::make_unique<CanDBMessage>();
    m->setId(id);
    m->setName("M" + std::to_string(id & 0xFFF));
    m->setLength(8);
    messages.push_back(std::move(m));
  }
  db.addMessages(std::move(messages));
  EXPECT_EQ(
      "BO_ 1 M1: 8 Vector__XXX\n"
      "BO_ 2047 M2047: 8 Vector__XXX\n"
      "BO_ 2147483649 M1: 8 Vector__XXX\n",
      db.toDbcString());
}

// ---- canmatrix reads the text and decodes the payloads

// A seeded mix of what DBC files carry: standard and extended ids, classic and CAN FD lengths,
// both byte orders, signed, unsigned, float and double signals, multiplexed messages.
struct Model {
  CanDataBase db;
  std::string extraLines;                    // SIG_VALTYPE_ lines for the IEEE signals
  std::map<std::string, std::string> marks;  // signal name -> multiplexer mark for canmatrix
};

constexpr uint8_t kLengths[] = {8, 8, 8, 1, 4, 12, 16, 24, 32, 48, 64};
constexpr double kFactors[] = {1, 0.5, 0.25, 0.1, 0.01, 0.001, 2, 10, 0.05};
constexpr double kOffsets[] = {0, 0, -40, 100, -0.5, 1000};
const char* const kUnits[] = {"", "rpm", "km/h", "V", "degC"};

int32_t placeSignal(std::mt19937& random, bool littleEndian, uint8_t length, uint8_t frameBytes) {
  const uint32_t room = frameBytes * 8u - length + 1;
  const int32_t first = static_cast<int32_t>(random() % room);
  // Big endian: place the most significant bit in the numbering that starts at the top of byte 0.
  return littleEndian ? first : DBSignal::mirrorBitNumbering(first);
}

void buildModel(Model& model, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  std::set<uint64_t> ids;
  for (int m = 0; m < 40; ++m) {
    auto message = std::make_unique<CanDBMessage>();
    const bool extended = random() % 3 == 0;
    uint32_t id = extended ? (random() & 0x1FFFFFFF) | 0x80000000u : random() % 0x800;
    if (!ids.insert(id).second) continue;
    message->setId(id);
    message->setName("Msg" + std::to_string(m));
    const uint8_t frameBytes = kLengths[random() % std::size(kLengths)];
    message->setLength(frameBytes);
    message->setCanFd(frameBytes > 8);
    if (random() % 2) message->setTransmitter("ECU" + std::to_string(random() % 3));
    const bool multiplexed = frameBytes >= 4 && random() % 4 == 0;
    if (multiplexed) {
      auto mux = signal("Mux" + std::to_string(m), 0, 2, true, false, 1, 0, 0, 3, "", {});
      mux->setMultiplexType(DBSignal::kMultiplexerSwitch);
      model.marks[mux->getName()] = "M";
      message->addSignal(mux);
    }
    const int count = 1 + static_cast<int>(random() % 10);
    for (int k = 0; k < count; ++k) {
      const std::string name = "Sig" + std::to_string(m) + "_" + std::to_string(k);
      const bool littleEndian = random() % 2 == 0;
      const int kind = static_cast<int>(random() % 8);  // 0-4 integer, 5 float, 6 double (when it fits)
      int32_t valueType = random() % 2 ? DBSignal::kSigned : DBSignal::kUnsigned;
      uint8_t length = static_cast<uint8_t>(1 + random() % std::min<uint32_t>(64, frameBytes * 8u));
      if (kind == 5 && frameBytes >= 4) {
        valueType = DBSignal::kIeeeFloat;
        length = 32;
      } else if (kind == 6 && frameBytes >= 8) {
        valueType = DBSignal::kIeeeDouble;
        length = 64;
      }
      if (valueType == DBSignal::kSigned && length == 1) length = 2;
      const double minimum = random() % 4 == 0 ? -kInf : -1000.0 * (random() % 100);
      const double maximum = random() % 4 == 0 ? kInf : 5000.0 + random() % 1000;
      std::vector<std::string> receivers;
      for (uint32_t r = random() % 3; r > 0; --r) receivers.push_back("Node" + std::to_string(r));
      auto s = signal(name, 0, length, littleEndian, valueType == DBSignal::kSigned,
                      kFactors[random() % std::size(kFactors)], kOffsets[random() % std::size(kOffsets)], minimum,
                      maximum, kUnits[random() % std::size(kUnits)], receivers);
      s->setValueType(valueType);
      s->getPositionField()->setStartBit(placeSignal(random, littleEndian, length, frameBytes));
      if (multiplexed && random() % 2) {
        s->setMultiplexType(DBSignal::kMultiplexed);
        s->setMultiplexValue(random() % 4);
        model.marks[name] = "m" + std::to_string(s->getMultiplexValue());
      }
      if (valueType >= DBSignal::kIeeeFloat) {
        model.extraLines += "SIG_VALTYPE_ " + std::to_string(id) + " " + name + " : " +
                            (valueType == DBSignal::kIeeeFloat ? "1" : "2") + ";\n";
      }
      message->addSignal(s);
    }
    messages.push_back(std::move(message));
  }
  model.db.addMessages(std::move(messages));
}

// The model's text as a DBC file, with the multiplexer marks our lines leave out.
std::string dbcFile(const Model& model) {
  std::string text = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU0 ECU1 ECU2 Node1 Node2\n\n";
  std::istringstream lines(model.db.toDbcString());
  for (std::string line; std::getline(lines, line);) {
    const std::string head = " SG_ ";
    if (line.rfind(head, 0) == 0) {
      const size_t nameEnd = line.find(' ', head.size());
      const auto mark = model.marks.find(line.substr(head.size(), nameEnd - head.size()));
      if (mark != model.marks.end()) line.insert(nameEnd, " " + mark->second);
    }
    text += line + "\n";
  }
  return text + "\n" + model.extraLines;
}

std::vector<std::vector<std::string>> peerLines(const std::string& output, char kind) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 2 || line[0] != kind || line[1] != ' ') continue;
    std::istringstream fields(line.substr(2));
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ",") + n;
  return text.empty() ? "-" : text;
}

bool near(double expected, double actual, double relative) {
  if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
  if (std::isinf(expected) || std::isinf(actual)) return expected == actual;
  return std::fabs(expected - actual) <= relative * std::max({1.0, std::fabs(expected), std::fabs(actual)});
}

double peerNumber(const std::string& text) { return text == "nan" ? std::nan("") : std::strtod(text.c_str(), nullptr); }

class DbcPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_ = std::random_device{}();
    buildModel(model_, seed_);
    testsupport::writeFile(dir_.path() / "model.dbc", dbcFile(model_));
    script_ = std::string(std::getenv("KRNX_SOURCE_DIR") ? std::getenv("KRNX_SOURCE_DIR") : ".") +
              "/tests/busdb/ModelCanmatrixPeer.py";
  }
  uint32_t seed_ = 0;
  Model model_;
  testsupport::TempDir dir_;
  std::string script_;
};

TEST_F(DbcPeer, CanmatrixReadsTheSameMessagesAndSignals) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  std::string output;
  ASSERT_EQ(0, testsupport::runPython(dir_, "'" + script_ + "' '" + dir_.file("model.dbc") + "'", &output))
      << output;
  const auto frames = peerLines(output, 'F');
  const auto signals = peerLines(output, 'S');
  const std::vector<CanDBMessage*> messages = model_.db.getCanDBMessages();
  ASSERT_EQ(messages.size(), frames.size()) << output;
  size_t next = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    const CanDBMessage& m = *messages[i];
    ASSERT_EQ(5u, frames[i].size());
    EXPECT_EQ(std::to_string(m.getCanId()), frames[i][0]);
    EXPECT_EQ(m.isExtended() ? "1" : "0", frames[i][1]);
    EXPECT_EQ(m.getName(), frames[i][2]);
    EXPECT_EQ(std::to_string(m.getLength()), frames[i][3]);
    EXPECT_EQ(m.getTransmitter().empty() ? "-" : m.getTransmitter(), frames[i][4]);
    for (const auto& s : m.getSignals()) {
      ASSERT_LT(next, signals.size());
      const std::vector<std::string>& row = signals[next++];
      ASSERT_EQ(12u, row.size());
      EXPECT_EQ(s->getName(), row[0]);
      EXPECT_EQ(std::to_string(s->getPositionField()->getStartBit()), row[1]) << s->getName();
      EXPECT_EQ(std::to_string(s->getBitLength()), row[2]) << s->getName();
      EXPECT_EQ(s->isLittleEndian() ? "1" : "0", row[3]) << s->getName();
      EXPECT_EQ(s->getValueType() == DBSignal::kSigned ? "1" : "0", row[4]) << s->getName();
      EXPECT_EQ(s->getValueType() >= DBSignal::kIeeeFloat ? "1" : "0", row[5]) << s->getName();
      EXPECT_TRUE(near(s->getFactor(), peerNumber(row[6]), 1e-12)) << s->getName() << " " << row[6];
      EXPECT_TRUE(near(s->getOffset(), peerNumber(row[7]), 1e-12)) << s->getName() << " " << row[7];
      // Limits are written with six significant digits.
      EXPECT_TRUE(near(s->getMinimum(), peerNumber(row[8]), 1e-5)) << s->getName() << " " << row[8];
      EXPECT_TRUE(near(s->getMaximum(), peerNumber(row[9]), 1e-5)) << s->getName() << " " << row[9];
      EXPECT_EQ(s->getUnit().empty() ? "-" : s->getUnit(), row[10]);
      EXPECT_EQ(listed(s->getReceivers()), row[11]);
    }
  }
  EXPECT_EQ(signals.size(), next);
}

TEST_F(DbcPeer, DecodedValuesEqualCanmatrixsForTheSamePayloads) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  std::mt19937 random(seed_ ^ 0x5bd1e995u);
  std::string framesText;
  std::vector<std::pair<CanDBMessage*, std::vector<uint8_t>>> payloads;
  for (CanDBMessage* m : model_.db.getCanDBMessages()) {
    for (int k = 0; k < 4; ++k) {
      std::vector<uint8_t> payload(m->getLength());
      for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
      char hex[3];
      std::string text;
      for (uint8_t b : payload) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
      }
      framesText += std::to_string(m->getId()) + " " + text + "\n";
      payloads.emplace_back(m, payload);
    }
  }
  testsupport::writeFile(dir_.path() / "frames.txt", framesText);
  std::string output;
  ASSERT_EQ(0, testsupport::runPython(dir_, "'" + script_ + "' '" + dir_.file("model.dbc") + "' '" +
                                                dir_.file("frames.txt") + "'",
                                      &output))
      << output.substr(0, 2000);

  // What canmatrix gives, by payload line and signal.
  std::map<std::pair<size_t, std::string>, std::pair<double, double>> peer;
  for (const auto& row : peerLines(output, 'V')) {
    ASSERT_EQ(4u, row.size());
    peer[{std::stoul(row[0]), row[1]}] = {peerNumber(row[2]), peerNumber(row[3])};
  }
  ASSERT_FALSE(peer.empty()) << output.substr(0, 2000);
  size_t compared = 0;
  for (size_t line = 1; line <= payloads.size(); ++line) {
    const auto& [message, payload] = payloads[line - 1];
    uint64_t switchValue = 0;
    const DBSignal* mux = message->getMultiplexerSignal();
    if (mux != nullptr) {
      ASSERT_TRUE(mux->getMultiplexerValue(switchValue, payload.data(), payload.size()));
    }
    for (const auto& s : message->getSignals()) {
      const bool present = s->getMultiplexType() != DBSignal::kMultiplexed || s->getMultiplexValue() == switchValue;
      const auto found = peer.find({line, s->getName()});
      ASSERT_EQ(present, found != peer.end()) << s->getName() << " in payload line " << line;
      if (!present) continue;
      uint64_t raw = 0;
      ASSERT_TRUE(s->getRawValue(payload.data(), payload.size(), raw));
      const std::optional<double> number = s->rawToNumber(raw);
      const std::optional<double> value = s->decode(payload.data(), payload.size());
      ASSERT_TRUE(number && value) << s->getName();
      EXPECT_TRUE(near(*number, found->second.first, 1e-12))
          << s->getName() << " line " << line << " raw ours " << *number << " canmatrix " << found->second.first;
      EXPECT_TRUE(near(*value, found->second.second, 1e-12))
          << s->getName() << " line " << line << " ours " << *value << " canmatrix " << found->second.second;
      ++compared;
    }
  }
  EXPECT_EQ(peer.size(), compared);
}

}  // namespace dbctext_model_test
