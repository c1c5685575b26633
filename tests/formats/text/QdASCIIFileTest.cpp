// The maker's ASCII writer: its file layout (header line, one renderer line per message, CR LF),
// markers before and after the first line, split files, six-digit time stamps, the zone,
// recorded line ends kept inside their line, and a mixed conversion read back by the
// independent reader (tests/support/qdascread.py).
#include "formats/text/QdASCIIFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/TempDir.h"

namespace QdASCIIFileTest {

namespace {

using msgtest::Bytes;
using msgtest::append16;
using msgtest::append32;
using msgtest::buildRecord;
using testsupport::TempDir;
using writertest::Events;
using writertest::kStamp;
using writertest::linesOf;
using writertest::readWithPython;

constexpr uint64_t kSecond = 1000000;
// Text of the header line after its time, with the line end. Tests that compare through linesOf
// cut the last two characters, as those lines come without CR LF.
const std::string kHeaderTail = "  SYSTEM MSG  | [VERSION] Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2\r\n";

std::unique_ptr<MessageBase> decode(uint16_t id, uint64_t timeStamp, const Bytes& payload) {
  registerAllMessageFactories();
  // The temporaries of both calls live to the end of the full expression, so the pointer stays
  // valid while createMessage runs.
  auto message = createMessage(buildRecord(id, timeStamp, payload).data(), buildRecord(id, timeStamp, payload).size());
  if (!message || message->getMessageId() != id) throw std::runtime_error("record not decoded");
  return message;
}

// The length byte is taken from the data, so the two agree as long as data stays below 256 bytes.
Bytes canPayload(uint8_t channel, uint32_t id, const Bytes& data) {
  Bytes payload{channel, 0 /* received */, 0, static_cast<uint8_t>(data.size())};
  append32(payload, id);
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

// Channels count from 0 in the record and from 1 in the file, so the default channel 1 appears as
// CAN #2.
std::unique_ptr<MessageBase> can(uint64_t timeStamp, uint32_t id, const Bytes& data, uint8_t channel = 1) {
  return decode(MSGID_CAN_EXT, timeStamp, canPayload(channel, id, data));
}

// The payload is the characters alone, with no length or end byte; line ends in content go into
// the record unchanged.
std::unique_ptr<MessageBase> text(uint16_t id, uint64_t timeStamp, const std::string& content) {
  return decode(id, timeStamp, Bytes(content.begin(), content.end()));
}

// The header takes the time of the first message written, not of the marker dropped before it.
// Times are cut, not rounded: .042199 shows as .0421, while the marker's own text keeps six
// digits. Both listeners hear of the one marker that was written.
TEST(QdASCIIFile, FileLayout) {
  TempDir dir;
  QdASCIIFile writer;
  Events first;
  Events second;
  writer.addListener(&first);
  writer.addListener(&second);
  ASSERT_TRUE(writer.open(dir.file("a.txt")));
  writer.write(MarkerMessage(3, kStamp - kSecond, kStamp - kSecond));  // before the header: left out
  writer.write(*can(kStamp, 0x123, {0x01, 0x02}));
  writer.write(MarkerMessage(7, kStamp + kSecond, kStamp + kSecond));
  writer.write(SystemMessage(SYSMSG_INFO, "hi", kStamp + 2 * kSecond));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 2 * kSecond);
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(testsupport::readFile(dir.file("a.txt")),
            "05.03.2021 14:07:09.0421" + kHeaderTail +
                "05.03.2021 14:07:09.0421  CAN #2      | Rx   123  2 01 02\r\n"
                "05.03.2021 14:07:10.0421  MARKER      | #7  05-03-2021 14:07:10.042199\r\n"
                "05.03.2021 14:07:11.0421  SYSTEM MSG  | [INFO] hi\r\n");
  EXPECT_EQ(first.seen, std::vector<std::string>{"marker 7"});
  EXPECT_EQ(second.seen, first.seen);
}

// A marker cannot start a file, so nothing comes of these two: no header, no time stamps, no
// reports.
TEST(QdASCIIFile, OnlyMarkersLeaveAnEmptyFile) {
  TempDir dir;
  QdASCIIFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("m.txt")));
  writer.write(MarkerMessage(1, kStamp));
  writer.write(MarkerMessage(2, kStamp + 1));
  EXPECT_FALSE(writer.hasData());  // the framework deletes such a file
  EXPECT_EQ(writer.getFirstTimeStamp(), 0u);
  EXPECT_EQ(writer.getLastTimeStamp(), 0u);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("m.txt")), "");
  EXPECT_TRUE(events.seen.empty());
}

TEST(QdASCIIFile, EveryFileOfASplitStartsWithItsOwnHeader) {
  TempDir dir;
  QdASCIIFile writer;
  ASSERT_TRUE(writer.open(dir.file("1.txt")));
  writer.write(*can(kStamp, 0x10, {}));
  writer.write(*can(kStamp + kSecond, 0x11, {}));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.txt")));
  writer.write(MarkerMessage(4, kStamp + 2 * kSecond));  // the new file has not started yet
  writer.write(*can(kStamp + 3 * kSecond, 0x12, {}));
  ASSERT_TRUE(writer.close());
  // The second file's first written message, not its dropped marker; the value is still there
  // after close.
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 3 * kSecond);
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("1.txt"))),
            (std::vector<std::string>{"05.03.2021 14:07:09.0421" + kHeaderTail.substr(0, kHeaderTail.size() - 2),
                                      "05.03.2021 14:07:09.0421  CAN #2      | Rx   010  0",
                                      "05.03.2021 14:07:10.0421  CAN #2      | Rx   011  0"}));
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("2.txt"))),
            (std::vector<std::string>{"05.03.2021 14:07:12.0421" + kHeaderTail.substr(0, kHeaderTail.size() - 2),
                                      "05.03.2021 14:07:12.0421  CAN #2      | Rx   012  0"}));
}

// kStamp is 14:07:09.042199 in UTC, so the zone case, one hour ahead in early March, shows
// 15:07:09 in the header, in the time column and inside the marker's text.
TEST(QdASCIIFile, DigitsAndZoneOfTheTimeColumn) {
  struct Case {
    const char* name;
    uint8_t digits;
    std::string zone;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"six digits for bus lines; header and marker keep four", 6, "",
       {"05.03.2021 14:07:09.0421  SYSTEM MSG  | [VERSION] Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2",
        "05.03.2021 14:07:09.042199  CAN #2      | Rx   123  0",
        "05.03.2021 14:07:09.0421  MARKER      | #9  05-03-2021 14:07:09.042199"}},
      {"local time of the zone in every line", 4, "CET-1CEST,M3.5.0,M10.5.0/3",
       {"05.03.2021 15:07:09.0421  SYSTEM MSG  | [VERSION] Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2",
        "05.03.2021 15:07:09.0421  CAN #2      | Rx   123  0",
        "05.03.2021 15:07:09.0421  MARKER      | #9  05-03-2021 15:07:09.042199"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    QdASCIIFile writer;
    ASSERT_TRUE(writer.setTimeStampDigits(c.digits));
    writer.setTimeZone(c.zone);
    ASSERT_TRUE(writer.open(dir.file("t.txt")));
    writer.write(*can(kStamp, 0x123, {}));
    writer.write(MarkerMessage(9, kStamp, kStamp));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(linesOf(testsupport::readFile(dir.file("t.txt"))), c.expected);
  }
  QdASCIIFile writer;
  // A refused number of digits is told by the return value, with no file open.
  EXPECT_FALSE(writer.setTimeStampDigits(7));
}

// Neither header nor line end is added, and the size counts the three bytes before close.
TEST(QdASCIIFile, WriteTextAppendsTheBytesAlone) {
  TempDir dir;
  QdASCIIFile writer;
  ASSERT_TRUE(writer.open(dir.file("w.txt")));
  writer.writeText("abc");
  EXPECT_EQ(writer.getFileSize(), 3u);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("w.txt")), "abc");
}

TEST(QdASCIIFile, RecordedLineEndsStayInsideTheirLine) {
  struct Case {
    const char* name;
    std::unique_ptr<MessageBase> message;
    std::string expected;
  };
  // A plain array, because each case owns a unique_ptr and a vector's initializer list would have
  // to copy it. CR and LF each become one dot, so CR LF gives two. The GPS sentence loses its
  // final CR LF first, which leaves one CR and so one dot.
  Case cases[] = {
      {"configuration text of several lines", text(MSGID_CONFIGURATIONDATA, kStamp, "[General]\r\nname=a\nx"),
       "05.03.2021 14:07:09.0421  SYS CONFIG  | [General]..name=a.x"},
      {"time-zone text with its line end", text(MSGID_TIMEZONE, kStamp, "CET-1\n"),
       "05.03.2021 14:07:09.0421  TIME ZONE   | CET-1."},
      {"GPS sentence with a CR left after its line end", text(MSGID_GPS, kStamp, "$GPVTG,1\r\r\n"),
       "05.03.2021 14:07:09.0421  GPS         | $GPVTG,1."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    QdASCIIFile writer;
    ASSERT_TRUE(writer.open(dir.file("r.txt")));
    writer.write(*c.message);
    ASSERT_TRUE(writer.close());
    const std::vector<std::string> lines = linesOf(testsupport::readFile(dir.file("r.txt")));
    // Header and message: a line end let through would make a third line. The assertion also
    // guards the index below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.expected);
  }
}

// ---- a mixed conversion, read back by the independent reader

struct Written {
  uint64_t timeStamp;
  // Empty for the markers that the file leaves out; the comparison skips those entries.
  std::string tag;
  bool configuredDigits;  // false: the line keeps four digits whatever the setting
  // How the fields begin; the reader's line is cut to this length before it is compared.
  std::string fieldsStart;
};

// A seeded drive: mostly CAN, some LIN, serial and GPS, system texts, configuration data with
// line ends, and markers (two before the first data, which the file leaves out).
std::vector<std::pair<std::unique_ptr<MessageBase>, Written>> driveOf(uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard and no distribution is used, so a seed
  // gives the same drive with any library.
  std::mt19937 random(seed);
  std::vector<std::pair<std::unique_ptr<MessageBase>, Written>> drive;
  const auto add = [&drive](std::unique_ptr<MessageBase> message, Written written) {
    drive.emplace_back(std::move(message), std::move(written));
  };
  uint64_t t = kStamp;
  add(std::make_unique<MarkerMessage>(1, t - 5), {});
  add(std::make_unique<MarkerMessage>(2, t - 4), {});
  uint16_t marker = 3;
  for (int i = 0; i < 3000; ++i) {
    // Time always moves on, by 1 to 3000 microseconds. Steps under 100 can leave two messages with
    // the same four-digit time.
    t += 1 + random() % 3000;
    // Out of 100: 60 CAN, 10 LIN, 10 serial, 8 GPS, 6 system, 3 configuration and 3 markers.
    const uint32_t pick = random() % 100;
    const uint8_t channel = static_cast<uint8_t>(random() % 4);
    const std::string number = std::to_string(channel + 1);
    if (pick < 60) {
      // Below 0x800 the identifier fits three hex digits in idText; 0x5 is expected as 005.
      const uint32_t id = random() % 0x800;
      Bytes data(random() % 9);
      for (auto& b : data) b = static_cast<uint8_t>(random());
      char idText[8];
      std::snprintf(idText, sizeof idText, "%03x", static_cast<unsigned>(id));
      add(can(t, id, data, channel), {t, "CAN #" + number, true, std::string("Rx   ") + idText});
    } else if (pick < 70) {
      Bytes payload{channel, 0};
      for (uint16_t v : {52, 1234, 700, 50, 2000}) append16(payload, v);
      payload.push_back(static_cast<uint8_t>(random() % 64));
      payload.push_back(2);
      payload.insert(payload.end(), {0xAA, 0x55});
      add(decode(MSGID_LIN, t, payload), {t, "LIN #" + number, true, "[status=0"});
    } else if (pick < 80) {
      const std::string data = "AT+" + std::to_string(random() % 1000) + "\r\n";
      Bytes payload{channel, 0, 0};
      // The record carries the text's length, which varies because the number in it has one to
      // three digits.
      append16(payload, static_cast<uint16_t>(data.size()));
      payload.insert(payload.end(), data.begin(), data.end());
      add(decode(MSGID_SERIAL, t, payload), {t, "SERIAL #" + number, true, "[None] \"AT+"});
    } else if (pick < 88) {
      add(text(MSGID_GPS, t, "$GPGGA,123520,4807.038,N\r\n"), {t, "GPS", true, "$GPGGA,123520"});
    } else if (pick < 94) {
      add(std::make_unique<SystemMessage>(SYSMSG_INFO, "step\r\n" + std::to_string(i), t),
          {t, "SYSTEM MSG", false, "[INFO] step.."});
    } else if (pick < 97) {
      add(text(MSGID_CONFIGURATIONDATA, t, "[Logger]\r\nname=drive\r\n"), {t, "SYS CONFIG", false, "[Logger]..name"});
    } else {
      // Both the message and its expected text use the number before it is raised, and it grows
      // only here, so markers run on from 3 without gaps.
      add(std::make_unique<MarkerMessage>(marker, t, t), {t, "MARKER", false, "#" + std::to_string(marker)});
      ++marker;
    }
  }
  return drive;
}

TEST(QdASCIIFile, EveryMessageComesBackThroughTheIndependentReader) {
  for (const uint8_t digits : {4, 6}) {
    // The seed goes into the trace, so a failing drive can be built again.
    const uint32_t seed = 20260601 + digits;
    SCOPED_TRACE("digits " + std::to_string(digits) + ", seed " + std::to_string(seed));
    TempDir dir;
    const auto drive = driveOf(seed);
    QdASCIIFile writer;
    writer.setTimeStampDigits(digits);
    Events events;
    writer.addListener(&events);
    ASSERT_TRUE(writer.open(dir.file("drive.txt")));
    for (const auto& entry : drive) writer.write(*entry.first);
    ASSERT_TRUE(writer.close()) << writer.getLastError();

    std::vector<std::string> expected;
    std::vector<std::string> expectedMarkers;
    for (const auto& [message, written] : drive) {
      if (written.tag.empty()) continue;  // a marker before the first line
      // The first entry that is written gives the header its time, cut to four digits by the
      // integer division: 1234567 becomes 1234500.
      if (expected.empty()) {
        expected.push_back("header " + std::to_string(written.timeStamp / 100 * 100) +
                           " Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2");
      }
      // Six digits need both the setting and a kind of line that follows it; system, configuration
      // and marker lines stay at four.
      const bool six = written.configuredDigits && digits == 6;
      const uint64_t shown = six ? written.timeStamp : written.timeStamp / 100 * 100;
      expected.push_back("line " + std::to_string(expected.size()) + " " + std::to_string(shown) + " " +
                         (six ? "6 " : "4 ") + written.tag + "\t" + written.fieldsStart);
      // Listeners get the bare number, so the leading # is dropped: #3 becomes marker 3.
      if (written.tag == "MARKER") expectedMarkers.push_back("marker " + written.fieldsStart.substr(1));
    }
    std::vector<std::string> read = readWithPython(dir, KRNX_QDASCREAD_SCRIPT, dir.file("drive.txt"));
    // The reader's fields are compared by their start: the rest is the renderer's business.
    for (size_t i = 0; i < read.size() && i < expected.size(); ++i) {
      const size_t tab = expected[i].find('\t');
      // Only a longer line is cut. A shorter one stays as read and fails the comparison, and a
      // missing or extra line fails it by the size of the vectors. The header has no tab and is
      // compared whole.
      if (tab != std::string::npos && read[i].size() > expected[i].size()) read[i].resize(expected[i].size());
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(events.seen, expectedMarkers);
  }
}

}  // namespace

}  // namespace QdASCIIFileTest
