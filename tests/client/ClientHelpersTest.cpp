// What the library prepares at start-up for every client, the channel texts of messages the
// writers could not write, the start of a local day, and the listener that passes a trace cutter's raw-data download on
// to the main client's listeners.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "client/LibraryHelpers.h"
#include "client/TraceCutterDownloadClientListener.h"
#include "client/UnwrittenMessages.h"
#include "client/base/ClientLanguage.h"
#include "common/DiskSpaceCheck.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/QDException.h"
#include "messages/system/SimpleMessage.h"
#include "tracefiles/OfflineDataBase.h"

namespace ClientHelpersTest {
namespace {

using clienttest::ClientHandle;
using clienttest::Host;

// ---- start-up ----------------------------------------------------------------------------

TEST(LibraryStartup, RecordsDecodeAndTheLayersBelowSpeakTheClientsLanguage) {
  clienttest::startLibrary();
  const auto startup = msgtest::buildRecord(0x0085, 1234, {}, 0x0102);
  const std::unique_ptr<MessageBase> known = createMessage(startup.data(), startup.size());
  ASSERT_NE(known, nullptr);
  EXPECT_NE(dynamic_cast<SimpleMessage<0x85>*>(known.get()), nullptr);
  // An ID without a factory is kept as an invalid message, not dropped.
  const auto can = msgtest::buildRecord(0x0001, 1234, {1, 2, 3});
  // The ID is the only thing that matters here: both records are well formed, and no factory is
  // registered for 0x0001. The result is still a non-null object, so a caller must look at its
  // type to learn that the record was not decoded.
  const std::unique_ptr<MessageBase> unknown = createMessage(can.data(), can.size());
  ASSERT_NE(unknown, nullptr);
  EXPECT_NE(dynamic_cast<InvalidMessage*>(unknown.get()), nullptr);

  // The last row is a language ID that has no texts. The download text is then empty, while the
  // name pattern falls back to the English "Aborted", so the two lookups treat an unknown language
  // differently.
  const struct {
    int32_t language;
    const char* aborted;
    const char* marker;
  } cases[] = {{ClientLanguage::kEnglish, "Download aborted", "Aborted"},
               {ClientLanguage::kGerman, "Download abgebrochen", "Abbruch"},
               {7, "", "Aborted"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Neither function called below takes a language, so both follow this process-wide setting.
    ClientLanguage::setLanguageID(c.language);
    EXPECT_EQ(downloadAbortedText(), c.aborted);
    EXPECT_NE(OfflineDataBase::getAbortedNameRegex().find(c.marker), std::string::npos);
  }
  // The setting outlives the test, so it goes back to English for the tests that run after this
  // one in the same process.
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
}

// ---- unwritten messages ------------------------------------------------------------------

int64_t key(uint32_t mainboard, uint32_t bus, uint32_t channel) {
  // The mainboard fills the upper 32 bits, the bus starts at bit 8 and the channel takes the low
  // byte: key(2, 1, 3) is 0x200000103. The mainboard is widened first because shifting a 32-bit
  // value by 32 is undefined. A channel above 255 would run into the bus bits.
  return static_cast<int64_t>((uint64_t{mainboard} << 32) | (bus << 8) | channel);
}

TEST(UnwrittenMessages, ChannelsAreNamedAsTheReportShowsThem) {
  // Channels count from 0 in the key and from 1 in the text. FlexRay puts two of them on one
  // number: channel 3 gives 3 / 2 + 1 = 2 and, being odd, the letter B. Channel 4 is beyond the
  // named ones and leaves the number out. The mainboard does not show in any text.
  const struct {
    int64_t key;
    const char* text;
  } cases[] = {
      {key(2, 1, 3), "CAN #4"},          {key(0, 4, 0), "FlexRay #1A"},   {key(0, 4, 2), "FlexRay #2A"},
      {key(0, 4, 3), "FlexRay #2B"},     {key(0, 4, 4), "FlexRay "},      {key(0, 3, 3), "MOST25 ASYNC"},
      {key(0, 3, 1), "MOST25 CTRL"},     {key(0, 8, 1), "MOST150 CTRL"},  {key(0, 8, 12), "MOST150 UNDEF"},
      {key(0, 21, 0), "Unknown bus #1"}, {key(0, 255, 9), "Unknown bus #10"}, {key(9, 6, 255), "Ethernet #256"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnwrittenMessages::channelText(c.key), c.text) << std::hex << c.key;
  // With all mainboard bits set the signed key is negative, so this also checks that its sign does
  // not spill into the parts. Bus 21 is not a known type and is split off as 0, although the
  // channel beside it is kept.
  const ChannelKeyParts parts = splitChannelKey(key(0xFFFFFFFF, 21, 7));
  EXPECT_EQ(parts.mainboardNumber, 0xFFFFFFFFu);
  EXPECT_EQ(parts.busType, 0);
  EXPECT_EQ(parts.channel, 7);
}

TEST(UnwrittenMessages, WritersRefusalsAreCountedPerChannelAndFile) {
  clienttest::startLibrary();
  ClientHandle client;
  ostrelin::ConversionFileListener& listener = *client;
  const auto record = msgtest::buildRecord(0x0001, 1, {1});
  const std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
  ASSERT_NE(message, nullptr);
  // All four refusals carry the same record and so fall on one channel key. The files are counted
  // separately below that key, three for one and one for the other.
  for (int i = 0; i < 3; ++i) listener.onInvalidMessage("out.blf", *message);
  listener.onInvalidMessage("out.asc", *message);
  const UnwrittenMessages::Counts counts = client->unwrittenMessages().counts();
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts.begin()->second, (std::map<std::string, int32_t>{{"out.asc", 1}, {"out.blf", 3}}));
}

// ---- the start of a local day --------------------------------------------------------------

// UTC microseconds of a UTC calendar time, by the C library.
uint64_t utc(int year, int month, int day, int hour, int minute, int second = 0, uint64_t micros = 0) {
  // The C library counts years from 1900 and months from 0, so March 2021 is tm_year 121 and
  // tm_mon 2. timegm reads the fields as UTC whatever zone the machine is set to, which keeps the
  // expected values independent of the code under test.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<uint64_t>(timegm(&t)) * 1000000U + micros;
}

TEST(LocalDayStart, MidnightOfTheLocalDayInItsOwnOffset) {
  // In this notation the sign is reversed: CET-1 lies one hour ahead of UTC. Summer time runs from
  // the last Sunday of March at 02:00 to the last Sunday of October at 03:00 local time.
  const std::string cet = "CET-1CEST,M3.5.0,M10.5.0/3";
  // Daylight-saving time begins at local midnight: the day's first hour does not exist.
  const std::string midnightChange = "BRT3BRST,M10.3.0/0,M2.3.0/0";
  // In the summer row 22:30 UTC is already 00:30 on 11 July, a day that began at 22:00 UTC. 31
  // October begins at 22:00 UTC with offset +2 and ends at 23:00 UTC with +1, hence 25 hours. For
  // time stamp 0 local midnight would be 23:00 UTC on 31 December 1969, which an unsigned value
  // cannot hold, so the result is 0.
  const struct {
    const char* what;
    // The temporary string made from a literal such as "UTC0" lives as long as the array, because
    // the braces bind it directly to this reference.
    const std::string& zone;
    uint64_t timeStamp;
    uint64_t dayStart;
  } cases[] = {
      {"UTC", "UTC0", utc(2021, 3, 5, 14, 7, 9, 42199), utc(2021, 3, 5, 0, 0)},
      {"UTC, at midnight", "UTC0", utc(2021, 3, 5, 0, 0), utc(2021, 3, 5, 0, 0)},
      {"UTC, last microsecond", "UTC0", utc(2021, 3, 5, 23, 59, 59, 999999), utc(2021, 3, 5, 0, 0)},
      {"winter", cet, utc(2021, 1, 10, 12, 0), utc(2021, 1, 9, 23, 0)},
      {"summer, local day ahead of UTC", cet, utc(2021, 7, 10, 22, 30), utc(2021, 7, 10, 22, 0)},
      {"spring change, after it", cet, utc(2021, 3, 28, 10, 0), utc(2021, 3, 27, 23, 0)},
      {"spring change, before it", cet, utc(2021, 3, 27, 23, 30), utc(2021, 3, 27, 23, 0)},
      {"autumn change, 25-hour day, last hour", cet, utc(2021, 10, 31, 22, 59, 59), utc(2021, 10, 30, 22, 0)},
      {"day after the autumn change", cet, utc(2021, 10, 31, 23, 0), utc(2021, 10, 31, 23, 0)},
      {"change at midnight: the first hour that exists", midnightChange, utc(2018, 10, 21, 12, 0),
       utc(2018, 10, 21, 3, 0)},
      {"day before 1970", cet, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(getLocalDayStart(c.timeStamp, c.zone), c.dayStart) << c.what;
  EXPECT_THROW(getLocalDayStart(utc(2021, 3, 5, 12, 0), "not a zone"), QDException);
}

// ---- the trace cutter's raw-data listener --------------------------------------------------

TEST(TraceCutterListener, RawDownloadFillsTheSecondHalfOfEachPart) {
  // A percentage becomes 50 + in / 2 in whole numbers: 37 gives 50 + 18 = 68, and 1 still gives
  // 50. Negative values are no percentages and pass unchanged; halving would have turned -1 into
  // 50.
  const struct {
    int in;
    int out;
  } cases[] = {{0, 50}, {37, 68}, {100, 100}, {1, 50}, {-1, -1}, {-2, -2}};
  for (const auto& c : cases) EXPECT_EQ(TraceCutterDownloadClientListener::secondHalf(c.in), c.out) << c.in;
}

TEST(TraceCutterListener, CallersHearTheRawDownloadAndNothingElseOfTheAuxiliaryClient) {
  clienttest::startLibrary();
  ClientHandle main;
  ClientHandle auxiliary;
  Host host(*main);
  TraceCutterDownloadClientListener passOn(main->session().listeners());
  auxiliary->addListener(&passOn);
  auxiliary->addPrivateListener(&passOn);
  KRNXClientListenerContainer& raised = auxiliary->session().listeners();

  EXPECT_EQ(raised.onDownloadProgress(0, 10, 100), 1);
  EXPECT_EQ(raised.onProgress(37), 1);
  raised.onStatusText("raw data");
  raised.onDownloadSize(4096);
  const OnlineLoggerInfo logger{};
  // This call, the firmware and conversion ones and the two progress questions with a text leave
  // no line in the list expected below. The questions still answer 1, so not passing them on does
  // not cancel the operation that asks.
  raised.onLoggerDetected(&logger);
  raised.onFirmwareUpdateProgress(5, 1, 1, "fw");
  raised.onConversionSize(9);
  EXPECT_EQ(raised.onProgressText(20, "step"), 1);
  EXPECT_EQ(raised.onBugReportProgress(20, "report"), 1);
  EXPECT_FALSE(raised.onLiveDownloadStopQuery());
  raised.onOutputRenamed("a", "b");

  std::vector<std::string> heard = host.log.lines();
  std::vector<std::string> byClass;
  for (const std::string& line : heard)
    if (line.rfind("A ", 0) == 0) byClass.push_back(line.substr(2));
  // A download's progress reaches a listener's onProgress as well: the main container calls it
  // after the forwarded download progress, and the auxiliary one forwards its own call.
  EXPECT_EQ(byClass, (std::vector<std::string>{"onDownloadProgress 50 10 100", "onProgress 50", "onProgress 50",
                                               "onProgress 68",
                                               "onStatusText raw data", "onDownloadSize 4096",
                                               "onOutputRenamed a b"}));
  EXPECT_EQ(host.heard("onDownloadSize"), (std::vector<std::string>{"onDownloadSize 4096"}));

  // The caller's cancel reaches the raw download.
  host.answer("onDownloadProgress", "0");
  EXPECT_EQ(raised.onDownloadProgress(40, 0, 0), 0);
  // passOn is declared after the clients and is destroyed before them, so it is taken off in both
  // roles while it still exists. Otherwise the auxiliary client would be left with pointers to a
  // dead listener.
  auxiliary->removeListener(&passOn);
  auxiliary->removePrivateListener(&passOn);
}

}  // namespace
}  // namespace ClientHelpersTest
