#include "tracefiles/SequencerReadAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"
#include "tracefiles/TraceSequencer2.h"

namespace SequencerReadAheadTest {
namespace {

using seqtest::canRecord;
using seqtest::FileSpec;
using seqtest::kBaseTime;
using testsupport::TempDir;

// What the sequencer shows after handing out one message.
struct Seen {
  std::vector<uint8_t> bytes;
  bool headerChanged = false;
  int32_t sourceIndex = -1;
  std::string timeZone;
  std::map<int32_t, std::string> cfgBackupFiles;
  size_t esoConfigs = 0;
};

std::vector<uint8_t> bytesOf(const MessageBase& message) {
  std::vector<uint8_t> bytes;
  message.serialize(bytes, false, false);
  return bytes;
}

// A LIN frame of 1 to 9 bytes (or, every fifth, a wake-up with bytes behind its fields), an
// Ethernet frame of 20 to 299 bytes, or a serial line: the kinds whose spent messages are
// decoded into again, each of varying size.
std::string recycledKindRecord(std::mt19937_64& rng, uint64_t time, int channel) {
  std::string payload;
  const auto put16 = [&payload](unsigned v) {
    payload.push_back(static_cast<char>(v >> 8));
    payload.push_back(static_cast<char>(v));
  };
  const auto putRandom = [&payload, &rng](size_t n) {
    for (size_t i = 0; i < n; ++i) payload.push_back(static_cast<char>(rng()));
  };
  switch (rng() % 3) {
    case 0: {
      const bool wakeUp = rng() % 5 == 0;
      payload.push_back(static_cast<char>(channel));
      payload.push_back(wakeUp ? 1 : 0);
      put16(52);
      put16(static_cast<unsigned>(rng() % 3000));
      if (wakeUp) {
        putRandom(rng() % 4);
      } else {
        put16(700);
        put16(50);
        put16(1300);
        payload.push_back(static_cast<char>(rng() % 64));
        const size_t n = 1 + rng() % 9;
        payload.push_back(static_cast<char>(n));
        putRandom(n);
      }
      return tracerecords::rawRecord(time, MSGID_LIN, payload);
    }
    case 1:
      payload = {static_cast<char>(channel), 5};
      putRandom(20 + rng() % 280);
      return tracerecords::rawRecord(time, MSGID_ETHERNET_RX, payload);
    default: {
      const std::string line = "step " + std::string(rng() % 40, 'x') + "\r\n";
      payload = {static_cast<char>(channel), 0, 0};
      put16(static_cast<unsigned>(line.size()));
      return tracerecords::rawRecord(time, MSGID_SERIAL, payload + line);
    }
  }
}

// Two modules of two files each, more records than a batch holds, the configuration backup and
// time zone changing with the second file of each module, on a coarse time grid so that the
// modules' records interleave and share time stamps. Among the CAN frames, every third record is
// of a kind whose messages the reading side decodes into again.
class ReadAhead : public ::testing::Test {
 public:
  static constexpr int kRecordsPerFile = 700;
  // Records of a file that do not decode, where there are: the first at this one, then one in
  // every kUndecodableStep.
  static constexpr int kUndecodableFirst = 40;
  static constexpr int kUndecodableStep = 97;

  virtual bool withUndecodable() const { return false; }
  // Files per module; from three on, a module's cache buffers are loaded again while records
  // left in them may still wait for their decoding.
  virtual int filesPerModule() const { return 2; }

  // A record no decoder takes: an ID that none knows, or a CAN frame too short for its fields.
  static std::string undecodableRecord(uint64_t time, int n) {
    return R"({"kind": "raw", "time": )" + std::to_string(time) + R"(, "id": )" + (n % 2 == 0 ? "4660" : "11") +
           R"(, "payload": "01"})";
  }

  void SetUp() override {
    registerAllMessageFactories();
    std::mt19937_64 rng(4711);
    const int perModule = filesPerModule();
    std::vector<FileSpec> files(2 * perModule);
    for (int f = 0; f < 2 * perModule; ++f) {
      const int module = f / perModule;
      files[f].name = "f" + std::to_string(f) + ".qdt";
      const uint64_t first = kBaseTime + (f % perModule) * 10000000ull;
      for (int r = 0; r < kRecordsPerFile; ++r) {
        const uint64_t time = first + (rng() % 4) * 100 + r * 1000;
        if (withUndecodable() && r % kUndecodableStep == kUndecodableFirst) {
          files[f].records.push_back(undecodableRecord(time, r / kUndecodableStep + f));
          continue;
        }
        files[f].records.push_back(r % 3 == 2 ? recycledKindRecord(rng, time, module)
                                              : canRecord(time, 1 + module, static_cast<uint32_t>(rng() % 0x800),
                                                          seqtest::hexBytes(rng, rng() % 9)));
      }
    }
    seqtest::writeFiles(dir_, files);
    const auto block = [this](int f, const char* module, const char* cfg, const char* zone) {
      RdbTraceBlock b = seqtest::localBlock(dir_, "f" + std::to_string(f) + ".qdt", module, f + 1, cfg);
      b.TimeZone = zone;
      return b;
    };
    // The configuration and zone change with a module's second file.
    lists_.assign(2, {});
    for (int f = 0; f < 2 * perModule; ++f) {
      const bool a = f < perModule;
      lists_[a ? 0 : 1].push_back(f % perModule == 0 ? block(f, a ? "a" : "b", "one.zip", "CET-1CEST")
                                  : a              ? block(f, "a", "two.zip", "EST5EDT")
                                                   : block(f, "b", "three.zip", "JST-9"));
    }
  }

  std::unique_ptr<TraceSequencer2> sequencer() {
    auto made = std::make_unique<TraceSequencer2>(nullptr, dir_.str(), nullptr, nullptr);
    EXPECT_TRUE(made->initialise(lists_, false, nullptr, FtpConnectionSettings()));
    return made;
  }

  // The sequencer read directly.
  std::vector<Seen> expected() {
    const std::unique_ptr<TraceSequencer2> direct = sequencer();
    std::vector<Seen> seen;
    while (!direct->isEmpty()) {
      Seen s;
      const std::unique_ptr<MessageBase> message = direct->getNextDecodedMessage(s.headerChanged);
      EXPECT_NE(message, nullptr);
      if (!message) break;
      s.bytes = bytesOf(*message);
      s.sourceIndex = direct->getCurrentSourceIndex();
      s.timeZone = direct->getCurrentTimeZone();
      s.cfgBackupFiles = direct->getCfgBackupFiles();
      s.esoConfigs = direct->getEsoTraceChannelConfigs().size();
      seen.push_back(std::move(s));
    }
    return seen;
  }

  TempDir dir_;
  std::vector<RdbTraceBlockTbl> lists_;
};

// Read ahead on its thread or, without one, on the caller's: the same messages in the same
// order, each with the sequencer's state as it was right after that message.
void checkHandsOut(ReadAhead& fixture) {
  const std::vector<Seen> reference = fixture.expected();
  ASSERT_GT(reference.size(), 2 * SequencerReadAhead::kBatchMessages);
  size_t changes = 0;
  for (const Seen& s : reference) changes += s.headerChanged ? 1 : 0;
  ASSERT_GE(changes, 2u);
  ASSERT_NE(reference.front().timeZone, reference.back().timeZone);

  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "reading thread" : "caller's thread");
    const std::unique_ptr<TraceSequencer2> sequencer = fixture.sequencer();
    SequencerReadAhead reader(*sequencer);
    if (threaded) reader.start();
    size_t n = 0;
    while (SequencerReadAhead::Item* item = reader.next()) {
      ASSERT_LT(n, reference.size());
      const Seen& want = reference[n];
      ASSERT_NE(item->message, nullptr) << n;
      ASSERT_EQ(bytesOf(*item->message), want.bytes) << n;
      EXPECT_EQ(item->headerChanged, want.headerChanged) << n;
      EXPECT_EQ(item->sourceIndex, want.sourceIndex) << n;
      ASSERT_NE(item->header, nullptr);
      EXPECT_EQ(item->header->timeZone, want.timeZone) << n;
      EXPECT_EQ(item->header->cfgBackupFiles, want.cfgBackupFiles) << n;
      EXPECT_EQ(item->header->cfgBackupFile(-1), want.cfgBackupFiles.at(-1)) << n;
      EXPECT_EQ(item->header->esoConfigs.size(), want.esoConfigs) << n;
      ++n;
    }
    EXPECT_EQ(n, reference.size());
    EXPECT_EQ(reader.next(), nullptr) << "the end stays the end";
    reader.stop();
    EXPECT_TRUE(sequencer->isEmpty());
    bool fatal = true;
    EXPECT_TRUE(sequencer->getErrors(fatal).empty());
    EXPECT_FALSE(fatal);
  }
}

TEST_F(ReadAhead, HandsOutWhatTheSequencerDoesWithItsStateAtEachMessage) {
  checkHandsOut(*this);
}

// Holding: the items of every batch moved past stay as they were, readable, until their batch is
// given back, and a batch given back is refilled until the end, on the reading thread and on the
// caller's; the records decoded into the spent messages of a batch given back are what the
// sequencer decodes. The caller here keeps two batches lent.
void checkHeldBatches(ReadAhead& fixture) {
  const std::vector<Seen> reference = fixture.expected();
  ASSERT_GT(reference.size(), 2 * SequencerReadAhead::kBatchMessages);
  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "reading thread" : "caller's thread");
    const std::unique_ptr<TraceSequencer2> sequencer = fixture.sequencer();
    SequencerReadAhead reader(*sequencer);
    reader.holdBatches();
    if (threaded) reader.start();
    // The items handed out, by batch, oldest first; the first batch not given back.
    std::vector<std::vector<std::pair<size_t, SequencerReadAhead::Item*>>> batches;
    size_t released = 0;
    size_t n = 0;
    const auto unchanged = [&] {
      for (size_t b = released; b < batches.size(); ++b)
        for (const auto& [at, item] : batches[b])
          if (bytesOf(*item->message) != reference[at].bytes) return false;
      return true;
    };
    for (;;) {
      const bool newBatch = reader.nextTakesBatch();
      if (newBatch && reader.lentBatches() >= 2) {
        ASSERT_TRUE(unchanged()) << n;
        reader.releaseBatch();
        ++released;
      }
      SequencerReadAhead::Item* item = reader.next();
      if (item == nullptr) break;
      ASSERT_NE(item->message, nullptr);
      if (newBatch) batches.emplace_back();
      batches.back().emplace_back(n++, item);
      EXPECT_LE(reader.lentBatches(), 2u);
    }
    EXPECT_EQ(n, reference.size());
    EXPECT_GT(released, 0u);
    reader.stop();
    EXPECT_TRUE(unchanged());
  }
}

TEST_F(ReadAhead, HeldBatchesStayReadableUntilGivenBack) {
  checkHeldBatches(*this);
}

// A kept message lives on after its batch has gone back to be refilled, and after the end.
TEST_F(ReadAhead, KeptMessageOutlivesItsBatch) {
  const std::vector<Seen> reference = expected();
  ASSERT_GT(reference.size(), 2 * SequencerReadAhead::kBatchMessages);
  const size_t last = reference.size() - 1;
  struct Case {
    const char* name;
    bool threaded;
    size_t keep;
  };
  for (const Case& c : {Case{"early, thread", true, 3}, Case{"early, caller", false, 3},
                        Case{"last, thread", true, last}, Case{"last, caller", false, last}}) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TraceSequencer2> sequencer = this->sequencer();
    SequencerReadAhead reader(*sequencer);
    if (c.threaded) reader.start();
    EXPECT_EQ(reader.kept(), nullptr);
    size_t n = 0;
    while (SequencerReadAhead::Item* item = reader.next()) {
      if (n++ == c.keep) reader.keep(*item);
    }
    reader.stop();
    ASSERT_NE(reader.kept(), nullptr);
    EXPECT_EQ(bytesOf(*reader.kept()), reference[c.keep].bytes);
  }
}

// Five files per module: each module's two cache buffers are loaded again twice while the
// batches taken from them, their records left in place, wait for their decoding or are being
// filled.
class ReadAheadLongChain : public ReadAhead {
 protected:
  int filesPerModule() const override { return 5; }
};

TEST_F(ReadAheadLongChain, RecordsLeftInReloadedBuffersDecodeAsTheSequencerDoes) {
  checkHandsOut(*this);
  checkHeldBatches(*this);
}

// Stopped early, also with batches read and not handed out: next gives nothing more, the item
// handed out last stays readable, and the messages read ahead go with the reader (the leak
// checker sees any that do not).
TEST_F(ReadAhead, StopsEarlyAndLeavesNothingBehind) {
  const std::vector<Seen> reference = expected();
  for (const bool explicitStop : {true, false}) {
    SCOPED_TRACE(explicitStop ? "stop" : "destructor");
    const std::unique_ptr<TraceSequencer2> sequencer = this->sequencer();
    auto reader = std::make_unique<SequencerReadAhead>(*sequencer);
    reader->start();
    SequencerReadAhead::Item* item = nullptr;
    for (int i = 0; i < 5; ++i) item = reader->next();
    ASSERT_NE(item, nullptr);
    if (explicitStop) {
      reader->stop();
      EXPECT_EQ(reader->next(), nullptr);
      EXPECT_EQ(bytesOf(*item->message), reference[4].bytes);
    }
    reader.reset();
    // The sequencer is the caller's again, further on than the five messages.
    bool changed = false;
    if (!sequencer->isEmpty()) {
      EXPECT_NE(sequencer->getNextDecodedMessage(changed), nullptr);
    }
  }
}

// The same with records that do not decode in every file.
class ReadAheadUndecodable : public ReadAhead {
 protected:
  bool withUndecodable() const override { return true; }
};

// A record that does not decode is handed out as the sequencer decodes it and listed with its
// source's errors as the sequencer lists it: the name of its file, its time in that file's zone
// and its byte position, although it is decoded on another thread than the one that read it,
// after the reading has moved on to further records and files.
TEST_F(ReadAheadUndecodable, ListsUndecodableRecordsAsTheSequencerDoes) {
  std::vector<LockedErrorList::Entry> want;
  {
    const std::unique_ptr<TraceSequencer2> direct = sequencer();
    bool changed = false;
    while (!direct->isEmpty()) ASSERT_NE(direct->getNextDecodedMessage(changed), nullptr);
    bool fatal = true;
    want = direct->getErrors(fatal);
    EXPECT_FALSE(fatal);
  }
  const size_t perFile = (kRecordsPerFile - kUndecodableFirst + kUndecodableStep - 1) / kUndecodableStep;
  ASSERT_EQ(want.size(), 4 * perFile);
  for (int f = 0; f < 4; ++f) {
    const std::string name = "f" + std::to_string(f) + ".qdt @ ";
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [&](const auto& e) { return e.second.find(name) != std::string::npos; }))
        << name;
  }
  const std::vector<Seen> reference = expected();
  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "reading threads" : "caller's thread");
    const std::unique_ptr<TraceSequencer2> sequencer = this->sequencer();
    SequencerReadAhead reader(*sequencer);
    if (threaded) reader.start();
    size_t n = 0;
    size_t invalid = 0;
    while (SequencerReadAhead::Item* item = reader.next()) {
      ASSERT_LT(n, reference.size());
      ASSERT_NE(item->message, nullptr) << n;
      ASSERT_EQ(bytesOf(*item->message), reference[n].bytes) << n;
      invalid += item->message->getMessageId() == MSGID_INVALID ? 1 : 0;
      ++n;
    }
    EXPECT_EQ(n, reference.size());
    EXPECT_EQ(invalid, want.size());
    reader.stop();
    bool fatal = true;
    EXPECT_EQ(sequencer->getErrors(fatal), want);
    EXPECT_FALSE(fatal);
  }
}

}  // namespace
}  // namespace SequencerReadAheadTest
