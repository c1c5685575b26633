/*
 * Tests the thread that takes downloaded files from a queue and passes them to an owner for
 * writing, above all the write order, the bound on memory held and the release of buffers. The
 * recording owner can hold the worker inside the write of a named file, which fixes what is queued
 * at that moment. A producer that has to wait for memory logs a line, and the tests use that line
 * as the signal that it is blocked. Buffers count their own destruction, so dropped and failed
 * files can be checked as well as written ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "download/DownloadParameter.h"
#include "download/FileWriterThread.h"
#include "download/FileWriterThreadOwner.h"
#include "messages/core/MemoryCache.h"

namespace FileWriterThreadTest {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);  // only reached when something is broken
// Has to match the logged text exactly. The wording stays at 1 GB even when a test sets a limit of
// a few bytes.
const char* const kWaitLine = "FileWriterThread > 1 GB in RAM. Wait.";

// Atomic because buffers are freed on the worker as well as on the test thread; it is global, so
// SetUp resets it for each test.
std::atomic<int> g_freedBuffers{0};

// A buffer that counts its own release.
class CountedCache : public MemoryCache {
 public:
  ~CountedCache() override { ++g_freedBuffers; }
};

// Deleting through the base pointer still counts, because the destructor is virtual.
std::unique_ptr<MemoryCache> buffer(size_t bytes) {
  auto cache = std::make_unique<CountedCache>();
  const std::vector<uint8_t> content(bytes, 0x5A);
  cache->append(content.data(), content.size());
  return cache;
}

// Zero bytes means no buffer, as after a failed download. recordedSize goes only into the trace
// block and is independent of the real buffer, so a test can make the two differ.
FileWriterParameter task(const std::string& name, size_t bytes, int result = 0, uint64_t recordedSize = 0) {
  RdbTraceBlock block;
  block.FileName = name;
  block.DataFileSize = recordedSize;
  return FileWriterParameter(DownloadParameter(name, block, FtpConnectionSettings()),
                             bytes == 0 ? nullptr : buffer(bytes), result);
}

// Lines logged while it lives, with a wait for one that contains a text (an event, not a poll).
class LogLines {
 public:
  // The listener is a static function without an object, so the lines are static too. Two
  // instances alive at once would share them, and the first to go would clear them for both.
  LogLines() { ClientLogHandler::addLogListener(&LogLines::add); }
  ~LogLines() {
    // Unregistered before clearing, so that lines logged later do not end up in the next test's
    // list.
    ClientLogHandler::removeLogListener(&LogLines::add);
    std::lock_guard<std::mutex> lock(mutex());
    lines().clear();
  }
  bool waitFor(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex());
    return changed().wait_for(lock, kPatience, [&] { return countLocked(text) > 0; });
  }
  size_t count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex());
    return countLocked(text);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& changed() {
    static std::condition_variable cv;
    return cv;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  static void add(const char* line) {
    {
      // Logging threads call this while a test waits, so the list changes only under the lock; the
      // lock is released before notifying so that the woken waiter can take it.
      std::lock_guard<std::mutex> lock(mutex());
      lines().emplace_back(line);
    }
    changed().notify_all();
  }
  // The caller must hold mutex(). Each matching line adds one, however often the text occurs in
  // it.
  static size_t countLocked(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines()) n += line.find(text) != std::string::npos;
    return n;
  }
};

// Records what it writes; writes of names in `gated` wait until open() and those in `throwing`
// then throw.
class RecordingOwner : public FileWriterThreadOwner {
 public:
  // hadBuffer tells a missing buffer from an empty one, since bytes is 0 for both.
  struct Write {
    std::string name;
    uint64_t bytes;
    bool hadBuffer;
    int result;
  };

  void writeDownloadedFile(const DownloadParameter& parameter, std::unique_ptr<MemoryCache> data,
                           int result) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string& name = parameter.getFileId();
    // Entered before the gate, so waitStarted returns while the write is still in progress.
    started_.push_back(name);
    changed_.notify_all();
    // Waiting gives up the mutex, so the test can still call names() or open() while the worker is
    // held here.
    if (gated.count(name) != 0) changed_.wait(lock, [&] { return open_; });
    // Thrown before the entry in writes, so a failed file counts as started but not as written.
    if (throwing.count(name) != 0) throw std::runtime_error("disk gone for " + name);
    writes.push_back(Write{name, data ? data->getSize() : 0, data != nullptr, result});
  }
  void onFileWriterError(const DownloadParameter& parameter, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors.push_back(parameter.getFileId() + ": " + text);
  }

  // Waits until the writer has begun writing the named file.
  bool waitStarted(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      for (const std::string& s : started_)
        if (s == name) return true;
      return false;
    });
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Stays true from then on, so a gated name that comes later passes without waiting.
      open_ = true;
    }
    changed_.notify_all();
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> n;
    for (const Write& w : writes) n.push_back(w.name);
    return n;
  }

  // The worker reads these sets, so a test fills them before it creates the writer. The two lists
  // below are read directly only once the worker has ended or is idle.
  std::set<std::string> gated;
  std::set<std::string> throwing;
  std::vector<Write> writes;
  std::vector<std::string> errors;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  bool open_ = false;
};

// Owner and log outlive the writer, which is a local of the test body.
class FileWriterThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { g_freedBuffers = 0; }
  RecordingOwner owner;
  LogLines log;
};

TEST_F(FileWriterThreadTest, WritesInQueueOrderAndPassesFailedDownloadsOn) {
  {
    FileWriterThread writer(owner, nullptr);
    writer.addFileWriterTask(task("a", 10));
    writer.addFileWriterTask(task("b", 0, 89));  // no buffer could be allocated
    writer.addFileWriterTask(task("c", 3, 10));
    writer.stop();  // what is queued is still written
    writer.joinThread();
    EXPECT_FALSE(writer.isRunning());
    EXPECT_TRUE(writer.isIdle());
    EXPECT_EQ(writer.getQueuedBytes(), 0u);
  }
  ASSERT_EQ(owner.writes.size(), 3u);
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(owner.writes[0].bytes, 10u);
  EXPECT_FALSE(owner.writes[1].hadBuffer);
  EXPECT_EQ(owner.writes[1].result, 89);
  EXPECT_EQ(owner.writes[2].result, 10);
  // Three files but two buffers, because "b" came without one.
  EXPECT_EQ(g_freedBuffers, 2);
}

TEST_F(FileWriterThreadTest, CancelFreesQueuedFilesAndRefusesLaterOnes) {
  owner.gated = {"first"};
  FileWriterThread writer(owner, nullptr);
  writer.addFileWriterTask(task("first", 4));
  // Until the write has begun, "first" is still in the queue and cancel would discard it too.
  ASSERT_TRUE(owner.waitStarted("first"));
  writer.addFileWriterTask(task("q1", 5));
  writer.addFileWriterTask(task("q2", 6));
  writer.addFileWriterTask(task("q3", 7));
  // 4 + 5 + 6 + 7 = 22 bytes; cancel frees the 18 queued ones and leaves the 4 of "first".
  EXPECT_EQ(writer.getQueuedBytes(), 4u + 5 + 6 + 7);

  writer.cancel();
  EXPECT_EQ(writer.getDiscardedTaskCount(), 3u);
  EXPECT_EQ(g_freedBuffers, 3);
  EXPECT_EQ(writer.getQueueSize(), 0u);
  EXPECT_EQ(writer.getQueuedBytes(), 4u);  // the file being written still holds its buffer

  writer.addFileWriterTask(task("late", 8));
  // The refused file is freed within the call: three from cancel plus this one. "first" makes it
  // five at the end.
  EXPECT_EQ(g_freedBuffers, 4);
  EXPECT_EQ(writer.getQueueSize(), 0u);

  owner.open();  // the file in progress finishes
  EXPECT_TRUE(writer.waitUntilIdle(kPatience));
  writer.stop();
  writer.joinThread();
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(g_freedBuffers, 5);
}

TEST_F(FileWriterThreadTest, ProducerWaitingForMemoryWhenCancelComesStillQueuesItsFile) {
  owner.gated = {"big"};
  FileWriterThread writer(owner, nullptr);
  writer.setMemoryLimits(10, 5);
  writer.addFileWriterTask(task("big", 50));
  ASSERT_TRUE(owner.waitStarted("big"));
  auto producer = std::async(std::launch::async, [&] { writer.addFileWriterTask(task("waited", 1)); });
  // Cancel has to come after the producer has started to wait; a file added after cancel would be
  // refused, as "late" is in the test above.
  ASSERT_TRUE(log.waitFor(kWaitLine));
  writer.cancel();
  owner.open();
  ASSERT_EQ(producer.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(writer.waitUntilIdle(kPatience));
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"big", "waited"}));
  // Nothing was queued at the time of cancel: "big" was being written and "waited" was still with
  // its producer.
  EXPECT_EQ(writer.getDiscardedTaskCount(), 0u);
}

TEST_F(FileWriterThreadTest, BoundCountsTheFileBeingWritten) {
  // "a" is being written and "b" waits: 160 bytes are held although only 80 are queued, so the
  // next producer waits until both are written.
  owner.gated = {"a"};
  FileWriterThread writer(owner, nullptr);
  // The first number starts the wait and the second ends it. With "a" and "b" 160 bytes are over
  // 100; after "a" the remaining 80 are below 100 but still over 50, so the producer goes on
  // waiting until "b" is written.
  writer.setMemoryLimits(100, 50);
  writer.addFileWriterTask(task("a", 80));
  ASSERT_TRUE(owner.waitStarted("a"));
  writer.addFileWriterTask(task("b", 80));

  auto producer = std::async(std::launch::async, [&] { writer.addFileWriterTask(task("c", 10)); });
  EXPECT_TRUE(log.waitFor(kWaitLine));
  EXPECT_EQ(writer.getQueueSize(), 1u);  // "c" is not queued while the memory is held
  owner.open();
  ASSERT_EQ(producer.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(writer.waitUntilIdle(kPatience));
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(log.count(kWaitLine), 1u);
}

TEST_F(FileWriterThreadTest, BoundCountsRealBuffersNotRecordedSizes) {
  // Failed downloads hold no buffer, whatever size the database recorded: they never block.
  owner.gated = {"held"};
  FileWriterThread writer(owner, nullptr);
  writer.setMemoryLimits(100, 50);
  writer.addFileWriterTask(task("held", 100));  // exactly at the limit: the next is queued at once
  ASSERT_TRUE(owner.waitStarted("held"));
  auto producer = std::async(std::launch::async, [&] {
    // The recorded size is 1 GiB, far over the limit of 100, so a bound that used it would block
    // both of these calls.
    writer.addFileWriterTask(task("failed", 0, 9, 1u << 30));
    writer.addFileWriterTask(task("small", 1, 0, 1u << 30));
  });
  // Checked while "held" is still gated, so neither call can have waited for memory. It is not an
  // ASSERT, so that a failure still reaches open(), which lets the producer finish.
  EXPECT_EQ(producer.wait_for(kPatience), std::future_status::ready);
  owner.open();
  producer.wait();
  EXPECT_TRUE(writer.waitUntilIdle(kPatience));
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"held", "failed", "small"}));
  EXPECT_EQ(log.count(kWaitLine), 0u);
}

TEST_F(FileWriterThreadTest, SecondProducerQueuesBehindTheOneWaitingForMemory) {
  owner.gated = {"big"};
  FileWriterThread writer(owner, nullptr);
  writer.setMemoryLimits(10, 5);
  writer.addFileWriterTask(task("big", 50));
  ASSERT_TRUE(owner.waitStarted("big"));
  auto first = std::async(std::launch::async, [&] { writer.addFileWriterTask(task("first", 1)); });
  // The second producer starts only after the first is known to be waiting, which fixes the
  // expected order.
  ASSERT_TRUE(log.waitFor(kWaitLine));
  auto second = std::async(std::launch::async, [&] { writer.addFileWriterTask(task("second", 1)); });
  // The second producer cannot overtake: it waits for the add lock, not for memory.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(writer.getQueueSize(), 0u);
  owner.open();
  ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(second.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(writer.waitUntilIdle(kPatience));
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"big", "first", "second"}));
}

TEST_F(FileWriterThreadTest, ThrowingWriteIsReportedAndReleasesWaitingProducers) {
  owner.gated = {"bad"};
  owner.throwing = {"bad"};
  FileWriterThread writer(owner, nullptr);
  writer.setMemoryLimits(100, 50);
  writer.addFileWriterTask(task("bad", 80));
  ASSERT_TRUE(owner.waitStarted("bad"));
  writer.addFileWriterTask(task("next", 80));
  auto producer = std::async(std::launch::async, [&] { writer.addFileWriterTask(task("waiting", 10)); });
  ASSERT_TRUE(log.waitFor(kWaitLine));

  // The failed write must give back its 80 bytes. That leaves 80 for "next", still over 50, so
  // "waiting" is queued only after "next" is written too.
  owner.open();  // "bad" now throws
  ASSERT_EQ(producer.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(writer.waitUntilIdle(kPatience));
  // "bad" is missing because it threw before it was recorded; it appears in errors instead.
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"next", "waiting"}));
  ASSERT_EQ(owner.errors.size(), 1u);
  EXPECT_EQ(owner.errors[0], "bad: disk gone for bad");
  EXPECT_EQ(writer.getFailedWriteCount(), 1u);
  EXPECT_EQ(log.count("Writing a downloaded file failed: disk gone for bad"), 1u);
  EXPECT_EQ(writer.getQueuedBytes(), 0u);
  EXPECT_EQ(g_freedBuffers, 3);  // the failed file's buffer too

  writer.addFileWriterTask(task("after", 1));  // the writer lives on
  EXPECT_TRUE(writer.waitUntilIdle(kPatience));
  EXPECT_EQ(owner.names().back(), "after");
}

TEST_F(FileWriterThreadTest, TasksAfterTheWorkerEndedAreFreedNotQueuedForEver) {
  FileWriterThread writer(owner, nullptr);
  writer.setMemoryLimits(10, 5);
  writer.stop();
  writer.joinThread();
  // Nobody would write these; holding them would also make every later producer wait for ever.
  writer.addFileWriterTask(task("x", 50));
  writer.addFileWriterTask(task("y", 50));
  EXPECT_EQ(writer.getQueueSize(), 0u);
  EXPECT_EQ(writer.getQueuedBytes(), 0u);
  EXPECT_EQ(g_freedBuffers, 2);
  EXPECT_TRUE(owner.names().empty());
}

}  // namespace
}  // namespace FileWriterThreadTest
