#pragma once

// What the tests of a conversion's output files share: one channel converted into one writer per
// span, CAN frames that carry their own time stamp as data, so that a reader shows where every
// frame went, python-can's view of the ASCII traces they were written into, and the files of an
// output folder. For programs that define KRNX_ASCREAD_SCRIPT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/can/CANExtTraceMessage.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"

namespace outputfilestest {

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

// A conversion of CAN channel 1 into one writer per span, as the manager builds it, with the
// settings given (converted files in no day folders) and the owner of its outputs, if any.
class SpanConversion {
 public:
  SpanConversion(const std::string& folder, const std::string& format, const std::vector<ConversionSpan>& spans,
                 const std::string& zone = "UTC0", ClientPropertiesWrapper clientSettings = {},
                 IConversionOutputOwner* owner = nullptr)
      : settings(std::move(clientSettings)) {
    settings.setConvertedFilesInSubDirsActive(0);
    image.addChannel(CH_CAN, 1, "Bus");
    set.addChannel(CH_CAN, 1, format.c_str(), -1, 1, 0, false, 0);
    for (const ConversionSpan& span : spans) set.addTimeSpan(span.start, span.end, 0);
    set.validate(image);
    manager = std::make_unique<TraceFileManager>(nullptr, settings, &image, &databases, owner);
    EXPECT_TRUE(manager->createTraceFiles(set, folder)) << manager->getLastError().second;
    for (size_t p = 0; p < manager->getTraceFiles().size(); ++p) manager->getTraceFiles().at(p)->setTimeZone(zone);
    closed.assign(spans.size(), false);
    nextSplit.assign(spans.size(), 0);
  }
  ConversionFileWrapper* writerOfSpan(size_t span) { return manager->getTraceFiles().at(span); }

  ClientPropertiesWrapper settings;
  testsupport::LoggerImage image;
  DatabaseAssignmentList databases;
  ConversionSet set;
  std::unique_ptr<TraceFileManager> manager;
  std::vector<bool> closed;
  std::vector<uint64_t> nextSplit;
};

}  // namespace outputfilestest
