// The VE-Rer log writer: the byte layout of a short file (header, time lines, stream switches,
// doubled 0xE6), the codes handed out to registered channels and their limits, markers,
// logger system texts, the file's year in its extension, split files, content that must never
// read as a stream switch or a time line, and a mixed drive read back by the independent
// reader (tests/support/gnlogread.py).
#include "formats/text/GNLogFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "common/LibraryVersion.h"
#include "device/base/Channel.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/TempDir.h"

namespace GNLogFileTest {

namespace {

using testsupport::TempDir;
using writertest::Events;
using writertest::hexOf;
using writertest::kStamp;
using writertest::readWithPython;

// Time stamps here count microseconds since the Unix epoch, so dividing by this gives the whole
// seconds that decide when a new time line is due.
constexpr uint64_t kSecond = 1000000;

// No line end follows the last bracket. The newline that opens the first time line ends this
// header line, so the two strings must stay adjacent in every expectation.
const std::string kHeader =
    "<FERROWYN Data Logger, Version >\n<Tavrelo, Version " + std::string(libraryVersion()) +
    ">\n<hostname, ferrowyn>\n<logfile created>";

// The switch to a stream (a code of 0 included).
std::string to(char code) { return std::string{'\xE6', code}; }
// The leading newline belongs to the time line. It sets the line apart from whatever comment text
// came before, and a recorded text must never produce this sequence itself.
std::string timeLine(const std::string& when) { return "\n~<<<time " + when + ">\n"; }
// How every file begins: the header and the time line of its first second.
std::string opening(const std::string& when) { return to('1') + kHeader + timeLine(when); }

std::unique_ptr<MessageBase> serial(uint64_t timeStamp, uint8_t channel, const std::string& data) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  return std::make_unique<SerialDataTraceMessage>(timeStamp, channel, 0, 0, bytes, bytes + data.size());
}

// Direction is chosen by message ID alone: any ID other than MSGID_ETHERNET_RX yields a sent
// frame. The writer gives the two directions of one channel different codes.
std::unique_ptr<MessageBase> frame(uint16_t id, uint64_t timeStamp, uint8_t channel, const std::string& data) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (id == MSGID_ETHERNET_RX)
    return std::make_unique<EthernetTraceMessage_RX>(timeStamp, channel, ETHPROTO_RAW, bytes, bytes + data.size());
  return std::make_unique<EthernetTraceMessage_TX>(timeStamp, channel, ETHPROTO_RAW, bytes, bytes + data.size());
}

// The index counts from 0 and the name from 1, so index 3 is named "RS232 #4". Messages refer to a
// channel by the index.
Channel serialChannel(uint8_t index) { return Channel(BUSID_SERIAL, index, 0, "RS232 #" + std::to_string(index + 1)); }
Channel ethernetChannel(uint8_t index) { return Channel(BUSID_ETHERNET, index, 0, "ETH #" + std::to_string(index + 1)); }

// A message of the system-message ID whose printed form is a time alone.
class BareTimeMessage : public MessageBase {
 public:
  explicit BareTimeMessage(uint64_t timeStamp) : MessageBase(MSGID_SYSTEMMESSAGE, timeStamp) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<BareTimeMessage>(*this); }
  bool equals(const MessageBase&) const override { return false; }
  // Nothing follows the time and its trailing space. LoggerTextsAsCommentEntries uses this to
  // reach the case where no text is left for an entry.
  std::ostream& print(std::ostream& os) const override { return os << "12:00:00.5 "; }
};

// The file name is the same on each call, so loops create a fresh TempDir per case. The year in
// this name is fixed too: the extension under test is read from the writer's format info, not from
// this path.
std::string written(GNLogFile& writer, const TempDir& dir, const std::vector<const MessageBase*>& messages) {
  return writertest::writtenFile(writer, dir.file("out_GNLog.21aa"), messages,
                                 [](GNLogFile& w, const MessageBase* message) { w.write(*message); });
}

TEST(GNLogFile, ShortFileLayout) {
  TempDir dir;
  GNLogFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.registerChannel(serialChannel(0)));
  ASSERT_TRUE(writer.registerChannel(ethernetChannel(1)));
  const auto first = serial(kStamp, 0, "AB");
  // The literal is split because a hex escape takes every hex digit that follows, and C is one.
  // The data is the byte 0xE6 and then the letter.
  const auto sameSecond = serial(kStamp + 100, 0, "\xE6" "C");
  const auto received = frame(MSGID_ETHERNET_RX, kStamp + 200, 1, "\x01\x02");
  // The first message of a new second on a data stream: the writer has to go back to '1' for the
  // time line before it can switch to the sent stream '3'.
  const auto sentNextSecond = frame(MSGID_ETHERNET_TX, kStamp + kSecond, 1, "\x03");
  const MarkerMessage marker(7, kStamp + kSecond + 5, kStamp + kSecond + 5);
  const auto back = serial(kStamp + kSecond + 6, 0, "Z");
  SystemMessage linkUp(SYSMSG_ETHERNET, "link up", kStamp + kSecond + 7);
  const uint8_t miiBytes[] = {1, 2, 3};
  // A message type the writer leaves out. It carries the latest time of all, one microsecond after
  // the link text, so the check of the last time stamp shows that it does not count there either.
  const MIITraceMessage notTaken(kStamp + kSecond + 8, 0, 0, 0, 0, 0, 0, miiBytes, miiBytes + 3);

  const std::string content = written(
      writer, dir,
      {first.get(), sameSecond.get(), received.get(), sentNextSecond.get(), &marker, back.get(), &linkUp, &notTaken});
  // The second serial record gets no switch because '2' is still the current stream, and its 0xE6
  // is doubled. The marker follows the sent frame, so it needs a switch to '1' but no time line,
  // as its second has already been announced. The link text ends in .042206: the .042199 of kStamp
  // plus 7 microseconds.
  EXPECT_EQ(content, opening("05.03.2021 14:07:09") + to('2') + "AB" + "\xE6\xE6" "C" + to('0') + "\x01\x02" +
                         to('1') + timeLine("05.03.2021 14:07:10") + to('3') + "\x03" + to('1') +
                         "<mark count=\"7\">" + to('2') + "Z" + to('1') + "2021-03-05 14:07:10.042206 link up\n");
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + kSecond + 7);
  EXPECT_EQ(events.seen, std::vector<std::string>{"marker 7"});
}

TEST(GNLogFile, RegisteredChannelsGetTheirCodesInOrder) {
  struct Registration {
    Channel channel;
    bool taken;
  };
  struct Probe {
    const char* name;
    std::unique_ptr<MessageBase> message;
    char code;
  };
  GNLogFile writer;
  // Codes follow the order of registration, not the index: serial 3 comes first and gets '2',
  // serial 1 gets '6'. Serial and Ethernet channels are counted separately, so the refused third
  // serial channel does not stop later Ethernet channels from being taken.
  const Registration registrations[] = {
      {serialChannel(3), true},   {ethernetChannel(0), true}, {serialChannel(1), true},
      {serialChannel(0), false},  // a third serial channel
      {ethernetChannel(2), true}, {ethernetChannel(4), true},
      {ethernetChannel(5), false},  // a fourth Ethernet channel
      {Channel(BUSID_CAN, 0, 0, "CAN #1"), true},
  };
  for (const Registration& r : registrations)
    EXPECT_EQ(writer.registerChannel(r.channel), r.taken) << r.channel.getNameText();

  // Each Ethernet channel holds a pair of codes, one per direction. Data of a channel that was
  // refused or never registered is still written, under code 0, so such channels share one stream
  // and nothing is dropped.
  Probe probes[] = {
      {"first serial", serial(kStamp, 3, "s"), '2'},
      {"second serial", serial(kStamp, 1, "s"), '6'},
      {"refused serial", serial(kStamp, 0, "s"), '\0'},
      {"first Ethernet received", frame(MSGID_ETHERNET_RX, kStamp, 0, "e"), '0'},
      {"first Ethernet sent", frame(MSGID_ETHERNET_TX, kStamp, 0, "e"), '3'},
      {"second Ethernet received", frame(MSGID_ETHERNET_RX, kStamp, 2, "e"), 'a'},
      {"second Ethernet sent", frame(MSGID_ETHERNET_TX, kStamp, 2, "e"), 'A'},
      {"third Ethernet received", frame(MSGID_ETHERNET_RX, kStamp, 4, "e"), 'c'},
      {"third Ethernet sent", frame(MSGID_ETHERNET_TX, kStamp, 4, "e"), 'C'},
      {"refused Ethernet", frame(MSGID_ETHERNET_TX, kStamp, 5, "e"), '\0'},
      {"never registered", frame(MSGID_ETHERNET_RX, kStamp, 9, "e"), '\0'},
  };
  // One writer serves all probes, each into a file of its own. Every file must therefore begin
  // with the full opening, and the registrations must outlast the files written before.
  for (Probe& p : probes) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    const std::string content = written(writer, dir, {p.message.get()});
    const std::string data = p.message->getMessageId() == MSGID_SERIAL ? "s" : "e";
    EXPECT_EQ(content, opening("05.03.2021 14:07:09") + to(p.code) + data);
  }
}

TEST(GNLogFile, RepeatedRegistrationNeverSharesACode) {
  // The same index again takes the next code; a channel registered after it must not get a
  // code already in use, or two channels' bytes would merge into one stream.
  struct Case {
    const char* name;
    std::vector<Channel> channels;
    std::vector<bool> taken;
  };
  // A repeated index uses up a place like any other channel. Serial 0 twice fills both serial
  // places, so serial 1 is refused; Ethernet 1 twice fills the second and third, so Ethernet 2 is
  // refused.
  const Case cases[] = {
      {"serial", {serialChannel(0), serialChannel(0), serialChannel(1)}, {true, true, false}},
      {"Ethernet",
       {ethernetChannel(0), ethernetChannel(1), ethernetChannel(1), ethernetChannel(2)},
       {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GNLogFile writer;
    std::vector<bool> taken;
    for (const Channel& channel : c.channels) taken.push_back(writer.registerChannel(channel));
    EXPECT_EQ(taken, c.taken);
  }
  // The repeated index writes under its second code.
  GNLogFile writer;
  ASSERT_TRUE(writer.registerChannel(serialChannel(0)));
  ASSERT_TRUE(writer.registerChannel(serialChannel(0)));
  TempDir dir;
  const auto record = serial(kStamp, 0, "x");
  EXPECT_EQ(written(writer, dir, {record.get()}), opening("05.03.2021 14:07:09") + to('6') + "x");
}

TEST(GNLogFile, MarkersAreWrittenAndReportedFromTheFirstMessageOn) {
  struct Case {
    const char* name;
    uint16_t number;
    bool afterData;
    std::string tail;
  };
  // The numbers cover both ends of the 16-bit range, and 0 is written like any other number. The
  // last case has data from an unregistered channel, hence the switch to code 0 and then back to
  // '1' for the marker.
  const Case cases[] = {
      {"a marker opens the file", 7, false, "<mark count=\"7\">"},
      {"a marker without number", 0, false, "<mark count=\"0\">"},
      {"after data, back to the comments", 65535, true, to('\0') + "d" + to('1') + "<mark count=\"65535\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GNLogFile writer;
    Events events;
    writer.addListener(&events);
    const auto data = serial(kStamp, 0, "d");
    const MarkerMessage marker(c.number, kStamp + 10, kStamp + 10);
    std::vector<const MessageBase*> messages;
    if (c.afterData) messages.push_back(data.get());
    messages.push_back(&marker);
    EXPECT_EQ(written(writer, dir, messages), opening("05.03.2021 14:07:09") + c.tail);
    EXPECT_EQ(events.seen, std::vector<std::string>{"marker " + std::to_string(c.number)});
    // A marker counts as a first message: without data before it, the file's first time is the
    // marker's own, 10 microseconds after kStamp.
    EXPECT_EQ(writer.getFirstTimeStamp(), c.afterData ? kStamp : kStamp + 10);
    EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 10);
  }
}

TEST(GNLogFile, LoggerTextsAsCommentEntries) {
  struct Case {
    const char* name;
    std::unique_ptr<MessageBase> message;
    std::string entry;
    uint64_t lastTimeStamp;
  };
  // The source name must be set while the pointer still has the SystemMessage type, since the
  // table below holds it as a MessageBase.
  auto fromSource = std::make_unique<SystemMessage>(SYSMSG_ETHERNET, "link up", kStamp);
  fromSource->setSourceName("ECU A");
  // Ethernet states are shortened to time and text, with the source name in front if there is one;
  // the other messages keep the device tag. Each carriage return and line feed inside a text
  // becomes one dot, so "\r\n" gives two. That keeps an entry on one line and stops the "~<<<time
  // x>" in the configuration data from standing at the start of a line.
  Case cases[] = {
      {"Ethernet state: time and text", std::make_unique<SystemMessage>(SYSMSG_ETHERNET, "link up", kStamp),
       "2021-03-05 14:07:09.042199 link up\n", kStamp},
      {"Ethernet state of a named source", std::move(fromSource), "ECU A: 2021-03-05 14:07:09.042199 link up\n",
       kStamp},
      {"other system text: the device tag after the time",
       std::make_unique<SystemMessage>(SYSMSG_INFO, "hello", kStamp),
       "2021-03-05 14:07:09.042199  [FERROWYN device] SYSTEM MSG  | [INFO] hello\n", kStamp},
      {"time jump", std::make_unique<SimpleMessage<MSGID_TIMEJUMP>>(kStamp),
       "2021-03-05 14:07:09.042199  [FERROWYN device] TIME JUMP\n", kStamp},
      {"configuration data stays on its line",
       std::make_unique<StringMessageBase<MSGID_CONFIGURATIONDATA>>(kStamp, "[Logger]\r\nname=a\n~<<<time x>"),
       "2021-03-05 14:07:09.042199  [FERROWYN device] SYS CONFIG  | [Logger]..name=a.~<<<time x>\n", kStamp},
      {"a printed form of a time alone writes nothing", std::make_unique<BareTimeMessage>(kStamp), "", 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GNLogFile writer;
    EXPECT_EQ(written(writer, dir, {c.message.get()}), opening("05.03.2021 14:07:09") + c.entry);
    // The first time is set even by the message that writes no entry, because it still opens the
    // file with header and time line. The last time stays 0 in that case.
    EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
    EXPECT_EQ(writer.getLastTimeStamp(), c.lastTimeStamp);
  }
}

TEST(GNLogFile, TimeLinesAndExtensionInTheConversionsZone) {
  // 01.01.2010 00:30:00 UTC: still 2009 one hour west of Greenwich.
  constexpr uint64_t kNewYear = 1262305800ULL * kSecond;
  struct Case {
    const char* name;
    std::string zone;
    uint64_t timeStamp;
    std::string when;
    std::string extension;
  };
  // In a POSIX zone string a positive offset lies west of Greenwich, so "UTC+1" turns 00:30 into
  // 23:30 of the day before. The year in the extension follows the converted date and has no
  // leading zero: 2009 gives 9, not 09. On 5 March summer time has not begun, so the Central
  // European case is one hour ahead of UTC.
  const Case cases[] = {
      {"UTC", "", kNewYear, "01.01.2010 00:30:00", "_GNLog.10aa"},
      {"west of Greenwich: the old year, one digit", "UTC+1", kNewYear, "31.12.2009 23:30:00", "_GNLog.9aa"},
      {"Central Europe in winter", "CET-1CEST,M3.5.0,M10.5.0/3", kStamp, "05.03.2021 15:07:09", "_GNLog.21aa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GNLogFile writer;
    writer.setTimeZone(c.zone);
    const MarkerMessage marker(1, c.timeStamp, c.timeStamp);
    EXPECT_EQ(written(writer, dir, {&marker}), opening(c.when) + "<mark count=\"1\">");
    // Read after the file is written: the extension reflects the year of the recorded data, not
    // that of the day the test runs.
    EXPECT_EQ(std::string(writer.getFormatInfo().getExtension()), c.extension);
  }
  // The registered description carries the year in which it was filled.
  std::tm today{};
  const time_t now = std::time(nullptr);
  ASSERT_NE(localtime_r(&now, &today), nullptr);
  // tm_year counts from 1900, so 2021 is held as 121, and 121 + 1900 - 2000 gives 21.
  EXPECT_EQ(std::string(GNLogFile::formatDescription().getExtension()),
            "_GNLog." + std::to_string(today.tm_year + 1900 - 2000) + "aa");
  EXPECT_STREQ(GNLogFile::formatDescription().getId(), "GNLOG");
}

TEST(GNLogFile, EveryFileOfASplitOpensAgainWithTheSameCodes) {
  TempDir dir;
  GNLogFile writer;
  // Serial 4 takes '2' and serial 1 takes '6'. Both registrations are made once, before the first
  // open, and have to hold for both files.
  ASSERT_TRUE(writer.registerChannel(serialChannel(4)));
  ASSERT_TRUE(writer.registerChannel(serialChannel(1)));
  const auto one = serial(kStamp, 1, "1");
  const auto two = serial(kStamp + 10, 1, "2");
  const auto three = serial(kStamp + 20, 4, "3");
  ASSERT_TRUE(writer.open(dir.file("a")));
  writer.write(*one);
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("b")));
  writer.write(*two);  // the same second and stream as the last bytes of the first file
  writer.write(*three);
  ASSERT_TRUE(writer.close());
  // The second file must repeat the header, the time line and the switch to '6', although the
  // writer had just written that second and that stream. If this state survived close, file b
  // would start with bare data that no reader could assign.
  EXPECT_EQ(testsupport::readFile(dir.file("a")), opening("05.03.2021 14:07:09") + to('6') + "1");
  EXPECT_EQ(testsupport::readFile(dir.file("b")), opening("05.03.2021 14:07:09") + to('6') + "2" + to('2') + "3");
  // The first time belongs to the current file, so the second open replaces the kStamp of file a.
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 10);
}

// ---- read back by the independent reader

// What the reader makes of a file, without its run-by-run lines.
std::vector<std::string> withoutRuns(std::vector<std::string> lines) {
  std::vector<std::string> kept;
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test. Kept lines are moved out of the by-value parameter, so the caller's list is not
  // affected.
  for (std::string& line : lines)
    if (line.rfind("seg ", 0) != 0) kept.push_back(std::move(line));
  return kept;
}

// The four bracketed lines of kHeader as the reader reports them, without brackets and line ends.
// Both constants must change together.
const std::vector<std::string> kHeaderEntries = {"header FERROWYN Data Logger, Version ",
                                                 "header Tavrelo, Version " + std::string(libraryVersion()), "header hostname, ferrowyn",
                                                 "header logfile created"};

TEST(GNLogFile, RecordedContentNeverReadsAsASwitchOrATimeLine) {
  // Bytes 0xE6 in texts of the comments (a Latin-1 text, a UTF-8 character such as U+6587
  // "\xE6\x96\x87") and a line end before a time-line look-alike stay content.
  TempDir dir;
  GNLogFile writer;
  ASSERT_TRUE(writer.registerChannel(serialChannel(0)));
  // Written without doubling, these two bytes would be exactly the switch to the comment stream.
  const auto data = serial(kStamp, 0, "\xE6" "1");
  // Two traps in one text: 0xE6 followed by '2' would read as a switch to the serial stream, and
  // the newline would put the look-alike at the start of a line, where it passes for a time line.
  SystemMessage state(SYSMSG_ETHERNET, "\xE6" "2 \xE6\x96\x87\n~<<<time 01.01.2000 00:00:00>", kStamp + 1);
  state.setSourceName("Sp\xE6r");
  const std::string file = dir.file("f_GNLog.21aa");
  ASSERT_TRUE(writer.open(file));
  writer.write(*data);
  writer.write(state);
  ASSERT_TRUE(writer.close());
  // Streams are named by their code in hex, 31 for '1' and 32 for '2'. The reader has undone the
  // doubling, so each 0xE6 appears once here, while the newline in the text stays replaced by a
  // dot.
  std::vector<std::string> expected = {"stream 31 " + hexOf(kHeader + timeLine("05.03.2021 14:07:09") + "Sp\xE6r: " +
                                                            "2021-03-05 14:07:09.042200 \xE6" "2 \xE6\x96\x87." +
                                                            "~<<<time 01.01.2000 00:00:00>\n"),
                                       "stream 32 " + hexOf("\xE6" "1")};
  expected.insert(expected.end(), kHeaderEntries.begin(), kHeaderEntries.end());
  expected.push_back("time 05.03.2021 14:07:09");
  // A raw literal, because the reader prints bytes outside ASCII as a backslash escape in plain
  // characters. In "\xe62" the 2 is the next character of the text, not part of the escape.
  expected.push_back(R"(entry Sp\xe6r: 2021-03-05 14:07:09.042200 \xe62 \xe6\x96\x87.~<<<time 01.01.2000 00:00:00>)");
  EXPECT_EQ(withoutRuns(readWithPython(dir, KRNX_GNLOGREAD_SCRIPT, file)), expected);
}

std::string utcTimeText(uint64_t timeStamp) {
  const time_t seconds = static_cast<time_t>(timeStamp / kSecond);
  std::tm t{};
  gmtime_r(&seconds, &t);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &t);
  return text;
}

// A message's header text: "YYYY-MM-DD hh:mm:ss.ffffff" in UTC.
std::string utcHeaderText(uint64_t timeStamp) {
  const time_t seconds = static_cast<time_t>(timeStamp / kSecond);
  std::tm t{};
  gmtime_r(&seconds, &t);
  char text[40];
  // strftime returns the length without the terminating zero, here 19, so the fraction is appended
  // right there. The six-digit padding matters: 42199 microseconds must read .042199.
  const size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  std::snprintf(text + size, sizeof text - size, ".%06u", static_cast<unsigned>(timeStamp % kSecond));
  return text;
}

TEST(GNLogFile, MixedDriveReadsBackStreamByStream) {
  // The seed is fixed and the generator's sequence is defined by the C++ standard. Only plain
  // remainders are taken from it, not library distributions, so the drive is the same on every
  // platform, and the trace names the seed on failure.
  const uint32_t seed = 20260602;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TempDir dir;
  GNLogFile writer;
  Events events;
  writer.addListener(&events);
  // Two serial and three Ethernet channels, indices out of order.
  for (uint8_t index : {5, 2}) ASSERT_TRUE(writer.registerChannel(serialChannel(index)));
  for (uint8_t index : {7, 0, 3}) ASSERT_TRUE(writer.registerChannel(ethernetChannel(index)));
  // The codes are spelled out by hand from the order of registration, so the expectation does not
  // depend on the writer's own assignment.
  const std::map<uint8_t, char> serialCodes = {{5, '2'}, {2, '6'}};
  const std::map<uint8_t, char> rxCodes = {{7, '0'}, {0, 'a'}, {3, 'c'}};
  const std::map<uint8_t, char> txCodes = {{7, '3'}, {0, 'A'}, {3, 'C'}};

  std::map<char, std::string> streams;
  std::vector<char> order;  // streams in order of first appearance
  // Builds the expected streams next to the writer's calls. An empty record also enters its code
  // in the order, so a stream counts as present from its first record, even one without bytes.
  const auto append = [&](char code, const std::string& bytes) {
    if (streams.find(code) == streams.end()) order.push_back(code);
    streams[code] += bytes;
  };
  std::vector<std::string> entries = kHeaderEntries;
  std::vector<std::string> markers;
  std::string comments = kHeader;
  // The comment stream comes first in every file, so its place is reserved here. Its text is
  // gathered separately in comments and stored after the loop.
  append('1', "");
  uint64_t lastSecond = 0;
  const std::string file = dir.file("drive_GNLog.21aa");
  ASSERT_TRUE(writer.open(file));
  uint64_t t = kStamp;
  for (int i = 0; i < 4000; ++i) {
    // A step is below 0.6 seconds, so at most one second boundary is crossed at a time, and many
    // messages share a second and must not get another time line.
    t += random() % 600000;
    const uint32_t pick = random() % 100;
    // The time line goes into the expected comments before the message's own text, whatever stream
    // the message belongs to. Starting lastSecond at 0 makes the first message produce one as
    // well.
    if (t / kSecond != lastSecond) {
      const std::string line = timeLine(utcTimeText(t));
      comments += line;
      entries.push_back("time " + utcTimeText(t));
      lastSecond = t / kSecond;
    }
    std::string bytes(random() % 80, '\0');
    // At least a quarter of the bytes are 0xE6 on average, so runs of them, and records that begin
    // or end with one, turn up often. Those are the places where doubling and a following switch
    // could be confused.
    for (char& b : bytes) b = static_cast<char>(random() % 4 == 0 ? 0xE6 : random());
    if (pick < 40) {
      const uint8_t channel = random() % 2 == 0 ? 5 : 2;
      writer.write(*serial(t, channel, bytes));
      append(serialCodes.at(channel), bytes);
    } else if (pick < 95) {
      const uint8_t channel = std::vector<uint8_t>{7, 0, 3}[random() % 3];
      const bool received = random() % 2 == 0;
      writer.write(*frame(received ? MSGID_ETHERNET_RX : MSGID_ETHERNET_TX, t, channel, bytes));
      append((received ? rxCodes : txCodes).at(channel), bytes);
    } else if (pick < 98) {
      // Markers are numbered from 1 without gaps. With 4000 rounds at most, the number stays well
      // within 16 bits.
      const uint16_t number = static_cast<uint16_t>(markers.size() + 1);
      writer.write(MarkerMessage(number, t, t));
      const std::string mark = "<mark count=\"" + std::to_string(number) + "\">";
      comments += mark;
      entries.push_back("mark " + std::to_string(number));
      markers.push_back("marker " + std::to_string(number));
    } else {
      const std::string text = "ECU " + std::to_string(random() % 64) + " awake";
      writer.write(SystemMessage(SYSMSG_ETHERNET, text, t));
      const std::string stamp = utcHeaderText(t);
      // The stream holds the line end of the entry, while the reader's entry line does not.
      comments += stamp + " " + text + "\n";
      entries.push_back("entry " + stamp + " " + text);
    }
  }
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  // Replaces the empty text reserved at the start; the key already has its place in order, so the
  // sequence of streams is unchanged.
  streams['1'] = comments;

  std::vector<std::string> expected;
  for (const char code : order) expected.push_back("stream " + hexOf(std::string(1, code)) + " " + hexOf(streams[code]));
  expected.insert(expected.end(), entries.begin(), entries.end());
  // The streams check the bytes, and the entries check how the comments split into header, time,
  // marker and text lines. An error in doubling or switching would shift bytes from one stream to
  // another and show in the first part.
  EXPECT_EQ(withoutRuns(readWithPython(dir, KRNX_GNLOGREAD_SCRIPT, file)), expected);
  EXPECT_EQ(events.seen, markers);
}

}  // namespace

}  // namespace GNLogFileTest
