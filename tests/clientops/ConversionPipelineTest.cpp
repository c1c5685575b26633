// The writers of a conversion on threads of their own: several writers, shared and of their own,
// each take their messages in the routing's order and split where they would without threads
// (the same files, byte for byte, ASCII traces read back by python-can), their bytes written on
// threads of their own; everything that reaches the host happens on the routing's thread; a
// writer that fails stops the lanes and its failure reaches the routing once; a cancel while the
// queues are full drops what is queued and leaves nothing; the steps queued and the messages lent
// stay within their bounds, and the routing goes on reporting while it waits for a writer; the
// outputs finish side by side on their lanes before they are named, a failed or cancelled close
// as without them; a full disk under one writer leaves the others complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "clientops/ConversionPipeline.h"
#include "clientops/OutputFileWriter.h"
#include "clientops/SpanFileRouter.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/output/IConversionOutputOwner.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/asc/CANoeFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/QdSimpleException.h"
#include "messages/system/MarkerMessage.h"
#include "rdb/RdbWrapper.h"
#include "support/LoggerImage.h"
#include "support/OutputFilesSupport.h"
#include "support/ScriptedLineWriter.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerReadAhead.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/TraceSequencer2.h"

namespace ConversionPipelineTest {
namespace {

namespace fs = std::filesystem;
using outputfilestest::canFrame;
using outputfilestest::framesOf;
using outputfilestest::isTemporaryName;
using testsupport::TempDir;

constexpr uint64_t T0 = 1700000000000000;  // 2023-11-14 22:13:20 UTC
constexpr uint32_t kSeed = 20261223;
constexpr uint8_t kChannels = 4;

// ---- the test writers: lines of their own, scripted

inline constexpr char kLines[] = "PIPE_LINES";
inline constexpr char kGated[] = "PIPE_GATED";
inline constexpr char kFailing[] = "PIPE_FAILING";

testsupport::LineWriterScript& behaviour(const std::string& id) { return testsupport::lineWriterScript(id); }

void registerFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerAllMessageFactories();
    testsupport::registerScriptedLineWriter<kLines>();
    testsupport::registerScriptedLineWriter<kGated>();
    testsupport::registerScriptedLineWriter<kFailing>();
    registerFormat(CANoeFile::formatDescription(), [] { return static_cast<ostrelin::IConversionFile*>(new CANoeFile()); });
  });
}

// ---- the client as the writing sees it: every call noted with its thread

class Host final : public OutputFilesHost {
 public:
  int32_t maxOutputSizeMB() override { return seen(), maxMB; }
  bool isMidnightSplittingActive() override { return seen(), false; }
  bool isConversionCancelled() override { return seen(), cancelled.load(); }
  void setLastError(int32_t code, const std::string& text) override {
    seen();
    errorCode = code;
    errorText = text;
  }
  std::string lastErrorText() override { return seen(), "error " + std::to_string(errorCode) + ": " + errorText; }
  void onStatusText(const std::string& text) override {
    seen();
    texts.push_back(text);
  }
  void writeLog(LogLevel, std::string_view, std::string_view) override { seen(); }

  // The threads that called: only the routing's may.
  void seen() {
    std::lock_guard<std::mutex> lock(threadsMutex);
    threads.insert(std::this_thread::get_id());
  }
  std::set<std::thread::id> callers() {
    std::lock_guard<std::mutex> lock(threadsMutex);
    return threads;
  }

  int32_t maxMB = 30;
  std::atomic<bool> cancelled{false};
  int32_t errorCode = 0;
  std::string errorText;
  std::vector<std::string> texts;
  std::mutex threadsMutex;
  std::set<std::thread::id> threads;
};

// The owner of the outputs, as the client forwards to the writing.
class Owner final : public IConversionOutputOwner {
 public:
  Owner(OutputFileWriter& writer, Host& host) : writer_(writer), host_(host) {}
  int32_t onOutputFileExists(const std::string&) override { return host_.seen(), 1; }
  bool requestShorterFolder(size_t, std::string&) override { return host_.seen(), false; }
  int32_t getLanguageID() const override { return 1; }
  bool closeAndRenameTraceFile(ConversionFileWrapper* wrapper) override {
    host_.seen();
    return writer_.closeAndRenameTraceFile(wrapper);
  }

 private:
  OutputFileWriter& writer_;
  Host& host_;
};

// CAN frames at 100 µs steps on channels 1 to 4 drawn at random, seeded; channel 1 as often as
// weight says against each of the others.
std::vector<std::unique_ptr<MessageBase>> frames(size_t count, uint32_t weight = 1) {
  std::mt19937 rng(kSeed);
  std::vector<std::unique_ptr<MessageBase>> out;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t draw = rng() % (weight + kChannels - 1);
    const auto channel = static_cast<uint8_t>(draw < weight ? 1 : draw - weight + 2);
    out.push_back(std::make_unique<CANExtTraceMessage>(canFrame(T0 + 100 * i, 0x100 + channel, channel)));
  }
  return out;
}

// One conversion of channels 1 to 4: each into a writer of its own (an ASCII trace, channel 1's
// of the format given) and, when shared is given, all into one writer of that format; one span
// over everything.
struct Conversion {
  Conversion(const std::string& folder, const char* shared, const char* firstOwn = "CANOE") {
    settings.setConvertedFilesInSubDirsActive(0);
    for (uint8_t c = 1; c <= kChannels; ++c) {
      image.addChannel(CH_CAN, c, "Bus" + std::to_string(c));
      set.addChannel(CH_CAN, c, c == 1 ? firstOwn : "CANOE", -1, 1, 0, false, 0);
      if (shared != nullptr) set.addChannel(CH_CAN, c, shared, 1, 1, 0, false, 0);
    }
    set.addTimeSpan(T0 - 1, T0 + 3600000000ull, 0);
    set.validate(image);
    manager = std::make_unique<TraceFileManager>(nullptr, settings, &image, &databases, &owner);
    EXPECT_TRUE(manager->createTraceFiles(set, folder)) << manager->getLastError().second;
    for (size_t p = 0; p < files().size(); ++p) files().at(p)->setTimeZone("UTC0");
  }
  ConversionFileContainer& files() { return manager->getTraceFiles(); }
  // The message to the writers of its span, as the conversion's loop routes it.
  void route(const MessageBase& message) { router.writeMessageToSpanFiles(message, spans(), *manager, closed, nextSplit, "UTC0"); }
  const std::vector<ConversionSpan>& spans() { return set.getDataSelectionSpans(); }

  Host host;
  OutputFileWriter writer{host};
  SpanFileRouter router{writer, host};
  Owner owner{writer, host};
  ClientPropertiesWrapper settings;
  testsupport::LoggerImage image;
  DatabaseAssignmentList databases;
  ConversionSet set;
  std::unique_ptr<TraceFileManager> manager;
  std::vector<bool> closed = std::vector<bool>(1, false);
  std::vector<uint64_t> nextSplit = std::vector<uint64_t>(1, 0);
};

// The time stamps of the frames of each channel key, in order.
std::map<int64_t, std::vector<uint64_t>> timesByChannel(const std::vector<std::unique_ptr<MessageBase>>& messages) {
  std::map<int64_t, std::vector<uint64_t>> times;
  for (const auto& message : messages) times[message->getChannelKey()].push_back(message->getTimeStamp());
  return times;
}

// The channel key of the frame at t.
int64_t channelOf(const std::vector<std::unique_ptr<MessageBase>>& messages, uint64_t t) {
  for (const auto& message : messages)
    if (message->getTimeStamp() == t) return message->getChannelKey();
  return -1;
}

// The files of a folder by name, with their contents.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder))
    contents[entry.path().filename().string()] = testsupport::readFile(entry.path());
  return contents;
}

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFormats();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    for (const char* id : {kLines, kGated, kFailing}) behaviour(id).reset();
  }
  TempDir dir;
};

// Several writers, each of its own channel, and one of all channels that is split by size every
// few lines: with threads the same files come out as without, each ASCII trace holds its
// channel's frames in order (python-can), the shared writer's parts every frame once in order,
// and nothing reached the host from another thread than the routing's.
TEST_F(Pipeline, EachWriterTakesItsMessagesInOrderAndSplitsWhereItWouldWithoutThreads) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const std::vector<std::unique_ptr<MessageBase>> messages = frames(6000);
  // 17 lines to a part of the shared writer: the 1 MiB limit is passed at the 17th line.
  behaviour(kLines).bytesPerLine = 64 * 1024;

  const auto convert = [&](const std::string& folder, const ConversionPipeline::Options* options) {
    fs::create_directories(folder);
    Conversion conversion(folder, kLines);
    conversion.host.maxMB = 1;
    std::unique_ptr<ConversionPipeline> pipeline;
    if (options != nullptr) pipeline = std::make_unique<ConversionPipeline>(conversion.writer, conversion.files(), *options);
    // The writers of lanes hand their bytes to threads of their own; without lanes they write.
    for (size_t p = 0; p < conversion.files().size(); ++p) {
      auto& file = dynamic_cast<TraceFileBase&>(conversion.files().at(p)->getWriter());
      EXPECT_EQ(file.writesBehind(), pipeline != nullptr) << p;
    }
    for (const auto& message : messages) conversion.route(*message);
    if (pipeline) {
      EXPECT_TRUE(pipeline->finish(false));
      EXPECT_GE(pipeline->laneCount(), 1u);
    }
    EXPECT_TRUE(conversion.writer.closeTraceFiles(conversion.files())) << conversion.host.errorText;
    const std::set<std::thread::id> callers = conversion.host.callers();
    EXPECT_EQ(callers, std::set<std::thread::id>{std::this_thread::get_id()});
    return contentsOf(folder);
  };
  const std::map<std::string, std::string> plain = convert(dir.str() + "/plain", nullptr);
  ASSERT_GT(plain.size(), kChannels + 2u) << "the shared writer was split";

  struct Case {
    const char* name;
    ConversionPipeline::Options options;
  };
  ConversionPipeline::Options shared;
  shared.maxLanes = 2;
  shared.laneCapacity = 8;
  const std::map<int64_t, std::vector<uint64_t>> wanted = timesByChannel(messages);
  std::vector<std::string> allLines;
  for (const auto& message : messages)
    allLines.push_back(std::to_string(message->getTimeStamp()) + " " + std::to_string(message->getChannelKey()));
  const Case cases[] = {{"a lane per writer", {}}, {"two lanes of eight steps", shared}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.str() + "/case" + std::to_string(&c - cases);
    const std::map<std::string, std::string> threaded = convert(folder, &c.options);
    EXPECT_EQ(threaded, plain);

    std::map<int64_t, std::vector<uint64_t>> seen;
    std::vector<std::vector<std::string>> parts;
    for (const auto& [name, text] : threaded) {
      ASSERT_FALSE(isTemporaryName(name)) << name;
      if (fs::path(name).extension() == ".asc") {
        const std::vector<uint64_t> times = framesOf(dir, folder + "/" + name);
        ASSERT_FALSE(times.empty()) << name;
        seen[channelOf(messages, times[0])] = times;
      } else {
        std::vector<std::string>& part = parts.emplace_back();
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) part.push_back(line);
      }
    }
    EXPECT_EQ(seen, wanted);
    // The parts of the shared writer, by their first line's time, hold every frame once in order.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return std::stoull(a[0]) < std::stoull(b[0]); });
    std::vector<std::string> lines;
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    EXPECT_EQ(lines, allLines);
  }
}

// What the writers tell the conversion's listener (refused messages, markers) reaches it in the
// order of the routing, as without threads, and on the routing's thread.
TEST_F(Pipeline, WhatTheWritersTellTheListenerArrivesInRoutingOrderOnTheRoutingThread) {
  std::vector<std::unique_ptr<MessageBase>> messages = frames(3000);
  for (size_t i = 50; i < messages.size(); i += 100)
    messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(i),
                    std::make_unique<MarkerMessage>(static_cast<uint16_t>(i), messages[i]->getTimeStamp()));
  // Every writer refuses channel 3's frames.
  behaviour(kLines).refusedKey = canFrame(0, 0, 3).getChannelKey();

  struct Listener final : ostrelin::ConversionFileListener {
    void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
      note(formatId + " refused " + std::to_string(message.getTimeStamp()));
    }
    void onMarker(uint16_t number) override { note("marker " + std::to_string(number)); }
    void onNewFileRequired() override { note("new file"); }
    int32_t onFileExists(const std::string&) override { return 0; }
    void note(const std::string& text) {
      heard.push_back(text);
      threads.insert(std::this_thread::get_id());
    }
    std::vector<std::string> heard;
    std::set<std::thread::id> threads;
  };
  const auto convert = [&](const std::string& folder, bool threaded) {
    fs::create_directories(folder);
    Conversion conversion(folder, kLines, kLines);
    Listener listener;
    std::unique_ptr<ConversionPipeline> pipeline;
    if (threaded) {
      pipeline = std::make_unique<ConversionPipeline>(conversion.writer, conversion.files());
      pipeline->addListener(listener);
    } else {
      for (size_t p = 0; p < conversion.files().size(); ++p) conversion.files().at(p)->addListener(&listener);
    }
    for (const auto& message : messages) conversion.route(*message);
    if (pipeline) {
      EXPECT_TRUE(pipeline->finish(false));
    }
    EXPECT_TRUE(conversion.writer.closeTraceFiles(conversion.files()));
    EXPECT_EQ(listener.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    return listener.heard;
  };
  const std::vector<std::string> plain = convert(dir.str() + "/plain", false);
  ASSERT_GT(plain.size(), 2 * 30u);
  EXPECT_EQ(convert(dir.str() + "/threaded", true), plain);
}

// A writer that fails among several: its failure reaches the routing (the writer's exception,
// or false with the writer's error when its file cannot be finished at a split), once; the
// others stop at their current message and the first error stays the last error.
TEST_F(Pipeline, AFailingWriterStopsTheLanesAndItsFailureReachesTheRoutingOnce) {
  const std::vector<std::unique_ptr<MessageBase>> messages = frames(20000);
  struct Case {
    const char* name;
    bool throws;
  };
  for (const Case& c : {Case{"throws", true}, Case{"cannot finish its part", false}}) {
    SCOPED_TRACE(c.name);
    behaviour(kFailing).reset();
    if (c.throws) {
      behaviour(kFailing).throwAt = 700;
    } else {
      behaviour(kFailing).bytesPerLine = 64 * 1024;
      behaviour(kFailing).failClose = true;
    }
    const std::string folder = dir.str() + "/" + (c.throws ? "throws" : "close");
    fs::create_directories(folder);
    Conversion conversion(folder, kFailing);
    conversion.host.maxMB = 1;
    ConversionPipeline pipeline(conversion.writer, conversion.files());
    std::string thrown;
    size_t routed = 0;
    try {
      for (const auto& message : messages) {
        conversion.route(*message);
        ++routed;
      }
      EXPECT_FALSE(pipeline.finish(false));
    } catch (const QdSimpleException& e) {
      thrown = std::string("routing: ") + e.what();
    } catch (const std::runtime_error& e) {
      thrown = std::string("writer: ") + e.what();
    }
    // Reported once: afterwards the pipeline only says it failed.
    EXPECT_FALSE(pipeline.finish(false));
    if (c.throws) {
      EXPECT_EQ(thrown, "writer: PIPE_FAILING refused write 700");
      EXPECT_EQ(conversion.host.errorCode, 0);
    } else {
      // Error 23 with the part that could not be finished, by the final name it would have had.
      EXPECT_EQ(conversion.host.errorCode, 23);
      EXPECT_FALSE(isTemporaryName(fs::path(conversion.host.errorText).filename().string()))
          << conversion.host.errorText;
      EXPECT_EQ(fs::path(conversion.host.errorText).extension(), ".lines");
    }
    EXPECT_LT(behaviour(kFailing).written.load(), messages.size());
  }
}

// A cancel while a writer holds its lane and the queues are full: the routing waits with at
// most each lane's capacity of steps queued and one chunk gathered; once cancelled the held
// writer ends its step and its lane drops the rest, the routing ends after its message, and
// closing discards every output.
TEST_F(Pipeline, ACancelWhileTheQueuesAreFullDropsWhatIsQueuedAndLeavesNothing) {
  const std::vector<std::unique_ptr<MessageBase>> messages = frames(5000);
  const std::string folder = dir.str() + "/out";
  fs::create_directories(folder);
  // Channel 1's writer holds its first message at the gate.
  Conversion conversion(folder, nullptr, kGated);
  behaviour(kGated).closeGate();
  constexpr size_t kCapacity = 16;
  std::mutex mutex;
  std::condition_variable changed;
  bool routerWaits = false;
  size_t queued = 0;
  std::unique_ptr<ConversionPipeline> pipeline;
  ConversionPipeline::Options options;
  options.laneCapacity = kCapacity;
  options.cancelled = [&conversion] { return conversion.host.cancelled.load(); };
  options.onRouterWait = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    routerWaits = true;
    queued = pipeline->queuedSteps();
    changed.notify_all();
  };
  std::atomic<size_t> routed{0};
  bool finished = false;
  std::thread routing([&] {
    pipeline = std::make_unique<ConversionPipeline>(conversion.writer, conversion.files(), options);
    for (const auto& message : messages) {
      conversion.route(*message);
      ++routed;
      if (conversion.host.isConversionCancelled()) break;
    }
    finished = pipeline->finish(true);
    conversion.writer.closeTraceFiles(conversion.files());
  });
  behaviour(kGated).waitUntilHeld();
  {
    // The routing cannot pass the held lane for long: it waits, and every wait finds at most a
    // lane's capacity queued and a chunk gathered for each lane.
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return routerWaits; });
    EXPECT_LE(queued, kChannels * 2 * kCapacity);
  }
  conversion.host.cancelled = true;
  behaviour(kGated).openGate();
  routing.join();
  EXPECT_TRUE(finished);
  // The message the gate held, and nothing after the cancel.
  EXPECT_EQ(behaviour(kGated).written.load(), 1u);
  EXPECT_LT(routed.load(), messages.size());
  EXPECT_TRUE(fs::is_empty(folder)) << ::testing::PrintToString(contentsOf(folder).size());
}

// The messages of the read-ahead stay lent while a writer holds its lane: at most all the
// read-ahead's batches, so the routing waits with no more messages taken than they hold, and
// reports on its own thread as it waits; once the writer goes on, every message arrives, in the
// sequencer's order.
TEST_F(Pipeline, TheMessagesLentWhileAWriterHoldsItsLaneStayWithinTheReadAheadsBatches) {
  constexpr size_t kRecords = (SequencerReadAhead::kBatches + 4) * SequencerReadAhead::kBatchMessages;
  std::mt19937_64 rng(kSeed);
  std::vector<seqtest::FileSpec> specs(1);
  specs[0].name = "f.qdt";
  for (size_t r = 0; r < kRecords; ++r)
    specs[0].records.push_back(seqtest::canRecord(seqtest::kBaseTime + r * 100, 1, static_cast<uint32_t>(rng() % 0x800),
                                                  seqtest::hexBytes(rng, 8)));
  ASSERT_NO_FATAL_FAILURE(seqtest::writeFiles(dir, specs));
  TraceSequencer2 sequencer(nullptr, dir.str(), nullptr, nullptr);
  ASSERT_TRUE(sequencer.initialise({{seqtest::localBlock(dir, "f.qdt", "a", 1)}}, false, nullptr, FtpConnectionSettings()));

  const std::string folder = dir.str() + "/out";
  fs::create_directories(folder);
  ConversionSet set;
  testsupport::LoggerImage image;
  image.addChannel(CH_CAN, 1, "Bus");
  set.addChannel(CH_CAN, 1, kGated, 1, 1, 0, false, 0);
  set.addTimeSpan(0, ~uint64_t{0} - 1, 0);
  set.validate(image);
  Host host;
  OutputFileWriter writer(host);
  SpanFileRouter router(writer, host);
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  DatabaseAssignmentList databases;
  TraceFileManager manager(nullptr, settings, &image, &databases);
  ASSERT_TRUE(manager.createTraceFiles(set, folder));
  behaviour(kGated).closeGate();

  SequencerReadAhead reader(sequencer);
  reader.holdBatches();
  std::mutex mutex;
  std::condition_variable changed;
  bool routerWaits = false;
  size_t handedOut = 0, lent = 0;
  ConversionPipeline::Options options;
  options.onRouterWait = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    if (routerWaits) return;
    routerWaits = true;
    lent = reader.lentBatches();
    changed.notify_all();
  };
  // While it waits, the routing goes on reporting, on its own thread.
  size_t reports = 0;
  std::thread::id reporter;
  options.waitReportInterval = std::chrono::milliseconds(5);
  options.whileWaiting = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    ++reports;
    reporter = std::this_thread::get_id();
    changed.notify_all();
  };
  bool finished = false;
  std::thread routing([&] {
    ConversionPipeline pipeline(writer, manager.getTraceFiles(), options);
    reader.start();
    std::vector<bool> closed(1, false);
    std::vector<uint64_t> nextSplit(1, 0);
    while (SequencerReadAhead::Item* item = pipeline.next(reader)) {
      if (!item->message) break;
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++handedOut;
      }
      router.writeMessageToSpanFiles(*item->message, set.getDataSelectionSpans(), manager, closed, nextSplit, "UTC0");
    }
    finished = pipeline.finish(false);
    reader.stop();
    writer.closeTraceFiles(manager.getTraceFiles());
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return routerWaits; });
    EXPECT_LE(lent, SequencerReadAhead::kBatches);
    EXPECT_LE(handedOut, SequencerReadAhead::kBatches * SequencerReadAhead::kBatchMessages);
    EXPECT_LT(handedOut, kRecords);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return reports >= 2; }));
  }
  behaviour(kGated).openGate();
  const std::thread::id routingThread = routing.get_id();
  routing.join();
  EXPECT_EQ(reporter, routingThread);
  EXPECT_TRUE(finished);
  EXPECT_EQ(behaviour(kGated).written.load(), kRecords);
  std::vector<uint64_t> times;
  for (const auto& [name, text] : contentsOf(folder)) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) times.push_back(std::stoull(line));
  }
  ASSERT_EQ(times.size(), kRecords);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

// The outputs finished ahead of their naming, each on its lane: the closes of two writers meet
// (each waits until the other has begun, so closes one after the other never would), off the
// routing's thread, and the files come out as without threads; a close that fails there is
// reported when the outputs are named (error 23 with its temporary file, which is gone) and the
// others are complete; a cancel after the closes discards every output.
TEST_F(Pipeline, TheOutputsFinishSideBySideOnTheirLanesBeforeTheyAreNamed) {
  const std::vector<std::unique_ptr<MessageBase>> messages = frames(3000);
  const auto plainFolder = dir.str() + "/plain";
  fs::create_directories(plainFolder);
  {
    Conversion plain(plainFolder, kFailing, kLines);
    for (const auto& message : messages) plain.route(*message);
    ASSERT_TRUE(plain.writer.closeTraceFiles(plain.files())) << plain.host.errorText;
  }
  const std::map<std::string, std::string> wanted = contentsOf(plainFolder);

  struct Case {
    const char* name;
    bool failClose;
    bool cancel;
  };
  const Case cases[] = {{"complete", false, false}, {"a close fails", true, false}, {"cancelled after", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* id : {kLines, kFailing}) behaviour(id).reset();
    behaviour(kFailing).failClose = c.failClose;
    std::mutex mutex;
    std::condition_variable changed;
    size_t begun = 0;
    bool met = true;
    std::set<std::thread::id> closers;
    const auto meet = [&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++begun;
      closers.insert(std::this_thread::get_id());
      changed.notify_all();
      // Bounded, so that closes in a row fail the test instead of hanging it.
      met = changed.wait_for(lock, std::chrono::seconds(20), [&] { return begun >= 2; }) && met;
    };
    behaviour(kLines).onClose = meet;
    behaviour(kFailing).onClose = meet;

    const std::string folder = dir.str() + "/case" + std::to_string(&c - cases);
    fs::create_directories(folder);
    Conversion conversion(folder, kFailing, kLines);
    ConversionPipeline::Options options;
    options.cancelled = [&conversion] { return conversion.host.cancelled.load(); };
    {
      ConversionPipeline pipeline(conversion.writer, conversion.files(), options);
      for (const auto& message : messages) conversion.route(*message);
      ASSERT_TRUE(pipeline.closeOutputsAhead());
      ASSERT_TRUE(pipeline.finish(false));
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(begun, 2u);
      EXPECT_TRUE(met) << "the closes ran one after the other";
      EXPECT_EQ(closers.count(std::this_thread::get_id()), 0u);
    }
    conversion.host.cancelled = c.cancel;
    const bool closed = conversion.writer.closeTraceFiles(conversion.files());
    EXPECT_EQ(conversion.host.callers(), std::set<std::thread::id>{std::this_thread::get_id()});
    const std::map<std::string, std::string> contents = contentsOf(folder);
    if (c.cancel) {
      EXPECT_TRUE(closed);
      EXPECT_TRUE(contents.empty()) << ::testing::PrintToString(contents.size());
    } else if (c.failClose) {
      EXPECT_FALSE(closed);
      EXPECT_EQ(conversion.host.errorCode, 23);
      // Named by the final name it would have had, not by its temporary file.
      const fs::path failed = conversion.host.errorText;
      EXPECT_FALSE(isTemporaryName(failed.filename().string())) << failed;
      EXPECT_EQ(failed.extension(), ".lines");
      EXPECT_FALSE(fs::exists(failed));
      // Every other output as without threads: the one missing is the shared writer's, the
      // only one with channel 2's frames among the line files.
      std::vector<std::string> missing;
      for (const auto& [name, text] : wanted) {
        const auto found = contents.find(name);
        if (found == contents.end())
          missing.push_back(text);
        else
          EXPECT_EQ(found->second, text) << name;
      }
      EXPECT_EQ(contents.size(), wanted.size() - 1);
      ASSERT_EQ(missing.size(), 1u);
      std::istringstream in(missing[0]);
      bool channel2 = false;
      for (std::string time, key; in >> time >> key;) channel2 = channel2 || key == std::to_string(canFrame(0, 0, 2).getChannelKey());
      EXPECT_TRUE(channel2);
    } else {
      EXPECT_TRUE(closed) << conversion.host.errorText;
      EXPECT_EQ(contents, wanted);
    }
  }
}

// A message a writer refuses only as it closes is heard while the conversion still routes (its
// log still open): the closes ahead run before the pipeline finishes, and naming the files later
// brings nothing more to hear.
TEST_F(Pipeline, AMessageRefusedAsAWriterClosesIsHeardBeforeThePipelineFinishes) {
  const std::vector<std::unique_ptr<MessageBase>> messages = frames(300);
  behaviour(kLines).refuseAtClose = true;
  struct Listener final : ostrelin::ConversionFileListener {
    void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
      const auto* marker = dynamic_cast<const MarkerMessage*>(&message);
      const std::lock_guard<std::mutex> lock(mutex);
      heard.push_back(formatId + " refused " + (marker != nullptr ? std::to_string(marker->getMarkerNumber()) : "?"));
    }
    void onMarker(uint16_t) override {}
    void onNewFileRequired() override {}
    int32_t onFileExists(const std::string&) override { return 0; }
    std::mutex mutex;
    std::vector<std::string> heard;
  };
  const std::string folder = dir.str() + "/refused";
  fs::create_directories(folder);
  Conversion conversion(folder, kLines, kLines);
  Listener listener;
  {
    ConversionPipeline pipeline(conversion.writer, conversion.files());
    pipeline.addListener(listener);
    for (const auto& message : messages) conversion.route(*message);
    ASSERT_TRUE(pipeline.closeOutputsAhead());
    ASSERT_TRUE(pipeline.finish(false));
  }
  const std::vector<std::string> beforeNaming = listener.heard;
  // Every line file refuses its held-back marker once, each heard before the pipeline finished.
  EXPECT_FALSE(beforeNaming.empty());
  for (const std::string& text : beforeNaming) EXPECT_EQ(text, std::string(kLines) + " refused 9999");
  EXPECT_TRUE(conversion.writer.closeTraceFiles(conversion.files())) << conversion.host.errorText;
  EXPECT_EQ(listener.heard, beforeNaming);
}

// A disk that has no room for one writer's file (a file size limit): the routing goes on, the
// closing fails with that writer's error and leaves nothing of it, and the other writers'
// traces are complete under their final names (python-can, after the small disk is gone).
TEST_F(Pipeline, AFullDiskUnderOneWriterLeavesTheOthersComplete) {
  // Channel 1 takes about 90 % of 4000 frames (some 250 kB of ASCII trace), the others some 8 kB each.
  const std::vector<std::unique_ptr<MessageBase>> messages = frames(4000, 30);
  const std::string folder = dir.str() + "/small";
  fs::create_directories(folder);
  const testsupport::SmallDiskOutcome outcome = testsupport::runOnSmallDisk(
      testsupport::SmallDiskKind::FileLimit, 64 * 1024, folder, [&](const std::string& target) {
        Conversion conversion(target, nullptr);
        {
          ConversionPipeline pipeline(conversion.writer, conversion.files());
          for (const auto& message : messages) conversion.route(*message);
          if (!pipeline.finish(false)) return false;
        }
        if (conversion.writer.closeTraceFiles(conversion.files())) return false;
        // The failure names channel 1's output by the final name it would have had (the one a
        // user looks for), not by its temporary file; neither is there.
        const std::string failed = conversion.host.errorText;
        const std::string name = fs::path(failed).filename().string();
        return conversion.host.errorCode == 23 && !isTemporaryName(name) && name.rfind("Trace_", 0) == 0 &&
               fs::path(failed).parent_path() == fs::path(target) && !fs::exists(failed) &&
               conversion.files().at(0)->getUsedNames().empty();
      });
  if (outcome.result == testsupport::SmallDiskResult::Unavailable) GTEST_SKIP() << outcome.detail;
  ASSERT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
  std::map<int64_t, std::vector<uint64_t>> wanted = timesByChannel(messages), seen;
  for (const auto& [name, text] : contentsOf(folder)) {
    ASSERT_FALSE(isTemporaryName(name)) << name;
    const std::vector<uint64_t> times = framesOf(dir, folder + "/" + name);
    ASSERT_FALSE(times.empty()) << name;
    seen[channelOf(messages, times[0])] = times;
  }
  // Channel 1's file is the one that did not fit.
  wanted.erase(canFrame(0, 0, 1).getChannelKey());
  EXPECT_EQ(seen, wanted);
}

}  // namespace
}  // namespace ConversionPipelineTest
