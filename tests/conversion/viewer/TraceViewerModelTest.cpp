#include "conversion/viewer/TraceViewerModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "TraceViewerFiles.h"
#include "conversion/viewer/TraceViewerModelListener.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/system/FileTimeMessage.h"
#include "support/TempDir.h"

namespace TraceViewerModelTest {

using testsupport::TempDir;
using viewertest::Bytes;

struct Line {
  std::string text;
  bool error = false;
};

Line lineOf(TraceViewerModel& model, int32_t index, bool raw) {
  Line line;
  line.text = model.getMessageText(index, line.error, raw);
  return line;
}

std::vector<std::string> allLines(TraceViewerModel& model, bool raw) {
  std::vector<std::string> lines;
  const int32_t count = static_cast<int32_t>(model.getFilteredCount());
  for (int32_t i = 0; i < count; ++i) lines.push_back(lineOf(model, i, raw).text);
  return lines;
}

// Opens and waits until the full index is there (applyFilter waits for it).
int32_t openReady(TraceViewerModel& model, const std::string& path) {
  const int32_t result = model.open(path);
  model.applyFilter();
  return result;
}

// The channel counts the model reports once it has indexed a file.
struct CountListener : TraceViewerModelListener {
  void messageCountChanged(uint32_t) override {}
  void busyChanged(bool) override {}
  void channelMessageCount(const char* name, uint32_t count) override { counts[name] = count; }
  void channelFound(const IChannel*, const char*) override {}
  std::map<std::string, uint32_t> counts;
};

class TraceViewerModelFixture : public ::testing::Test {
 protected:
  void SetUp() override { viewertest::useLibraryDecoding(); }
  void TearDown() override { TraceViewerModel::setMemorySource(nullptr); }
  TempDir dir_;
};

// Every entry of a file of the trace-file writer, against the independent reader: one entry
// per record and per packed message, lines at the reader's absolute times (packed messages
// prefixed), raw lines at the reader's file positions with the bytes as stored, and packed
// messages dumped with their absolute times.
TEST_F(TraceViewerModelFixture, EntriesMatchTheIndependentReader) {
  const std::string path = viewertest::writeQdt(dir_, "mixed.qdt", viewertest::mixedMessages());
  const std::vector<viewertest::ReaderEntry> expected = viewertest::readerEntries(dir_, path);
  ASSERT_GT(expected.size(), 10u);
  TraceViewerModel model;
  EXPECT_EQ(model.open(path), static_cast<int32_t>(expected.size()));
  model.applyFilter();
  ASSERT_EQ(model.getFilteredCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const viewertest::ReaderEntry& entry = expected[i];
    SCOPED_TRACE("entry " + std::to_string(i) + " id " + std::to_string(entry.messageId));
    const Line decoded = lineOf(model, static_cast<int32_t>(i), false);
    const Line raw = lineOf(model, static_cast<int32_t>(i), true);
    EXPECT_FALSE(decoded.error);
    EXPECT_FALSE(raw.error);
    const std::string prefix = entry.packed ? "|- " : "";
    EXPECT_EQ(decoded.text.substr(0, prefix.size() + 24), prefix + viewertest::timeColumn(entry.absoluteTime))
        << decoded.text;
    EXPECT_EQ(raw.text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(viewertest::dumpedPosition(raw.text), entry.filePosition) << raw.text;
    const Bytes dumped = viewertest::dumpedBytes(raw.text);
    if (entry.packed || entry.messageId == MSGID_CONTAINER) {
      // Containers are dumped as decoded, with their absolute times.
      ASSERT_GE(dumped.size(), 14u) << raw.text;
      EXPECT_EQ(readUInt16BE(dumped.data() + 2), entry.messageId);
      EXPECT_EQ(readUInt64BE(dumped.data() + 6), entry.absoluteTime) << raw.text;
    } else {
      EXPECT_EQ(dumped, entry.record) << raw.text;
    }
    if (entry.lost) {
      EXPECT_NE(decoded.text.find("Start time: " + viewertest::timeColumn(entry.lostStart)), std::string::npos)
          << decoded.text;
    }
  }
}

// The dump's layout, on the worked example of a 16-byte record and on records cut before
// their header ends.
TEST(TraceViewerModelDump, BracketsHeaderFieldsAndListsThePayload) {
  viewertest::useLibraryDecoding();
  struct Case {
    const char* name;
    Bytes record;
    const char* dump;
  };
  const Case cases[] = {
      {"worked example",
       {0x00, 0x0e, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0xab, 0xcd},
       "LEN[00 0e]  ID[00 01]  RES[00 00]  TIME[00 00 00 00 00 00 00 0a]  DATA: ab cd "},
      {"header only",
       {0x00, 0x0c, 0x12, 0x34, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05},
       "LEN[00 0c]  ID[12 34]  RES[00 01]  TIME[00 00 00 00 00 00 00 05]  DATA: "},
      {"cut in the time stamp", {0x00, 0x0e, 0x00, 0x01, 0x00, 0x00, 0x01}, "LEN[00 0e]  ID[00 01]  RES[00 00]  TIME[01 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TraceViewerModel model;
    ASSERT_EQ(openReady(model, viewertest::writeRaw(dir, "dump.qdt", c.record)), 1);
    EXPECT_EQ(lineOf(model, 0, true).text, std::string("00000024  ") + c.dump);
  }
}

// Chunk ends fall anywhere in a record (in its length word, its ID, its payload, a record over
// several chunks): lines, positions and counts stay those of the file held in one chunk.
TEST_F(TraceViewerModelFixture, ChunkEndsInsideRecordsChangeNothing) {
  const std::string path = viewertest::writeQdt(dir_, "mixed.qdt", viewertest::mixedMessages());
  const std::vector<viewertest::ReaderEntry> records = viewertest::readerEntries(dir_, path);
  uint64_t containerAt = 0;
  for (const auto& entry : records) {
    if (entry.messageId == MSGID_CONTAINER) containerAt = entry.filePosition - 36;
  }
  ASSERT_GT(containerAt, 0u);
  TraceViewerModel whole;
  const int32_t count = openReady(whole, path);
  const std::vector<std::string> decoded = allLines(whole, false);
  const std::vector<std::string> raw = allLines(whole, true);
  struct Case {
    const char* name;
    uint64_t chunkLimit;
  };
  const Case cases[] = {
      {"length word split", containerAt + 1},
      {"message ID split", containerAt + 3},
      {"payload split", containerAt + 20},
      {"records over several chunks", 16},
      {"odd size", 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceViewerModel model;
    model.setChunkLimit(c.chunkLimit);
    CountListener listener;
    model.addListener(&listener);
    EXPECT_EQ(model.open(path), count);
    // Lines of the preliminary index while the model thread may still run, then of the full one.
    EXPECT_EQ(lineOf(model, count - 1, true).text, raw.back());
    model.applyFilter();
    EXPECT_EQ(allLines(model, false), decoded);
    EXPECT_EQ(allLines(model, true), raw);
    EXPECT_EQ(listener.counts.at("CAN #1"), 3u);
  }
}

// Time stamps count from the first file-time record with a time: lines and the dumps of packed
// messages show them shifted, the dumps of other records as stored. Without such a record they
// are shown as stored.
TEST_F(TraceViewerModelFixture, TimesCountFromTheFirstFileTimeRecordWithATime) {
  const uint64_t fileTime = 1'700'000'000'000'000;
  const Bytes can = viewertest::recordOf(*viewertest::canMessages(1)[0]);
  Bytes relativeCan = can;
  writeUInt64BE(relativeCan.data() + 6, 250'000);
  const Bytes zeroTime = viewertest::recordOf(FileTimeMessage(0, 0));
  const Bytes realTime = viewertest::recordOf(FileTimeMessage(fileTime, 0));
  struct Case {
    const char* name;
    Bytes data;
    uint64_t shownTime;
  };
  const Case cases[] = {
      {"no file-time record", relativeCan, 250'000},
      {"file time 0 is passed over", [&] {
         Bytes d = zeroTime;
         d.insert(d.end(), realTime.begin(), realTime.end());
         d.insert(d.end(), relativeCan.begin(), relativeCan.end());
         return d;
       }(),
       fileTime + 250'000},
      {"record before the file-time record is shifted too", [&] {
         Bytes d = relativeCan;
         d.insert(d.end(), realTime.begin(), realTime.end());
         return d;
       }(),
       fileTime + 250'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TraceViewerModel model;
    ASSERT_GT(openReady(model, viewertest::writeRaw(dir, "time.qdt", c.data)), 0);
    for (int32_t i = 0; i < static_cast<int32_t>(model.getFilteredCount()); ++i) {
      const std::string raw = lineOf(model, i, true).text;
      const Bytes dumped = viewertest::dumpedBytes(raw);
      if (readUInt16BE(dumped.data() + 2) != MSGID_CAN_EXT) continue;
      EXPECT_EQ(dumped, relativeCan);
      EXPECT_EQ(lineOf(model, i, false).text.substr(0, 24), viewertest::timeColumn(c.shownTime));
    }
  }
}

// Lines of records that do not decode, and of indices out of range.
TEST_F(TraceViewerModelFixture, UndecodableRecordsAndBadIndicesGiveTextsNotExceptions) {
  const Bytes unknown = {0x00, 0x0e, 0x77, 0x77, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xab, 0xcd};
  // A container record shorter than its fixed fields.
  const Bytes shortContainer = {0x00, 0x0e, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff};
  struct Case {
    const char* name;
    Bytes data;
    int32_t invalidMessageMode;
    int32_t index;
    const char* expectedPart;
    bool error;
  };
  const Case cases[] = {
      {"unknown message ID kept as invalid", unknown, 1, 0, "Invalid Message: Id=0x7777", false},
      {"unknown message ID without kept invalid messages", unknown, 0, 0, "Invalid Message: Id=0x7777", false},
      {"container that does not decode", shortContainer, 1, 0, "Couldn't decode message", false},
      {"index equal to the count", unknown, 1, 1, "Invalid index", true},
      {"negative index", unknown, 1, -1, "Invalid index", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TraceViewerModel model;
    ASSERT_EQ(openReady(model, viewertest::writeRaw(dir, "bad.qdt", c.data)), 1);
    setInvalidMessageMode(c.invalidMessageMode);
    const Line line = lineOf(model, c.index, false);
    setInvalidMessageMode(1);
    EXPECT_NE(line.text.find(c.expectedPart), std::string::npos) << line.text;
    EXPECT_EQ(line.error, c.error);
  }
}

// Damaged and refused files: a clear result or a line that shows the damage, and an index that
// ends (the test would hang otherwise). A length word too small for a record header ends the
// index with one entry, however much follows.
TEST_F(TraceViewerModelFixture, DamagedFilesOpenWithAClearResult) {
  const std::vector<std::unique_ptr<MessageBase>> messages = viewertest::canMessages(3);
  Bytes good;
  for (const auto& m : messages) {
    const Bytes r = viewertest::recordOf(*m);
    good.insert(good.end(), r.begin(), r.end());
  }
  const auto with = [&good](const Bytes& tail) {
    Bytes d = good;
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
  };
  struct Case {
    const char* name;
    std::string content;  // the whole file when set
    Bytes data;           // else the data part after a valid header
    int32_t result;
    const char* lastLinePart;
    bool lastLineError;
  };
  const std::string header(TraceFileFormat::kQdtMagic.begin(), TraceFileFormat::kQdtMagic.end());
  const Case cases[] = {
      {"empty file", "-", {}, TraceViewerModel::kInvalidFile, nullptr, false},
      {"wrong magic", std::string(40, 'x'), {}, TraceViewerModel::kInvalidFile, nullptr, false},
      {"header cut short", header.substr(0, 20), {}, TraceViewerModel::kInvalidFile, nullptr, false},
      {"header without records", "", {}, 0, nullptr, false},
      {"last record cut short", "", Bytes(good.begin(), good.end() - 2), 3, "Invalid message length", true},
      {"one byte after the records", "", with({0x00}), 4, "Invalid Message", true},
      {"length word too small, then noise", "", with(Bytes(4096, 0)), 4, "Invalid Message", false},
      {"length word past the end", "", with({0xff, 0xff, 0x00, 0x0b, 0x01}), 4, "Invalid message length", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path;
    if (c.content == "-") {
      path = dir.file("empty.qdt");
      testsupport::writeFile(path, "");
    } else if (!c.content.empty()) {
      path = dir.file("bad.qdt");
      testsupport::writeFile(path, c.content);
    } else {
      path = viewertest::writeRaw(dir, "bad.qdt", c.data);
    }
    TraceViewerModel model;
    EXPECT_EQ(model.open(path), c.result);
    model.applyFilter();
    if (c.lastLinePart == nullptr) continue;
    EXPECT_EQ(model.getFullCount(), static_cast<size_t>(c.result));
    const Line last = lineOf(model, c.result - 1, false);
    EXPECT_NE(last.text.find(c.lastLinePart), std::string::npos) << last.text;
    EXPECT_EQ(last.error, c.lastLineError) << last.text;
    EXPECT_EQ(lineOf(model, 0, false).text.find("Invalid"), std::string::npos);
  }
  TraceViewerModel model;
  EXPECT_EQ(model.open(dir_.file("missing.qdt")), TraceViewerModel::kCannotOpen);
}

// Hiding channel names: the filtered view is the full one without their entries, the count
// drops by their channel counts, and the mappings lead to the same lines both ways. Hiding
// every name leaves nothing.
TEST_F(TraceViewerModelFixture, FilterHidesChannelsAndMappingsFollowTheView) {
  const std::string path = viewertest::writeQdt(dir_, "mixed.qdt", viewertest::mixedMessages());
  TraceViewerModel model;
  CountListener listener;
  model.addListener(&listener);
  const int32_t full = openReady(model, path);
  const std::vector<std::string> fullLines = allLines(model, false);
  std::vector<std::string> names;
  for (const auto& [name, count] : listener.counts) names.push_back(name);
  ASSERT_GE(names.size(), 4u);

  struct Case {
    const char* name;
    std::vector<std::string> hidden;
  };
  const Case cases[] = {
      {"one CAN channel", {"CAN #1"}},
      {"two channels", {"CAN #0", "CONTAINER"}},
      {"name of no entry", {"FlexRay #9"}},
      {"every name", names},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : c.hidden) model.updateFilter(name, true);
    uint32_t hiddenCount = 0;
    for (const std::string& name : c.hidden) hiddenCount += listener.counts.count(name) ? listener.counts[name] : 0;
    const uint32_t shown = model.applyFilter();
    EXPECT_EQ(shown, static_cast<uint32_t>(full) - hiddenCount);
    std::vector<std::string> expected;
    for (int32_t j = 0; j < full; ++j) {
      const int32_t k = model.getFilteredMessageIndex(j);
      if (k < 0) continue;
      EXPECT_EQ(lineOf(model, k, false).text, fullLines[static_cast<size_t>(j)]);
      EXPECT_EQ(model.getOrigMessageIndex(k), j);
      expected.push_back(fullLines[static_cast<size_t>(j)]);
    }
    EXPECT_EQ(allLines(model, false), expected);
    EXPECT_EQ(model.getOrigMessageIndex(static_cast<int32_t>(shown)), -1);
    EXPECT_EQ(model.getFilteredMessageIndex(full), -1);
    for (const std::string& name : c.hidden) model.updateFilter(name, false);
    EXPECT_EQ(model.applyFilter(), static_cast<uint32_t>(full));
  }
}

// Once names are shown again, the view stays filtered until the next refresh, and the mapping
// still names the entry whose line the view shows (not the same index in the full list).
TEST_F(TraceViewerModelFixture, MappingFollowsTheViewUntilTheNextRefresh) {
  const std::string path = viewertest::writeQdt(dir_, "mixed.qdt", viewertest::mixedMessages());
  TraceViewerModel model;
  openReady(model, path);
  const std::vector<std::string> fullLines = allLines(model, false);
  model.updateFilter("CAN #0", true);
  const uint32_t shown = model.applyFilter();
  model.updateFilter("CAN #0", false);
  for (int32_t k = 0; k < static_cast<int32_t>(shown); ++k) {
    const int32_t j = model.getOrigMessageIndex(k);
    ASSERT_GE(j, 0);
    EXPECT_EQ(fullLines[static_cast<size_t>(j)], lineOf(model, k, false).text) << "filtered entry " << k;
  }
}

// Holds the model thread at the start of the full index (its first busyChanged), so that lines
// come from the preliminary index until release.
class HoldingListener : public TraceViewerModelListener {
 public:
  void messageCountChanged(uint32_t) override {}
  void busyChanged(bool busy) override {
    std::unique_lock lock(mutex_);
    if (busy) released_.wait(lock, [this] { return !holding_; });
  }
  void channelMessageCount(const char*, uint32_t) override {}
  void channelFound(const IChannel*, const char*) override {}
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = true;
};

// Restores the decoding of library start-up however the test ends.
struct InvalidMessageModeGuard {
  explicit InvalidMessageModeGuard(int32_t mode) { setInvalidMessageMode(mode); }
  ~InvalidMessageModeGuard() { setInvalidMessageMode(1); }
};

// A container record put together field by field: count byte, compression byte, the channel
// list (channelCount, when set, is written in place of its length), the fill and the payload.
struct ContainerBytes {
  uint8_t count = 0;
  uint8_t compression = 0;
  Bytes channels;
  int channelCount = -1;
  Bytes fill;
  Bytes payload;

  Bytes record() const {
    Bytes r(14, 0);
    writeUInt16BE(r.data() + 2, MSGID_CONTAINER);
    writeUInt64BE(r.data() + 6, 400);
    const uint8_t fields[15] = {0x00, 0x0b, count, compression, 0, 0, 0, 0, 0, 0, 0x01, 0x90,
                                static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size()),
                                static_cast<uint8_t>(channelCount >= 0 ? channelCount : channels.size())};
    r.insert(r.end(), fields, fields + sizeof fields);
    for (const Bytes* part : {&channels, &fill, &payload}) r.insert(r.end(), part->begin(), part->end());
    writeUInt16BE(r.data(), static_cast<uint16_t>(r.size() - 2));
    return r;
  }
};

Bytes packed(const Bytes& record) {
  Bytes p = {0x55, 0xaa};
  p.insert(p.end(), record.begin(), record.end());
  return p;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The preliminary index counts the messages of a container without decoding it: it must come to
// the entries the full index finds by decoding, with the same lines, for containers whose count
// byte, sync words, record lengths, fill and channel list disagree with their payload, for
// compressed ones (decoded to count), and for packed records that decode to nothing (counted when
// kept as invalid messages, else not), wherever chunk ends fall.
TEST_F(TraceViewerModelFixture, PreliminaryIndexHasTheEntriesOfTheFullIndex) {
  const std::vector<std::unique_ptr<MessageBase>> cans = viewertest::canMessages(4);
  std::vector<Bytes> frames;
  for (const auto& m : cans) frames.push_back(packed(viewertest::recordOf(*m)));
  const Bytes three = joined({frames[0], frames[1], frames[2]});
  // A packed record of a bare header: with its sync word 16 bytes, too few to be split off.
  const Bytes bareHeader = packed({0x00, 0x0c, 0x00, 0x0b, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00});
  // One byte more: split off, but no CAN frame decodes from it.
  const Bytes undecodable = packed({0x00, 0x0d, 0x00, 0x0b, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00});
  const Bytes unknownId = packed({0x00, 0x0e, 0x77, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0xab, 0xcd});
  Bytes noSync = three;
  noSync[frames[0].size()] = 0x00;
  Bytes pastPayload = three;
  writeUInt16BE(pastPayload.data() + frames[0].size() + 2, 0x0100);
  std::vector<const MessageBase*> pointers;
  for (const auto& m : cans) pointers.push_back(m.get());
  const Bytes compressed = viewertest::recordOf(ContainerMessage(true, pointers));
  const Bytes before = viewertest::recordOf(*cans[0]);
  const Bytes after = viewertest::recordOf(*cans[3]);

  struct Case {
    const char* name;
    Bytes container;
    // Messages the container unpacks into with undecodable records kept / dropped.
    int32_t keptInvalid;
    int32_t droppedInvalid;
    bool containerLast = false;
  };
  const Case cases[] = {
      {"count byte equals the records", ContainerBytes{3, 0, {}, -1, {0xff, 0xff, 0xff}, three}.record(), 3, 3},
      {"count byte below the records", ContainerBytes{2, 0, {}, -1, {0xff, 0xff, 0xff}, three}.record(), 2, 2},
      {"count byte above the records", ContainerBytes{5, 0, {}, -1, {0xff, 0xff, 0xff}, three}.record(), 3, 3},
      {"count byte 0", ContainerBytes{0, 0, {}, -1, {0xff, 0xff, 0xff}, three}.record(), 0, 0},
      {"second sync word missing", ContainerBytes{3, 0, {}, -1, {0xff, 0xff, 0xff}, noSync}.record(), 1, 1},
      {"second record runs past the payload", ContainerBytes{3, 0, {}, -1, {0xff, 0xff, 0xff}, pastPayload}.record(),
       1, 1},
      {"16 bytes left are not split off", ContainerBytes{2, 0, {}, -1, {0xff, 0xff, 0xff}, joined({frames[0], bareHeader})}.record(),
       1, 1},
      {"17 bytes are, and decode to nothing",
       ContainerBytes{2, 0, {}, -1, {0xff, 0xff, 0xff}, joined({frames[0], undecodable})}.record(), 2, 1},
      {"packed record of an unknown ID", ContainerBytes{2, 0, {}, -1, {0xff, 0xff, 0xff}, joined({unknownId, frames[1]})}.record(),
       2, 1},
      {"one channel and its fill", ContainerBytes{3, 0, {0x02}, -1, {0xff, 0xff}, three}.record(), 3, 3},
      {"three channels, no fill", ContainerBytes{3, 0, {0x00, 0x01, 0x02}, -1, {}, three}.record(), 3, 3},
      {"fill left out: payload read from the channel list's end", ContainerBytes{3, 0, {}, -1, {}, three}.record(), 3,
       3},
      {"fill not all 0xFF is payload", ContainerBytes{3, 0, {}, -1, {0xff, 0xff, 0x00}, three}.record(), 0, 0},
      {"channel list longer than the record", ContainerBytes{3, 0, {0x01}, 200, {}, {}}.record(), 0, 0},
      {"record shorter than its fields", Bytes{0x00, 0x0e, 0x00, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x90, 0x00, 0x0b},
       0, 0},
      {"compressed payload", compressed, 4, 4},
      {"container cut by the end of the data", [&] {
         Bytes cut = ContainerBytes{3, 0, {}, -1, {0xff, 0xff, 0xff}, three}.record();
         cut.resize(cut.size() - 5);
         return cut;
       }(),
       0, 0, true},
  };
  for (const Case& c : cases) {
    const Bytes data = c.containerLast ? joined({before, after, c.container}) : joined({before, c.container, after});
    TempDir dir;
    const std::string path = viewertest::writeRaw(dir, "containers.qdt", data);
    for (const int32_t mode : {1, 0}) {
      for (const uint64_t chunkLimit : {uint64_t{0}, uint64_t{16}, uint64_t{41}}) {
        SCOPED_TRACE(std::string(c.name) + ", invalid-message mode " + std::to_string(mode) + ", chunks of " +
                     std::to_string(chunkLimit));
        const InvalidMessageModeGuard guard(mode);
        HoldingListener holding;
        TraceViewerModel model;
        model.setChunkLimit(chunkLimit);
        model.addListener(&holding);
        const int32_t count = model.open(path);
        EXPECT_EQ(count, 3 + (mode == 1 ? c.keptInvalid : c.droppedInvalid));
        std::vector<std::string> preliminary;
        for (int32_t i = 0; i < count; ++i) {
          preliminary.push_back(lineOf(model, i, false).text + " | " + lineOf(model, i, true).text);
        }
        holding.release();
        EXPECT_EQ(model.applyFilter(), static_cast<uint32_t>(count));
        std::vector<std::string> full;
        for (int32_t i = 0; i < static_cast<int32_t>(model.getFilteredCount()); ++i) {
          full.push_back(lineOf(model, i, false).text + " | " + lineOf(model, i, true).text);
        }
        EXPECT_EQ(preliminary, full);
        model.stop();
        model.removeListener(&holding);
      }
    }
  }
}

// A file refused for memory leaves the lines of the file opened before.
TEST_F(TraceViewerModelFixture, OpenRefusedForMemoryKeepsTheCurrentFile) {
  const std::string first = viewertest::writeQdt(dir_, "first.qdt", viewertest::mixedMessages());
  const std::string second = viewertest::writeQdt(dir_, "second.qdt", viewertest::canMessages(50));
  TraceViewerModel model;
  const int32_t count = openReady(model, first);
  const std::vector<std::string> lines = allLines(model, false);
  TraceViewerModel::setMemorySource([]() -> uint64_t { return TraceViewerModel::kMemoryReserve; });
  EXPECT_EQ(model.open(second), TraceViewerModel::kNoMemory);
  EXPECT_EQ(model.applyFilter(), static_cast<uint32_t>(count));
  EXPECT_EQ(allLines(model, false), lines);
  TraceViewerModel::setMemorySource([]() -> uint64_t { return 0; });  // unknown: refuses nothing
  EXPECT_EQ(openReady(model, second), 53);
}

}  // namespace TraceViewerModelTest
