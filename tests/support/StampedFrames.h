#pragma once

// What the tests of a conversion's output files share: CAN frames that carry their own time
// stamp as data, so that a reader shows where every frame went, python-can's view of the ASCII
// traces they were written into, and the files of an output folder. For programs that define
// KRNX_ASCREAD_SCRIPT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "messages/can/CANExtTraceMessage.h"
#include "support/TempDir.h"

namespace stampedframes {

// A CAN frame at t whose eight data bytes are t, big-endian.
inline CANExtTraceMessage canFrame(uint64_t t, uint32_t id = 0x321, uint8_t channel = 1) {
  uint8_t data[8];
  for (int b = 0; b < 8; ++b) data[b] = static_cast<uint8_t>(t >> (56 - 8 * b));
  return CANExtTraceMessage(t, channel, 0, 0, 0, 8, id, data);
}

// python-can's view of an ASCII trace: the time stamps carried by its frames, in file order.
inline std::vector<uint64_t> framesOf(const testsupport::TempDir& dir, const std::string& path) {
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, std::string("'") + KRNX_ASCREAD_SCRIPT + "' '" + path + "'", &output), 0)
      << output;
  std::vector<uint64_t> times;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    times.push_back(std::stoull(line.substr(line.rfind(' ') + 1), nullptr, 16));
  return times;
}

// The names in a folder, sorted.
inline std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The name an output file has until it is complete.
inline bool isTemporaryName(const std::string& name) { return name.rfind("tmp_krnx_trace_", 0) == 0; }

}  // namespace stampedframes
