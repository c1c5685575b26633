// platform::WriteBehind on its own (the zip writer and the MDF 4.1 writers test it through their
// files): chunks at their offsets reach the output in the order given, patches of bytes still
// queued included; the caller never gets more than the chunks' worth ahead of the output; the
// first failure is reported by the next call and nothing after it is written; without a thread
// the caller writes every chunk itself.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/WriteBehind.h"
#include "support/TempDir.h"
#include "support/WithoutThreads.h"

namespace writebehindtest {

using platform::WriteBehind;
constexpr size_t kChunk = WriteBehind::kChunkSize;

// Bytes that differ from place to place, so that a chunk at a wrong offset shows.
std::string noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// What a file holds after the writes, in memory.
class MemoryOutput : public WriteBehind::Output {
 public:
  std::string image;
  int write(uint64_t offset, const char* data, size_t size) override {
    if (image.size() < offset + size) image.resize(offset + size, '\0');
    std::memcpy(image.data() + offset, data, size);
    return 0;
  }
};

// Around another output: records every write, fails from write number failAt on, and holds the
// writes of any thread but the caller's until the caller releases them (released() also lets
// the rest through).
class Recorder : public WriteBehind::Output {
 public:
  explicit Recorder(WriteBehind::Output& inner) : inner_(inner) {}

  struct Write {
    uint64_t offset;
    size_t size;
    bool callerThread;
  };

  int failAt = -1;
  int failure = ENOSPC;
  std::vector<Write> writes;  // read by the caller once the writer finished

  // Holds every write of the thread until release().
  void hold() { held_ = true; }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Holds each write of the thread at offset `W` until the caller has given `W + ahead` bytes or
  // said it is done, then checks that it got no further.
  void bound(uint64_t ahead) { ahead_ = ahead; }
  void given(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    given_ = bytes;
    changed_.notify_all();
  }
  void done() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    held_ = false;
    changed_.notify_all();
  }
  uint64_t furthestAhead() const { return furthestAhead_; }
  // The chunk buffers the writes came from, once the writer finished.
  size_t buffers() const { return buffers_.size(); }

  int write(uint64_t offset, const char* data, size_t size) override {
    const bool caller = std::this_thread::get_id() == caller_;
    if (!caller) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return done_ || (!held_ && (ahead_ == 0 || given_ >= offset + ahead_)); });
      if (given_ > offset) furthestAhead_ = std::max(furthestAhead_, given_ - offset);
    }
    writes.push_back({offset, size, caller});
    buffers_.insert(data);
    if (failAt >= 0 && static_cast<int>(writes.size()) > failAt) return failure;
    return inner_.write(offset, data, size);
  }

 private:
  WriteBehind::Output& inner_;
  const std::thread::id caller_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool done_ = false;
  uint64_t ahead_ = 0;
  uint64_t given_ = 0;
  uint64_t furthestAhead_ = 0;
  std::set<const char*> buffers_;
};

// Gives `bytes` to the writer in uneven pieces, some through room/advance as a stream buffer
// would, and applies them to the model.
void give(WriteBehind& behind, std::string& model, const std::string& bytes) {
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const size_t piece = std::min(bytes.size() - at, i % 3 == 0 ? size_t{100003} : size_t{4099});
    if (i % 2 == 0) {
      ASSERT_EQ(behind.write(bytes.data() + at, piece), piece);
    } else {
      size_t done = 0;
      while (done < piece) {
        size_t available = 0;
        char* room = behind.room(&available);
        ASSERT_NE(room, nullptr);
        ASSERT_GE(available, 1u);
        const size_t n = std::min(available, piece - done);
        std::memcpy(room, bytes.data() + at + done, n);
        behind.advance(n);
        done += n;
      }
    }
    const uint64_t position = behind.position();
    if (model.size() < position) model.resize(position, '\0');
    std::memcpy(model.data() + position - piece, bytes.data() + at, piece);
    at += piece;
  }
}

// Patches bytes given before at offset, as a writer fills in a link, and returns to the end.
void patch(WriteBehind& behind, std::string& model, uint64_t offset, const std::string& bytes) {
  const uint64_t end = behind.position();
  behind.seek(offset);
  ASSERT_EQ(behind.write(bytes.data(), bytes.size()), bytes.size());
  behind.seek(end);
  EXPECT_EQ(behind.position(), end);
  std::memcpy(model.data() + offset, bytes.data(), bytes.size());
}

// Several chunks with patches of bytes already written, still queued behind held writes,
// straddling a chunk's end and inside the chunk being gathered; "" when the output holds the
// model, else what differs. With hold, the thread's writes wait until the patches are queued.
std::string writeWithPatches(WriteBehind& behind, Recorder& recorder, const std::function<std::string()>& image,
                             bool hold) {
  std::string model;
  if (hold) recorder.hold();
  give(behind, model, noise(100, 1));
  give(behind, model, noise(5 * kChunk / 2 - 100, 2));
  patch(behind, model, 10, "written");         // in the first chunk, written by the caller
  patch(behind, model, 3 * kChunk / 2, "held");  // in a chunk the thread holds
  give(behind, model, noise(kChunk + kChunk / 2, 3));
  patch(behind, model, 7 * kChunk / 2 - 3, "across");  // over the end of a queued chunk
  if (hold) recorder.release();
  give(behind, model, noise(1000, 5));
  patch(behind, model, model.size() - 50, "gathered");  // still in the caller's chunk
  give(behind, model, noise(2 * kChunk + 17, 4));
  EXPECT_EQ(behind.size(), model.size());
  recorder.done();
  if (const int err = behind.finish(); err != 0) return std::string("finish: ") + std::strerror(err);
  for (const Recorder::Write& w : recorder.writes)
    if (w.size == 0 || w.size > kChunk) return "a write of " + std::to_string(w.size) + " bytes";
  const std::string got = image();
  if (got.size() != model.size()) return "size " + std::to_string(got.size()) + " for " + std::to_string(model.size());
  const auto diff = std::mismatch(got.begin(), got.end(), model.begin());
  if (diff.first != got.end()) return "first difference at " + std::to_string(diff.first - got.begin());
  return "";
}

class WriteBehindTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

// No thread can be started (the process is at its limit): the caller writes every chunk itself,
// patches included, and the output is whole. Runs in a child whose user may start no process;
// first, as the thread checker cannot follow a fork once a thread has run.
TEST_F(WriteBehindTest, WithoutAThreadTheCallerWritesEveryChunk) {
  testsupport::expectWithoutThreads([] {
    MemoryOutput memory;
    Recorder recorder(memory);
    WriteBehind behind(recorder, 0, 3);
    const std::string result = writeWithPatches(behind, recorder, [&] { return memory.image; }, false);
    if (!result.empty()) std::fprintf(stderr, "%s\n", result.c_str());
    return result.empty() && std::all_of(recorder.writes.begin(), recorder.writes.end(),
                                         [](const Recorder::Write& w) { return w.callerThread; });
  });
}

// In memory and in a file (pwrite): the output is the bytes as given with every patch made, in
// chunks of at most kChunkSize.
TEST_F(WriteBehindTest, ChunksAndPatchesReachTheOutputInTheOrderGiven) {
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "file" : "memory");
    MemoryOutput memory;
    const std::string path = dir_.file("out.bin");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    WriteBehind::FileOutput file(fd);
    Recorder recorder(toFile ? static_cast<WriteBehind::Output&>(file) : memory);
    std::string result;
    {
      WriteBehind behind(recorder, 0, WriteBehind::kMaxChunks);
      result = writeWithPatches(
          behind, recorder,
          [&] {
            if (!toFile) return memory.image;
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
          },
          true);
    }
    ::close(fd);
    EXPECT_EQ(result, "");
    // The first chunk went out on the caller's thread, the rest on the writer's.
    ASSERT_GE(recorder.writes.size(), 2u);
    EXPECT_TRUE(recorder.writes.front().callerThread);
    EXPECT_FALSE(recorder.writes.back().callerThread);
  }
}

// patch: bytes wholly before the chunk being gathered go out right after that chunk, which
// grows on uncut; bytes inside it change there; a patch over its start cuts it as a seek does.
// The output holds the model, and gets exactly the writes listed, in order.
TEST_F(WriteBehindTest, PatchesBeforeTheGatheredChunkFollowItWithoutCuttingIt) {
  struct Op {
    enum Kind { kGive, kPatch, kSeekWrite } kind;
    uint64_t offset;  // kPatch, kSeekWrite
    std::string bytes;  // kPatch, kSeekWrite; kGive: its size
  };
  struct Write {
    uint64_t offset;
    size_t size;
  };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    std::vector<Write> writes;
  };
  const auto bytes = [](size_t size) { return Op{Op::kGive, 0, std::string(size, '\0')}; };
  const auto patchAt = [](uint64_t offset, const char* bytes) { return Op{Op::kPatch, offset, bytes}; };
  const Case cases[] = {
      {"handed on",
       {bytes(kChunk + 100), patchAt(10, "link"), bytes(200)},
       {{0, kChunk}, {kChunk, 300}, {10, 4}}},
      {"in the gathered chunk",
       {bytes(kChunk + 100), patchAt(kChunk + 50, "link"), bytes(200)},
       {{0, kChunk}, {kChunk, 300}}},
      {"over the gathered chunk's start",
       {bytes(kChunk + 100), patchAt(kChunk - 2, "link"), bytes(200)},
       {{0, kChunk}, {kChunk, 100}, {kChunk - 2, 4}, {kChunk + 100, 200}}},
      {"several, overlapping, in the order given",
       {bytes(kChunk + 100), patchAt(10, "aaaa"), patchAt(12, "bb"), bytes(10)},
       {{0, kChunk}, {kChunk, 110}, {10, 4}, {12, 2}}},
      {"after a rewrite by seeking back and forth",
       {bytes(2 * kChunk + 100), Op{Op::kSeekWrite, kChunk + 10, "over"}, patchAt(5, "zz"), bytes(10)},
       {{0, kChunk}, {kChunk, kChunk}, {2 * kChunk, 100}, {kChunk + 10, 4}, {2 * kChunk + 100, 10}, {5, 2}}},
      {"the last thing before the end",
       {bytes(kChunk + 100), patchAt(kChunk / 2, "tail")},
       {{0, kChunk}, {kChunk, 100}, {kChunk / 2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryOutput memory;
    Recorder recorder(memory);
    std::string model;
    {
      WriteBehind behind(recorder, 0, WriteBehind::kMaxChunks);
      uint32_t seed = 1;
      for (const Op& op : c.ops) {
        switch (op.kind) {
          case Op::kGive:
            give(behind, model, noise(op.bytes.size(), ++seed));
            break;
          case Op::kPatch:
            behind.patch(op.offset, op.bytes.data(), op.bytes.size());
            EXPECT_EQ(behind.position(), model.size());
            std::memcpy(model.data() + op.offset, op.bytes.data(), op.bytes.size());
            break;
          case Op::kSeekWrite:
            patch(behind, model, op.offset, op.bytes);
            break;
        }
      }
      recorder.done();
      ASSERT_EQ(behind.finish(), 0);
    }
    ASSERT_EQ(memory.image.size(), model.size());
    EXPECT_TRUE(memory.image == model) << "first difference at "
                                       << std::mismatch(model.begin(), model.end(), memory.image.begin()).first - model.begin();
    std::vector<std::pair<uint64_t, size_t>> got, expected;
    for (const Recorder::Write& w : recorder.writes) got.emplace_back(w.offset, w.size);
    for (const Write& w : c.writes) expected.emplace_back(w.offset, w.size);
    EXPECT_EQ(got, expected);
  }
}

// The output holds each of the thread's writes until the caller is as far ahead as the chunks
// allow: it gets exactly there, and no more chunk buffers than allowed ever exist, whatever it
// still has to give.
TEST_F(WriteBehindTest, TheCallerGetsNoMoreThanTheChunksAhead) {
  for (const size_t chunks : {size_t{2}, size_t{3}, size_t{4}}) {
    SCOPED_TRACE(chunks);
    MemoryOutput memory;
    Recorder recorder(memory);
    recorder.bound(chunks * kChunk);
    const std::string bytes = noise(12 * kChunk, 7);
    {
      WriteBehind behind(recorder, 0, chunks);
      for (size_t at = 0; at < bytes.size(); at += 64 * 1024) {
        ASSERT_EQ(behind.write(bytes.data() + at, 64 * 1024), 64u * 1024);
        recorder.given(at + 64 * 1024);
      }
      recorder.done();
      EXPECT_EQ(behind.finish(), 0);
    }
    EXPECT_EQ(recorder.furthestAhead(), chunks * kChunk);
    EXPECT_EQ(recorder.buffers(), chunks);
    EXPECT_TRUE(memory.image == bytes);
  }
}

// The output fails at its first write (on the caller's thread) or at a later one (on the
// writer's): the next calls report the errno, take nothing more, and nothing given after the
// failure reaches the output; flush and finish report it too, without a hang.
TEST_F(WriteBehindTest, TheFirstFailureIsReportedByTheNextCallAndEndsTheWrites) {
  for (const int failAt : {0, 3}) {
    SCOPED_TRACE(failAt);
    MemoryOutput memory;
    Recorder recorder(memory);
    recorder.failAt = failAt;
    recorder.failure = failAt == 0 ? EFBIG : ENOSPC;
    const std::string piece = noise(64 * 1024, 9);
    WriteBehind behind(recorder, 4096, 3);
    size_t given = 0;
    while (given < 64 * kChunk && behind.write(piece.data(), piece.size()) == piece.size()) given += piece.size();
    EXPECT_LT(given, 64 * kChunk) << "the failure never reached the caller";
    EXPECT_EQ(behind.error(), recorder.failure);
    EXPECT_EQ(behind.write(piece.data(), piece.size()), 0u);
    size_t available = 1;
    EXPECT_EQ(behind.room(&available), nullptr);
    EXPECT_EQ(available, 0u);
    behind.seek(4096);
    EXPECT_EQ(behind.write("x", 1), 0u);
    EXPECT_EQ(behind.flush(), recorder.failure);
    EXPECT_EQ(behind.finish(), recorder.failure);
    // The failing write is the last one the output saw.
    EXPECT_EQ(recorder.writes.size(), static_cast<size_t>(failAt) + 1);
    EXPECT_EQ(memory.image.size(), failAt == 0 ? 0u : 4096 + failAt * kChunk);
  }
}

}  // namespace writebehindtest
