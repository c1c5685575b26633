// Both MDF 3.3 writers end to end: a CAN recording on two channels (classic frames with standard
// and extended identifiers, CAN FD frames of up to 64 bytes, messages the database lacks,
// markers, and a pause of thirteen hours) is written by the independent trace file writer,
// downloaded from the simulated logger into an offline data set, merged by the sequencer and
// converted by the writer manager into "MDF" and "MDF_CAN_SIG", with a DBC file the test writes
// assigned to both channels. The pause is longer than the 32-bit time channel reaches, so each
// writer asks for a new file there and the conversion goes on in a second one. The same
// messages then go through wrappers around writers with small file limits, which end many files.
// The independent reader (tests/support/mdf3read.py) reads every file: together, the files of a
// format hold every frame, and every signal of every frame the database defines, with its
// value and its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Mdf33TestSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/DatabaseAssignment.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/MDFCANSignalFile.h"
#include "mdf/mdf33/MDFFile.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace Mdf33ConversionTest {

namespace fs = std::filesystem;
using mdf33test::Bytes;

constexpr uint32_t kSeed = 20260311;
// Times are whole multiples of the files' 10 µs tick, so that a time read back is exact.
constexpr uint64_t T0 = seqtest::kBaseTime / 10 * 10;
constexpr uint64_t kPause = 13ULL * 3600 * 1000000;  // beyond 2^32 ticks of 10 µs

// ---- the database

struct SignalDef {
  const char* name;
  int start;  // DBC start bit: the lowest bit (Intel), the highest (Motorola)
  int length;
  bool intel;
  bool isSigned;
  double factor;
  double offset;
  int mux;  // kPlain, kSwitch, or the multiplexer value it belongs to
};
constexpr int kPlain = -1;
constexpr int kSwitch = -2;

struct MessageDef {
  const char* name;
  uint32_t id;
  bool extended;
  bool fd;
  size_t size;
  std::vector<SignalDef> signals;
};

const std::vector<MessageDef>& messages() {
  static const std::vector<MessageDef> defs = {
      {"Engine", 0x100, false, false, 8,
       {{"Speed", 0, 16, true, false, 0.5, 0, kPlain},
        {"Temp", 23, 8, false, true, 1, -40, kPlain},
        {"Gear", 24, 4, true, false, 1, 0, kPlain},
        {"Torque", 39, 16, false, true, 0.25, 0, kPlain}}},
      {"Steer", 0x321, false, false, 8,
       {{"Angle", 7, 14, false, true, 0.1, 0, kPlain},
        {"Rate", 9, 10, false, false, 1, 0, kPlain},
        {"Mode", 29, 3, false, false, 1, 0, kPlain},
        {"Level", 26, 12, false, true, 0.5, 0, kPlain},
        {"Odd", 41, 6, true, false, 1, 0, kPlain}}},
      {"Mux", 0x200, false, false, 8,
       {{"Sel", 0, 8, true, false, 1, 0, kSwitch},
        {"A", 8, 16, true, false, 1, 0, 0},
        {"B", 8, 16, true, true, 0.1, 0, 5},
        {"Plain", 56, 8, true, false, 1, 0, kPlain}}},
      {"Body", 0x12345, true, false, 4,
       {{"Counter", 7, 16, false, false, 1, 0, kPlain}, {"Flag", 16, 1, true, false, 1, 0, kPlain}}},
      {"Wide", 0x4B0, false, true, 64,
       {{"W1", 0, 32, true, false, 1, 0, kPlain},
        {"WM", 463, 20, false, true, 0.01, 5, kPlain},
        {"W2", 500, 12, true, false, 2, 0, kPlain}}},
  };
  return defs;
}

std::string dbcText() {
  std::string text = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1 ECU2\n\n";
  char line[160];
  for (const MessageDef& m : messages()) {
    std::snprintf(line, sizeof line, "BO_ %u %s: %zu ECU1\n", m.id | (m.extended ? 0x80000000u : 0u), m.name, m.size);
    text += line;
    for (const SignalDef& s : m.signals) {
      const std::string mux = s.mux == kSwitch ? " M" : s.mux >= 0 ? " m" + std::to_string(s.mux) : "";
      std::snprintf(line, sizeof line, " SG_ %s%s : %d|%d@%c%c (%g,%g) [0|0] \"\" ECU2\n", s.name, mux.c_str(), s.start,
                    s.length, s.intel ? '1' : '0', s.isSigned ? '-' : '+', s.factor, s.offset);
      text += line;
    }
    text += "\n";
  }
  return text;
}

// The raw value of a signal, bit by bit as the DBC layout numbers them: Intel from the start bit
// upwards; Motorola from the start bit downwards within a byte, then on at the top bit of the
// next byte.
int64_t rawValue(const Bytes& data, const SignalDef& s) {
  const auto bit = [&](int position) { return (data[position / 8] >> (position % 8)) & 1; };
  uint64_t value = 0;
  if (s.intel) {
    for (int i = 0; i < s.length; ++i) value |= static_cast<uint64_t>(bit(s.start + i)) << i;
  } else {
    int position = s.start;
    for (int i = 0; i < s.length; ++i) {
      value = (value << 1) | static_cast<uint64_t>(bit(position));
      position = position % 8 == 0 ? position + 15 : position - 1;
    }
  }
  if (s.isSigned && (value >> (s.length - 1)) & 1) return static_cast<int64_t>(value) - (int64_t{1} << s.length);
  return static_cast<int64_t>(value);
}

// A number as the reader prints it.
std::string printed(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

// ---- the recording

struct Item {
  uint64_t time = 0;
  bool marker = false;
  uint8_t channel = 0;
  uint32_t id = 0;  // CAN identifier or marker number
  bool extended = false;
  bool fd = false;
  Bytes data;
  const MessageDef* message = nullptr;  // its database message, if any
};

std::vector<Item> recording(uint32_t seed) {
  static const size_t kFdSizes[] = {12, 16, 24, 32, 48, 64};
  static const uint8_t kSelectors[] = {0, 5, 3};
  std::mt19937_64 rng(seed);
  std::vector<Item> items;
  uint64_t t = T0 + 1000;
  uint16_t markers = 0;
  for (int i = 0; i < 1200; ++i) {
    t += i == 600 ? kPause : 10 * (1 + rng() % 2000);
    Item& item = items.emplace_back();
    item.time = t;
    if (i == 200 || i == 900) {
      item.marker = true;
      item.id = ++markers;
      continue;
    }
    item.channel = static_cast<uint8_t>(rng() % 2);
    if (rng() % 6 == 0) {
      // Not in the database: unknown identifiers, and a known number as an extended one.
      switch (rng() % 3) {
        case 0: item.id = 0x7E5; break;
        case 1: item.id = 0x100, item.extended = true; break;
        default: item.id = 0x345; break;
      }
      item.fd = rng() % 3 == 0;
      const size_t size = item.fd ? kFdSizes[rng() % 6] : rng() % 9;
      for (size_t b = 0; b < size; ++b) item.data.push_back(static_cast<uint8_t>(rng()));
      continue;
    }
    const MessageDef& m = messages()[rng() % messages().size()];
    item.message = &m;
    item.id = m.id;
    item.extended = m.extended;
    item.fd = m.fd;
    for (size_t b = 0; b < m.size; ++b) item.data.push_back(static_cast<uint8_t>(rng()));
    if (&m == &messages()[2]) item.data[0] = kSelectors[rng() % 3];
  }
  return items;
}

std::string hexOf(const Bytes& data) {
  std::string out;
  char byte[3];
  for (const uint8_t b : data) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    out += byte;
  }
  return out;
}

std::string recordOf(const Item& item) {
  if (item.marker) return seqtest::markerRecord(item.time, static_cast<int>(item.id));
  std::string record = seqtest::canRecord(item.time, item.channel, item.id, hexOf(item.data), item.fd);
  record.insert(record.size() - 1, std::string(", \"extended\": ") + (item.extended ? "true" : "false"));
  return record;
}

// ---- what the files must hold, as lines that do not depend on how the frames are split up

// A logging record: its time, channel (from 1), identifier, length and its 64 data bytes.
std::string logLine(uint64_t time, int can, int64_t id, int dlc, const Bytes& msg) {
  return "t=" + std::to_string(time) + " can=" + std::to_string(can) + " id=" + std::to_string(id) +
         " dlc=" + std::to_string(dlc) + " msg=" + hexOf(msg);
}

std::vector<std::string> expectedLogLines(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) {
    if (item.marker) continue;
    Bytes msg = item.data;
    msg.resize(64, 0);
    out.push_back(logLine(item.time, item.channel + 1, item.id, static_cast<int>(item.data.size()), msg));
  }
  return out;
}

// A signal record: the CAN source of the data group, the time, and each signal of the group
// with its physical value, by name.
std::vector<std::string> expectedSignalLines(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) {
    if (item.message == nullptr) continue;
    const MessageDef& m = *item.message;
    const int selector = m.signals.front().mux == kSwitch ? item.data[0] : 0;
    std::map<std::string, std::string> values;
    for (const SignalDef& s : m.signals)
      // The switch and the plain signals are in every frame, so in every group of the message.
      if (s.mux == kSwitch || s.mux == kPlain || s.mux == selector)
        values[s.name] = printed(s.offset + s.factor * static_cast<double>(rawValue(item.data, s)));
    std::string line = "can(" + std::to_string(m.id | (m.extended ? 0x80000000u : 0u)) + "," +
                       std::to_string(item.channel + 1) + "," + m.name + ",ECU1) t=" + std::to_string(item.time);
    for (const auto& [name, value] : values) line += " " + name + "=" + value;
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- what the reader found

struct ReadGroup {
  std::string source;  // the CAN extension of its signal channels
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> values;  // per channel
};

struct ReadFile {
  std::string path;
  uint64_t firstTime = 0;  // µs, from the header's time stamp
  int dataGroups = 0;
  std::vector<ReadGroup> groups;
};

std::string field(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

ReadFile readFile(const testsupport::TempDir& dir, const std::string& path) {
  ReadFile file;
  file.path = path;
  const std::vector<std::string> lines = mdf33test::readMdf(dir, path);
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string tag, index;
    in >> tag >> index;
    if (tag == "error") {
      ADD_FAILURE() << path << ": " << line;
    } else if (tag == "header") {
      file.firstTime = std::stoull(field(line, "ts")) / 1000;
      file.dataGroups = std::stoi(field(line, "dgs"));
    } else if (tag == "dg") {
      file.groups.emplace_back();
    } else if (tag == "cn" && !file.groups.empty()) {
      ReadGroup& group = file.groups.back();
      group.names.push_back(field(line, "name"));
      group.values.emplace_back();
      if (field(line, "ce") != "none") group.source = field(line, "ce");
    } else if (tag == "values" && !file.groups.empty()) {
      const size_t channel = std::stoul(index.substr(index.rfind('.') + 1));
      std::vector<std::string>& values = file.groups[std::stoul(index)].values.at(channel);
      for (std::string v; in >> v;) values.push_back(v);
    }
  }
  return file;
}

// The absolute time of a time channel value (seconds since the file's first frame).
uint64_t timeOf(const ReadFile& file, const std::string& seconds) {
  return file.firstTime + static_cast<uint64_t>(std::llround(std::stod(seconds) * 1e5)) * 10;
}

size_t channelNamed(const ReadGroup& group, const std::string& name) {
  const auto at = std::find(group.names.begin(), group.names.end(), name);
  EXPECT_NE(at, group.names.end()) << name;
  return static_cast<size_t>(at - group.names.begin());
}

std::vector<std::string> logLinesOf(const ReadFile& file) {
  std::vector<std::string> out;
  if (file.groups.size() != 1) {
    ADD_FAILURE() << file.path << ": " << file.groups.size() << " data groups";
    return out;
  }
  const ReadGroup& g = file.groups[0];
  const size_t time = channelNamed(g, "msgTime"), can = channelNamed(g, "can"), id = channelNamed(g, "id"),
               dlc = channelNamed(g, "dlc"), msg0 = channelNamed(g, "msg[0]");
  for (size_t r = 0; r < g.values[time].size(); ++r) {
    Bytes msg;
    for (size_t b = 0; b < 64; ++b) msg.push_back(static_cast<uint8_t>(std::stoi(g.values[msg0 + b].at(r))));
    out.push_back(logLine(timeOf(file, g.values[time][r]), std::stoi(g.values[can].at(r)),
                          std::stoll(g.values[id].at(r)), std::stoi(g.values[dlc].at(r)), msg));
  }
  return out;
}

std::vector<std::string> signalLinesOf(const ReadFile& file) {
  std::vector<std::string> out;
  for (const ReadGroup& g : file.groups) {
    const size_t time = channelNamed(g, "time");
    for (size_t r = 0; r < g.values[time].size(); ++r) {
      std::map<std::string, std::string> values;
      for (size_t c = 0; c < g.names.size(); ++c)
        if (c != time) values[g.names[c]] = g.values[c].at(r);
      std::string line = g.source + " t=" + std::to_string(timeOf(file, g.values[time][r]));
      for (const auto& [name, value] : values) line += " " + name + "=" + value;
      out.push_back(line);
    }
  }
  return out;
}

// The files of a format in a folder, in the order of their first frames.
std::vector<ReadFile> filesOf(const testsupport::TempDir& dir, const std::string& folder, const std::string& extension) {
  std::vector<ReadFile> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().rfind("tmp_", 0), std::string::npos) << entry.path();
    if (entry.path().extension() == extension) files.push_back(readFile(dir, entry.path().string()));
  }
  std::sort(files.begin(), files.end(),
            [](const ReadFile& a, const ReadFile& b) { return a.firstTime < b.firstTime; });
  return files;
}

void expectSameLines(const std::vector<std::string>& read, const std::vector<std::string>& expected) {
  size_t i = 0;
  while (i < read.size() && i < expected.size() && read[i] == expected[i]) ++i;
  EXPECT_TRUE(i == read.size() && i == expected.size())
      << "first difference at record " << i << " of " << read.size() << " read, " << expected.size()
      << " expected:\n  read:     " << (i < read.size() ? read[i] : "<none>")
      << "\n  expected: " << (i < expected.size() ? expected[i] : "<none>");
}

// ---- the conversion

using Mdf33Conversion = offlineset::ConversionOfSet;

TEST_F(Mdf33Conversion, ADownloadedSetConvertsIntoFilesThatTheIndependentReaderReads) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const std::vector<Item> items = recording(kSeed);
  // The recording in two trace blocks (before and after the pause) of one module on the
  // simulated logger.
  size_t half = 1;
  while (items[half].time - items[half - 1].time < kPause) ++half;
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload(offlineset::twoBlocks(items, half, recordOf), "can", &blocks));

  const std::string dbc = dir_.file("vehicle.dbc");
  testsupport::writeFile(dbc, dbcText());
  DatabaseAssignmentList databases;
  for (uint8_t index : {0, 1})
    databases.push_back({Channel(chTypeToChannelType(CH_CAN), index, chTypeToSubKind(CH_CAN), ""), dbc});

  testsupport::LoggerImage image;
  image.version_ = "4.2.0";
  for (uint8_t index : {0, 1}) image.addChannel(CH_CAN, index, index == 0 ? "Powertrain" : "Chassis");
  ConversionSet set;
  for (uint8_t index : {0, 1}) {
    set.addChannel(CH_CAN, index, "MDF", 1, 1, 0, false, 0);
    set.addChannel(CH_CAN, index, "MDF_CAN_SIG", 2, 1, 0, false, 0);
  }
  ASSERT_TRUE(set.validate(image));
  set.addTimeSpan(items.front().time, items.back().time, 0);
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  const std::string target = dir_.file("Converted");
  offlineset::Conversion conversion;
  conversion.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, &databases);
  ASSERT_NO_FATAL_FAILURE(conversion.createFiles(set, target));
  ASSERT_EQ(conversion.files().size(), 2u);
  const offlineset::WriterReports& reports = conversion.reports;

  // The conversion's loop; the messages are kept for the second conversion below.
  std::vector<std::unique_ptr<MessageBase>> messagesSeen;
  replay(blocks, [&](std::unique_ptr<MessageBase> message) {
    if (message->getMessageId() == MSGID_ENDOFFILE) return;
    conversion.write(*message);
    messagesSeen.push_back(std::move(message));
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(messagesSeen.size(), items.size());
  std::vector<std::string> finalNames;
  ASSERT_NO_FATAL_FAILURE(conversion.finish(&finalNames));

  const std::vector<std::string> expectedLog = expectedLogLines(items);
  const std::vector<std::string> expectedSignals = expectedSignalLines(items);
  size_t unknown = 0;
  for (const Item& item : items) unknown += !item.marker && item.message == nullptr;
  ASSERT_GT(unknown, 0u);

  // Each writer ended its file at the pause and went on in a second one.
  EXPECT_EQ(reports.newFiles, 2);
  EXPECT_EQ(reports.markers, (std::vector<uint16_t>{1, 1, 2, 2}));
  EXPECT_EQ(reports.invalid, std::vector<std::string>(unknown, "MDF_CAN_SIG id 11"));
  {
    SCOPED_TRACE("MDF");
    const std::vector<ReadFile> files = filesOf(dir_, target, ".log");
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> read;
    for (const ReadFile& file : files)
      for (const std::string& line : logLinesOf(file)) read.push_back(line);
    expectSameLines(read, expectedLog);
  }
  {
    SCOPED_TRACE("MDF_CAN_SIG");
    const std::vector<ReadFile> files = filesOf(dir_, target, ".mdf");
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> read;
    for (const ReadFile& file : files)
      for (const std::string& line : signalLinesOf(file)) read.push_back(line);
    std::sort(read.begin(), read.end());
    expectSameLines(read, expectedSignals);
  }

  // The same messages through wrappers around writers with small limits: a file ends whenever
  // the next frame would pass a limit, the conversion goes on in the next one, no frame is lost
  // and no file passes its limit.
  constexpr uint32_t kMostRecords = 150;
  constexpr uint32_t kMostDataGroups = 12;
  constexpr uint64_t kMostBytes = 40000;
  auto logWriter = std::make_unique<MDFFile>();
  logWriter->setMostRecords(kMostRecords);
  auto signalWriter = std::make_unique<MDFCANSignalFile>();
  for (uint8_t index : {0, 1}) ASSERT_TRUE(signalWriter->addDatabase(CH_CAN, index, dbc));
  signalWriter->setFileLimits(kMostBytes, kMostDataGroups);
  ConversionFileWrapper limited[2] = {{std::move(logWriter), MDFFile::formatDescription()},
                                      {std::move(signalWriter), MDFCANSignalFile::formatDescription()}};
  const std::string small = dir_.file("Small");
  fs::create_directories(small);
  offlineset::WriterReports smallReports;
  for (int w = 0; w < 2; ++w) {
    limited[w].setFolder(small);
    limited[w].setClientProperties(&settings);
    limited[w].setTimeZone("UTC0");
    limited[w].setTimeSpan(items.front().time, items.back().time);
    limited[w].setFileNumber(w + 1);
    limited[w].addListener(&smallReports);
    ASSERT_TRUE(limited[w].openTemporaryFile()) << limited[w].getLastError().second;
  }
  for (const std::unique_ptr<MessageBase>& message : messagesSeen)
    for (ConversionFileWrapper& wrapper : limited) wrapper.write(*message);
  for (ConversionFileWrapper& wrapper : limited) {
    std::string finalName;
    ASSERT_TRUE(wrapper.renameToFinalName(finalName)) << wrapper.getLastError().second;
  }
  EXPECT_EQ(smallReports.invalid.size(), unknown);
  {
    SCOPED_TRACE("MDF, small limits");
    const std::vector<ReadFile> files = filesOf(dir_, small, ".log");
    EXPECT_GT(files.size(), expectedLog.size() / kMostRecords);
    std::vector<std::string> read;
    for (const ReadFile& file : files) {
      const std::vector<std::string> lines = logLinesOf(file);
      EXPECT_LE(lines.size(), kMostRecords) << file.path;
      read.insert(read.end(), lines.begin(), lines.end());
    }
    expectSameLines(read, expectedLog);
  }
  {
    SCOPED_TRACE("MDF_CAN_SIG, small limits");
    const std::vector<ReadFile> files = filesOf(dir_, small, ".mdf");
    EXPECT_GT(files.size(), 4u);
    std::vector<std::string> read;
    for (const ReadFile& file : files) {
      EXPECT_LE(file.dataGroups, static_cast<int>(kMostDataGroups)) << file.path;
      EXPECT_LE(fs::file_size(file.path), kMostBytes) << file.path;
      const std::vector<std::string> lines = signalLinesOf(file);
      read.insert(read.end(), lines.begin(), lines.end());
    }
    std::sort(read.begin(), read.end());
    expectSameLines(read, expectedSignals);
  }
  EXPECT_EQ(smallReports.newFiles + 2, std::distance(fs::directory_iterator(small), fs::directory_iterator()));
}

}  // namespace Mdf33ConversionTest
