// SFP downloads through every fault the simulated logger can play: each ends byte-exact or
// with its result code, never hangs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/sfp/SFPClient.h"
#include "download/sfp/SfpDownloadCheck.h"
#include "messages/core/MemoryCache.h"
#include "simlogger/SimLoggerProcess.h"

namespace SFPDownloadFaultTest {
namespace {

struct FaultCase {
  const char* name;
  std::vector<std::string> commands;  // "sfp ..." subcommands
  bool exact;                         // else: false with this code, and the bytes that came are right
  FileTransferError code;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

constexpr uint64_t kSize = (2u << 20) + 777;  // odd: the last chunk is short
constexpr uint64_t kSeed = 31;

TEST_P(Fault, EndsByteExactOrWithItsCode) {
  const FaultCase& c = GetParam();
  simlogger::SimLoggerProcess sim;
  const uint16_t port = sim.startSfp();
  ASSERT_TRUE(sim.sfp("file 17 " + std::to_string(kSize) + " " + std::to_string(kSeed)));
  ASSERT_TRUE(sim.sfp("seed 5"));
  for (const std::string& command : c.commands) ASSERT_TRUE(sim.sfp(command)) << command;

  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  MemoryCache cache;
  const bool ok = client.downloadFileContent("17", cache, kSize);
  ASSERT_EQ(cache.getSize(), kSize);
  if (c.exact) {
    EXPECT_TRUE(ok) << client.getLastErrorCode();
    EXPECT_TRUE(sfptest::holdsContent(cache, kSeed, kSize));
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(client.getLastErrorCode(), c.code);
    // Whatever did arrive is the file's own bytes: each chunk is right or zero.
    std::vector<uint8_t> chunk(4096);
    std::vector<uint8_t> expected(4096);
    for (uint64_t at = 0; at < kSize; at += 4096) {
      const uint64_t n = cache.read(at, chunk.data(), 4096);
      testsupport::sfpFillContent(kSeed, at, expected.data(), n);
      const bool zero = std::all_of(chunk.begin(), chunk.begin() + n, [](uint8_t b) { return b == 0; });
      ASSERT_TRUE(zero || std::equal(chunk.begin(), chunk.begin() + n, expected.begin())) << "chunk at " << at;
    }
  }
  // The client is still usable after the fault.
  ASSERT_TRUE(sim.sfp("fault none"));
  EXPECT_TRUE(client.checkConnection());
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, Fault,
    ::testing::Values(
        FaultCase{"loss", {"fault loss 0.05"}, true, FTP_NOERROR},
        FaultCase{"reordering", {"fault reorder 0.5"}, true, FTP_NOERROR},
        FaultCase{"duplicates", {"fault duplicate 0.3"}, true, FTP_NOERROR},
        FaultCase{
            "parts lost, duplicated", {"parts 1472", "fault loss 0.05", "fault duplicate 0.2"}, true, FTP_NOERROR},
        FaultCase{"loss reordering duplicates",
                  {"fault loss 0.02", "fault reorder 0.3", "fault duplicate 0.1"},
                  true,
                  FTP_NOERROR},
        FaultCase{"stall", {"fault stall 50"}, false, FTP_NOT_CONNECTED},
        FaultCase{"ignored aborts", {"fault ignoreabort"}, true, FTP_NOERROR},
        FaultCase{"NACK then ACK", {"fault nack"}, true, FTP_NOERROR},
        FaultCase{"local error", {"fault localerror"}, false, SFP_LOCAL_ERROR},
        FaultCase{"status 7", {"fault status7"}, false, SFP_LOCAL_ERROR},
        FaultCase{"unanswered control messages", {"fault silent all"}, true, FTP_NOERROR},
        FaultCase{"stale chunks", {"fault stale 0.1"}, true, FTP_NOERROR},
        // The aborts of the stale chunks' requests take seconds each; the download
        // must not wait for them.
        FaultCase{"stale chunks, aborts unanswered", {"fault stale 0.05", "fault silent 16"}, true, FTP_NOERROR},
        FaultCase{"empty datagrams", {"fault empty 0.1"}, true, FTP_NOERROR},
        FaultCase{"short datagrams", {"fault short 0.1"}, true, FTP_NOERROR},
        FaultCase{"unknown op codes", {"fault unknown 0.1"}, true, FTP_NOERROR},
        FaultCase{"4113-byte datagrams", {"fault oversize 0.1"}, true, FTP_NOERROR},
        FaultCase{"another address", {"fault foreign 0.1"}, true, FTP_NOERROR},
        FaultCase{"another port of the logger's address", {"fault foreignport 0.2"}, true, FTP_NOERROR},
        FaultCase{"copies cut short", {"fault truncate 0.3"}, true, FTP_NOERROR},
        FaultCase{"parts with copies cut short", {"parts 1472", "fault truncate 0.3"}, true, FTP_NOERROR},
        FaultCase{"last chunk unpadded, lost and cut", {"padding off", "fault loss 0.05", "fault truncate 0.2"}, true,
                  FTP_NOERROR},
        FaultCase{"loss with requests served one after another", {"serve fifo", "fault loss 0.05"}, true,
                  FTP_NOERROR},
        FaultCase{"drops above 1500", {"fault mtu 1500"}, false, FTP_NOT_CONNECTED},
        FaultCase{"drops above 1500 in part mode", {"parts 1472", "fault mtu 1500"}, true, FTP_NOERROR},
        // The last chunk lost on its first send and on the re-requests after it.
        FaultCase{"last chunk lost twice", {"fault lose last 2"}, true, FTP_NOERROR},
        FaultCase{"last chunk lost five times", {"fault lose last 5"}, true, FTP_NOERROR},
        FaultCase{"last chunk lost twice, with loss", {"fault lose last 2", "fault loss 0.1"}, true, FTP_NOERROR},
        FaultCase{"first chunk lost three times", {"fault lose 0 3"}, true, FTP_NOERROR},
        // Parts of unequal size that add up to the chunk.
        FaultCase{"parts 1365 1365 1366", {"parts split 3"}, true, FTP_NOERROR},
        FaultCase{"parts 819 x 4 + 820", {"parts split 5"}, true, FTP_NOERROR},
        FaultCase{"unequal parts lost, duplicated", {"parts split 3", "fault loss 0.05", "fault duplicate 0.2"}, true,
                  FTP_NOERROR},
        FaultCase{"unequal parts, last chunk unpadded", {"parts split 5", "padding off"}, true, FTP_NOERROR},
        // Copies of a part cut short or running on, before or after the part.
        FaultCase{"parts with copies cut short after them", {"parts 1472", "fault truncate 0.3 after"}, true,
                  FTP_NOERROR},
        FaultCase{"parts with overlong copies before them", {"parts 1472", "fault overlong 0.3"}, true, FTP_NOERROR},
        FaultCase{"parts with overlong copies after them", {"parts 1472", "fault overlong 0.3 after"}, true,
                  FTP_NOERROR},
        FaultCase{"unequal parts with cut and overlong copies",
                  {"parts split 3", "fault truncate 0.2", "fault overlong 0.2"},
                  true,
                  FTP_NOERROR},
        FaultCase{"unequal parts with copies after them, lost",
                  {"parts split 5", "fault truncate 0.2 after", "fault overlong 0.2", "fault loss 0.05"},
                  true,
                  FTP_NOERROR},
        FaultCase{"unpadded last chunk with overlong copies", {"padding off", "fault overlong 0.3 after"}, true,
                  FTP_NOERROR}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Small files whose only or last chunk is lost again and again, re-requests included: the
// client asks until the chunk comes, within the download's data time-out. Then the same at
// 30 % loss of every chunk datagram, many downloads in a row.
TEST(LostEnds, AreAskedForUntilTheyCome) {
  struct Case {
    uint64_t size;
    std::string faults;
    int downloads;
  };
  const std::vector<Case> cases = {
      {1, "fault lose last 2", 1},           {4097, "fault lose last 2", 1},
      {1, "fault lose last 6", 1},           {4097, "fault lose last 6", 1},
      {3 * 4096 + 17, "fault lose last 6", 1}, {1, "fault loss 0.3", 40},
      {4097, "fault loss 0.3", 40},
  };
  simlogger::SimLoggerProcess sim;
  const uint16_t port = sim.startSfp();
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  int32_t id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, " + c.faults);
    ASSERT_TRUE(sim.sfp("fault none"));
    ASSERT_TRUE(sim.sfp("seed 9"));
    ASSERT_TRUE(sim.sfp(c.faults));
    for (int i = 0; i < c.downloads; ++i) {
      ++id;
      ASSERT_TRUE(sim.sfp("file " + std::to_string(id) + " " + std::to_string(c.size) + " 3"));
      MemoryCache cache;
      ASSERT_TRUE(client.downloadFileContent(std::to_string(id), cache, static_cast<uint32_t>(c.size)))
          << "download " << i << ": code " << client.getLastErrorCode();
      EXPECT_TRUE(sfptest::holdsContent(cache, 3, c.size));
    }
  }
}

}  // namespace
}  // namespace SFPDownloadFaultTest
