// The MOST150 streaming-channel divider end to end: allocation and stream records written by the
// independent trace file writer, downloaded from the simulated logger into an offline data set,
// merged by the sequencer and divided. The format is not offered by the registry, so no writer
// manager makes the divider: the replayed messages go to it directly. The files are read by the
// independent reader of their layout (m150streamread.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/most150/MOST150StreamingChannelDividerFile.h"
#include "messages/core/MessageIds.h"
#include "support/OfflineSetFromLogger.h"
#include "support/TempDir.h"

namespace MOST150DividerConversionTest {

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint64_t kMs = 1000;
constexpr uint32_t kSeed = 20240716;

void be16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v >> 8));
  b.push_back(static_cast<char>(v));
}

std::string allocationRecord(uint64_t t, uint8_t state, uint16_t label, uint16_t width) {
  std::string payload{32, 3, 0, 0, static_cast<char>(state)};
  be16(payload, 0x40);
  be16(payload, width);
  be16(payload, label);
  payload.append(5, '\0');
  return offlineset::rawRecord(t, MSGID_MOST150, payload);
}

// Channel 187 (4 bytes a frame) beside channel 12 (2 bytes), frames interleaved.
std::string streamRecord(uint64_t t, const std::string& ours, const std::string& other) {
  const size_t frames = ours.size() / 4;
  std::string data;
  for (size_t k = 0; k < frames; ++k) data += ours.substr(4 * k, 4) + other.substr(2 * k, 2);
  std::string payload{3, 3, 0, 0, 0, 0};
  be16(payload, static_cast<uint16_t>(data.size()));
  be16(payload, 4);
  be16(payload, static_cast<uint16_t>(4 << 9 | 187));
  be16(payload, static_cast<uint16_t>(2 << 9 | 12));
  payload.append(2, '\0');  // an even number of channel words
  return offlineset::rawRecord(t, MSGID_MOST150, payload + data);
}

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(kDigits[static_cast<uint8_t>(c) & 15]);
  }
  return out;
}

class MOST150DividerConversion : public offlineset::OfflineSetFromLogger {};

TEST_F(MOST150DividerConversion, DownloadedSetIsDividedPerAllocation) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  std::mt19937 rng(kSeed);
  const auto bytes = [&rng](size_t n) {
    std::string b(n, '\0');
    for (char& c : b) c = static_cast<char>(rng() & 0xFF);
    return b;
  };
  // Two allocation periods of channel 187, each with its stream records; channel 12 is not one
  // the divider writes.
  std::vector<std::string> records;
  std::string periods[2];
  uint64_t t = T0;
  records.push_back(allocationRecord(t, 12, 12, 2));
  for (int period = 0; period < 2; ++period) {
    records.push_back(allocationRecord(t += kMs, 12, 187, 4));
    for (int r = 0; r < 40; ++r) {
      const size_t frames = 1 + rng() % 24;
      const std::string ours = bytes(4 * frames);
      periods[period] += ours;
      records.push_back(streamRecord(t += kMs, ours, bytes(2 * frames)));
    }
    if (period == 0) records.push_back(allocationRecord(t += kMs, 13, 187, 4));
  }
  const uint64_t allocations[2] = {T0 + kMs, T0 + 43 * kMs};
  const uint64_t deallocation = T0 + 42 * kMs;

  testsupport::TempDir out;
  MOST150StreamingChannelDividerFile divider;
  ASSERT_TRUE(divider.open(out.file("conversion.m150stream")));
  downloadAndReplay(records, T0, t, [&divider](const MessageBase& message) { divider.write(message); });
  ASSERT_TRUE(divider.close()) << divider.getErrorText();

  std::string output;
  const testsupport::TempDir scratch;
  EXPECT_EQ(testsupport::runPython(scratch, "'" KRNX_M150STREAMREAD_SCRIPT "' '" + out.str() + "'", &output), 0);
  EXPECT_EQ(output, "stream L=187 n=1 width=4 allocated=" + std::to_string(allocations[0]) +
                        " deallocated=" + std::to_string(deallocation) + " files=1 bytes=" +
                        std::to_string(periods[0].size()) + " data=" + hex(periods[0]) + "\n" +
                        "stream L=187 n=2 width=4 allocated=" + std::to_string(allocations[1]) +
                        " deallocated=??? files=1 bytes=" + std::to_string(periods[1].size()) +
                        " data=" + hex(periods[1]) + "\n");
}

}  // namespace MOST150DividerConversionTest
