#pragma once

// What the MDF 3.3 writer tests share: CAN frames, a listener that notes what it hears, a DBC
// file written by the test, and the independent reader (tests/support/mdf3read.py) run on a
// written file, its lines split for the checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/base/ConversionFileListener.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace mdf33test {

using Bytes = std::vector<uint8_t>;

// 05.03.2021 14:07:09.042190 UTC.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42190;
// The largest time a 32-bit count of 10 µs ticks holds.
constexpr uint64_t kLongestSpan = 0xFFFFFFFFULL * 10;

inline CANExtTraceMessage frame(uint64_t t, uint8_t channel, uint32_t id, const Bytes& data, bool extended = false,
                                bool fd = false) {
  const int32_t format = fd ? (extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                            : (extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
  return CANExtTraceMessage(t, channel, CAN_FRAME_RX, 0, format, static_cast<uint8_t>(data.size()), id, data.data());
}

// Notes what a writer reports; on onNewFileRequired it runs the given action (the conversion's
// listener closes and reopens the writer there).
struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    seen.push_back("invalid " + formatId + " " + std::to_string(message.getMessageId()));
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override {
    seen.push_back("new file");
    if (onNewFile) onNewFile();
  }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
  std::function<void()> onNewFile;
};

// The test database: standard, extended and multiplexed messages with Intel and Motorola,
// signed, scaled and verbal signals.
//   0x100 Engine (8 bytes, ECU1): Speed 0|16 Intel unsigned x0.5 km/h [0..1000]; Temp 23|8
//         Motorola signed, offset -40 degC; Gear 24|4 Intel with texts P R N D; Torque 39|16
//         Motorola signed x0.25 Nm
//   0x12345 extended Body (4 bytes, ECU2): Counter 7|16 Motorola unsigned; Flag 16|1
//   0x200 Mux (8 bytes, ECU1): Sel M 0|8; A m0 8|16; B m5 8|16 signed x0.1; Plain 56|8
inline std::string testDbc() {
  return "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1 ECU2\n\n"
         "BO_ 256 Engine: 8 ECU1\n"
         " SG_ Speed : 0|16@1+ (0.5,0) [0|1000] \"km/h\" ECU2\n"
         " SG_ Temp : 23|8@0- (1,-40) [-40|215] \"degC\" ECU2\n"
         " SG_ Gear : 24|4@1+ (1,0) [0|0] \"\" ECU2\n"
         " SG_ Torque : 39|16@0- (0.25,0) [0|0] \"Nm\" ECU2\n\n"
         "BO_ 2147558213 Body: 4 ECU2\n"
         " SG_ Counter : 7|16@0+ (1,0) [0|0] \"\" ECU1\n"
         " SG_ Flag : 16|1@1+ (1,0) [0|1] \"\" ECU1\n\n"
         "BO_ 512 Mux: 8 ECU1\n"
         " SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" ECU2\n"
         " SG_ A m0 : 8|16@1+ (1,0) [0|0] \"\" ECU2\n"
         " SG_ B m5 : 8|16@1- (0.1,0) [0|0] \"V\" ECU2\n"
         " SG_ Plain : 56|8@1+ (1,0) [0|0] \"\" ECU2\n\n"
         "CM_ BO_ 256 \"engine data\";\n"
         "CM_ SG_ 256 Speed \"vehicle speed\";\n"
         "VAL_ 256 Gear 0 \"P\" 1 \"R\" 2 \"N\" 3 \"D\" ;\n";
}

// What the independent reader prints, line by line; "error ..." when it refuses the file. With
// comments, the channel groups' comments too.
inline std::vector<std::string> readMdf(const testsupport::TempDir& dir, const std::string& path,
                                        bool comments = false) {
  std::string output;
  const int status = testsupport::runPython(
      dir, std::string("'") + KRNX_MDF3READ_SCRIPT + "' " + (comments ? "--comments '" : "'") + path + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (status != 0 && (lines.empty() || lines.back().rfind("error", 0) != 0)) lines.push_back("error status");
  return lines;
}

// The lines that start with prefix.
inline std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace mdf33test
