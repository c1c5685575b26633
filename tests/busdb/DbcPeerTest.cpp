// DBC files that canmatrix writes from a model built here are read by our reader with the same
// content as canmatrix reads back from the same file, and the values our signals decode from
// random frames equal canmatrix's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DbcTestSupport.h"
#include "busdb/CanDataBase.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

struct PeerSignal {
  const char* name;
  int start;  // as in the DBC file
  int size;
  bool little;
  bool isSigned;
  bool isFloat;
  const char* factor;
  const char* offset;
  const char* minimum;
  const char* maximum;
  const char* unit;
  const char* mux;        // "-", "M" or "m<value>"
  const char* receivers;  // "A,B" or ""
  const char* comment;
  std::vector<std::pair<int, const char*>> values;
};

struct PeerFrame {
  const char* name;
  uint32_t id;
  bool extended;
  int size;
  const char* transmitter;
  const char* comment;
  std::vector<PeerSignal> signals;
};

// Little- and big-endian, signed, unsigned, float and double signals, a multiplexed frame, an
// extended identifier and every CAN FD length, each with signals up to its last byte.
std::vector<PeerFrame> peerModel() {
  std::vector<PeerFrame> frames = {
      {"Engine", 0x123, false, 8, "ECU1", "engine data\\nsecond line",
       {{"Rpm", 0, 16, true, false, false, "0.25", "0", "0", "16000", "rpm", "-", "A,B", "engine speed",
         {{0, "stopped"}, {1, "idle"}, {4000, "very high"}}},
        {"Temp", 23, 10, false, true, false, "0.1", "-40", "-40", "100", "degC", "-", "", "", {}},
        {"Flags", 40, 3, true, false, false, "1", "0", "0", "7", "", "-", "B", "", {}},
        {"Gear", 63, 4, false, false, false, "1", "0", "0", "15", "", "-", "", "", {}},
        {"Torque", 44, 12, true, true, false, "0.5", "-1000", "-2000", "2000", "Nm", "-", "", "", {}}}},
      {"Mux", 0x200, false, 8, "", "",
       {{"Sel", 0, 8, true, false, false, "1", "0", "0", "255", "", "M", "", "", {}},
        {"A", 8, 16, true, true, false, "1", "0", "0", "0", "", "m0", "", "", {}},
        {"B", 15, 12, false, false, false, "0.5", "0", "0", "0", "", "m1", "", "", {}},
        {"C", 32, 32, true, true, true, "1", "0", "0", "0", "", "m1", "", "", {}},
        {"E", 39, 24, false, true, false, "0.001", "5", "0", "0", "", "m2", "", "", {}}}},
      {"Ext", 0x18FEF100, true, 8, "GW", "",
       {{"D", 0, 64, true, true, true, "1", "0", "0", "0", "", "-", "", "", {}}}},
      {"Speed", 0x18FEF101, true, 8, "GW", "",
       {{"V", 7, 16, false, false, false, "0.00390625", "0", "0", "250.996", "km/h", "-", "", "", {}},
        {"Whole", 16, 48, true, false, false, "1", "0", "0", "0", "", "-", "", "", {}}}},
  };
  static const int kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
  static const char* const kFdNames[] = {"Fd12", "Fd16", "Fd20", "Fd24", "Fd32", "Fd48", "Fd64"};
  for (int i = 0; i < 7; ++i) {
    const int n = kFdSizes[i];
    PeerFrame frame{kFdNames[i], 0x300u + uint32_t(i), false, n, "", "", {}};
    // The last 13 bits little-endian and 20 bits big-endian from the top of byte n - 5.
    frame.signals.push_back({"Low", n * 8 - 13, 13, true, true, false, "2", "1", "0", "0", "", "-", "", "", {}});
    frame.signals.push_back({"High", (n - 5) * 8 + 7, 20, false, false, false, "1", "0", "0", "0", "", "-", "", "", {}});
    if (n == 64) frame.signals.push_back({"All", 0, 64, true, false, false, "1", "0", "0", "0", "", "-", "", "", {}});
    frames.push_back(frame);
  }
  return frames;
}

std::string modelText(const std::vector<PeerFrame>& frames) {
  std::ostringstream out;
  for (const PeerFrame& f : frames) {
    out << "frame\t" << f.name << '\t' << f.id << '\t' << (f.extended ? 1 : 0) << '\t' << f.size << '\t'
        << f.transmitter << '\t' << f.comment << '\n';
    for (const PeerSignal& s : f.signals) {
      out << "signal\t" << s.name << '\t' << s.start << '\t' << s.size << '\t' << s.little << '\t' << s.isSigned << '\t'
          << s.isFloat << '\t' << s.factor << '\t' << s.offset << '\t' << s.minimum << '\t' << s.maximum << '\t'
          << s.unit << '\t' << s.mux << '\t' << s.receivers << '\t' << s.comment << '\n';
      for (const auto& [value, text] : s.values) out << "value\t" << value << '\t' << text << '\n';
    }
  }
  return out.str();
}

std::string peer(const testsupport::TempDir& dir, const std::string& args) {
  std::string output;
  const int status = testsupport::runPython(
      dir, "'" + std::string(KRNX_DBCPEER_SCRIPT) + "' " + args, &output);
  EXPECT_EQ(status, 0) << output;
  return output;
}

struct Value {
  std::string raw;
  double phys;
};

std::string numberText(double value) { return std::isnan(value) ? "nan" : dbctest::number(value); }

// "<index> <signal> raw=<n> phys=<n>" lines by index and signal.
std::map<std::pair<int, std::string>, Value> parseValues(const std::string& text) {
  std::map<std::pair<int, std::string>, Value> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int index = 0;
    std::string name, raw, phys;
    fields >> index >> name >> raw >> phys;
    const std::string physText = phys.substr(5);
    values[{index, name}] = Value{raw.substr(4), physText == "nan" ? NAN : std::stod(physText)};
  }
  return values;
}

class DbcPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = peerModel();
    testsupport::writeFile(dir_.file("model.txt"), modelText(model_));
    peer(dir_, "write '" + dir_.file("model.txt") + "' '" + dbc() + "'");
  }
  std::string dbc() const { return dir_.file("peer.dbc"); }

  testsupport::TempDir dir_;
  std::vector<PeerFrame> model_;
};

TEST_F(DbcPeerTest, ReadsWhatCanmatrixWritesAsCanmatrixReadsIt) {
  testsupport::LogCapture log;
  CanDataBase db;
  ASSERT_TRUE(db.loadFile(dbc()));
  EXPECT_EQ(log.count("Parser::Logger::logProblem"), 0u) << testsupport::readFile(dbc());

  peer(dir_, "dump '" + dbc() + "' '" + dir_.file("dump.txt") + "'");
  const std::string theirs = testsupport::readFile(dir_.file("dump.txt"));
  EXPECT_EQ(dbctest::describe(db.getCanDBMessages()), theirs);

  // Not a comparison of two empty readings: every frame and signal of the model arrived.
  size_t signals = 0, modelSignals = 0;
  for (const CanDBMessage* m : db.getCanDBMessages()) signals += m->getSignals().size();
  for (const PeerFrame& f : model_) modelSignals += f.signals.size();
  EXPECT_EQ(db.getCanDBMessages().size(), model_.size());
  EXPECT_EQ(signals, modelSignals);
  EXPECT_NE(theirs.find("comment=engine data\\nsecond line"), std::string::npos);
}

// canmatrix reads no statement of a file with CR line ends; the same file with LF ends is the
// reference for every form: each reads as canmatrix reads the LF file.
TEST_F(DbcPeerTest, EveryFormOfLineEndReadsAsCanmatrixReadsTheLfFile) {
  std::string lf;
  for (const char c : testsupport::readFile(dbc()))
    if (c != '\r') lf += c;
  ASSERT_NE(lf.find('\n'), std::string::npos);
  testsupport::writeFile(dir_.file("lf.dbc"), lf);
  peer(dir_, "dump '" + dir_.file("lf.dbc") + "' '" + dir_.file("dump.txt") + "'");
  const std::string theirs = testsupport::readFile(dir_.file("dump.txt"));
  ASSERT_NE(theirs.find("comment=engine data\\nsecond line"), std::string::npos);

  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(dbctest::visible(end));
    std::string text;
    for (const char c : lf) text += c == '\n' ? std::string(end) : std::string(1, c);
    testsupport::writeFile(dir_.file("ends.dbc"), text);
    testsupport::LogCapture log;
    CanDataBase db;
    ASSERT_TRUE(db.loadFile(dir_.file("ends.dbc")));
    EXPECT_EQ(log.count("Parser::Logger::logProblem"), 0u);
    EXPECT_EQ(dbctest::describe(db.getCanDBMessages()), theirs);
  }
}

// canmatrix's own J1939 database (shipped with it): twice-used signal names, signals beyond
// their message's 8 bytes, limits beyond a double and signals of 65 to 255 bits all read as
// canmatrix reads them. Left out, each with an error naming its line: the signals longer than
// the model's one-byte bit length holds, which canmatrix keeps. Attributes are not read, so
// canmatrix reads the file without its long-name attribute lines (it would rename the signals).
TEST(DbcPeerJ1939Test, ReadsCanmatrixsJ1939DatabaseAsCanmatrixDoes) {
  const std::string text = testsupport::readFile("/usr/lib/python3/dist-packages/canmatrix/j1939.dbc");
  testsupport::TempDir dir;
  std::string withoutLongNames;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("BA_ \"SystemSignalLongSymbol\"", 0) != 0) withoutLongNames += line + "\n";
  ASSERT_LT(withoutLongNames.size(), text.size());
  testsupport::writeFile(dir.file("j1939.dbc"), withoutLongNames);
  peer(dir, "dump '" + dir.file("j1939.dbc") + "' '" + dir.file("dump.txt") + "'");
  std::istringstream theirLines(testsupport::readFile(dir.file("dump.txt")));
  const dbctest::Read read = dbctest::readDbc(text);

  // Their reading without the signals we leave out; a limit no double holds is the largest one.
  std::string theirs;
  size_t leftOut = 0;
  for (std::string line; std::getline(theirLines, line);) {
    const size_t size = line.find(" size=");
    if (line.rfind("signal ", 0) == 0 && size != std::string::npos && std::stoul(line.substr(size + 6)) > 255) {
      ++leftOut;
      continue;
    }
    for (const char* limit : {"min=", "max="}) {
      for (const char* sign : {"", "-"}) {
        const std::string infinite = std::string(limit) + sign + "inf ";
        const size_t at = line.find(infinite);
        if (at != std::string::npos)
          line.replace(at, infinite.size(), std::string(limit) + sign + dbctest::number(DBL_MAX) + " ");
      }
    }
    theirs += line + "\n";
  }
  EXPECT_EQ(dbctest::describe(read.messages), theirs);

  size_t refused = 0;
  for (const DbcProblem& problem : read.report.problems)
    if (problem.level == DbcProblem::Error) {
      EXPECT_NE(problem.text.find("is not between 1 and 255"), std::string::npos) << problem.text;
      ++refused;
    }
  EXPECT_EQ(refused, leftOut);
  EXPECT_EQ(read.messages.size(), 357u);
  EXPECT_GT(leftOut, 0u);
}

TEST_F(DbcPeerTest, DecodesFramesAsCanmatrixDoes) {
  CanDataBase db;
  ASSERT_TRUE(db.loadFile(dbc()));
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  std::string frames, ours;
  int index = 0;
  for (const PeerFrame& f : model_) {
    const uint64_t key = f.extended ? (uint64_t{f.id} | 0x80000000u) : f.id;
    CanDBMessage* message = db.getCanMessage(key);
    ASSERT_NE(message, nullptr) << f.name;
    for (int n = 0; n < 40; ++n, ++index) {
      std::vector<uint8_t> payload(size_t(f.size));
      for (uint8_t& b : payload) b = uint8_t(random());
      if (message->getMultiplexerSignal()) payload[0] = uint8_t(n % 3);
      char hex[3];
      frames += std::to_string(index) + " " + std::to_string(f.id) + " " + (f.extended ? "1" : "0") + " ";
      for (uint8_t b : payload) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        frames += hex;
      }
      frames += '\n';

      uint64_t selected = 0;
      const DBSignal* selector = message->getMultiplexerSignal();
      if (selector) {
        ASSERT_TRUE(selector->getMultiplexerValue(selected, payload.data(), payload.size()));
      }
      for (const auto& s : message->getSignals()) {
        if (s->getMultiplexType() == DBSignal::kMultiplexed && s->getMultiplexValue() != selected) continue;
        uint64_t raw = 0;
        ASSERT_TRUE(s->getRawValue(payload.data(), payload.size(), raw)) << s->getName();
        const std::optional<double> number = s->rawToNumber(raw);
        const std::optional<double> phys = s->decode(payload.data(), payload.size());
        ASSERT_TRUE(number && phys) << s->getName();
        ours += std::to_string(index) + " " + s->getName() + " raw=" + numberText(*number) +
                " phys=" + numberText(*phys) + "\n";
      }
    }
  }
  testsupport::writeFile(dir_.file("frames.txt"), frames);
  peer(dir_, "decode '" + dbc() + "' '" + dir_.file("frames.txt") + "' '" + dir_.file("decoded.txt") + "'");
  const auto theirs = parseValues(testsupport::readFile(dir_.file("decoded.txt")));
  const auto mine = parseValues(ours);
  ASSERT_EQ(mine.size(), theirs.size());
  EXPECT_GT(mine.size(), 1000u);
  for (const auto& [key, value] : mine) {
    SCOPED_TRACE("frame " + std::to_string(key.first) + " signal " + key.second);
    const auto found = theirs.find(key);
    ASSERT_NE(found, theirs.end());
    EXPECT_EQ(value.raw, found->second.raw);
    // canmatrix scales in decimal arithmetic, we in doubles: the last bits may differ.
    if (std::isnan(value.phys) || std::isinf(value.phys)) {
      EXPECT_EQ(numberText(value.phys), numberText(found->second.phys));
    } else {
      EXPECT_NEAR(value.phys, found->second.phys, 1e-12 * std::max(1.0, std::fabs(value.phys)));
    }
  }
}

}  // namespace
