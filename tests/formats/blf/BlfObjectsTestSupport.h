#pragma once

// What the tests of the MOST, Ethernet, MII and PHY objects of the BLF writer share: objects as
// the format lays them out (to compare with what the independent object dump reads from a
// written file), the writer run over a list of messages, and the two readers.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/base/ConversionFileListener.h"
#include "formats/blf/BLFFile.h"
#include "messages/core/MessageBase.h"
#include "support/TempDir.h"

namespace blfobjtest {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<std::unique_ptr<MessageBase>>;

// The span begin of every test file, a whole second: object times are then (t - kStart) / 10.
constexpr uint64_t kStart = 1614953229ULL * 1000000ULL;

// One object as the file holds it, built field by field at the offsets of the format's layout
// (offsets from the object's start, header included). Variable data follows the fixed fields.
class Object {
 public:
  // type, header version (1: 32-byte header, 2: 40-byte header), time in 10 µs units, and the
  // offset at which the fixed fields end in the file.
  Object(uint32_t type, int version, uint64_t time, size_t fixedEnd)
      : type_(type), headerSize_(version == 1 ? 32 : 40), time_(time), body_(fixedEnd - headerSize_, 0) {}

  Object& u8(size_t offset, uint64_t value) { return put(offset, value, 1); }
  Object& u16(size_t offset, uint64_t value) { return put(offset, value, 2); }
  Object& u32(size_t offset, uint64_t value) { return put(offset, value, 4); }
  Object& u64(size_t offset, uint64_t value) { return put(offset, value, 8); }
  Object& bytes(size_t offset, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) body_.at(offset - headerSize_ + i) = bytes[i];
    return *this;
  }
  Object& data(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // The line the object dump prints for it.
  std::string line() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t b : body_) {
      hex.push_back(kDigits[b >> 4]);
      hex.push_back(kDigits[b & 15]);
    }
    return "object " + std::to_string(type_) + " " + std::to_string(headerSize_ == 32 ? 1 : 2) + " " +
           std::to_string(headerSize_ + body_.size()) + " 1 " + std::to_string(time_) + " " + hex;
  }

 private:
  Object& put(size_t offset, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) body_.at(offset - headerSize_ + i) = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }

  uint32_t type_;
  size_t headerSize_;
  uint64_t time_;
  Bytes body_;
};

inline std::vector<std::string> linesOf(const std::vector<Object>& objects) {
  std::vector<std::string> lines;
  for (const Object& object : objects) lines.push_back(object.line());
  return lines;
}

// Notes what the writer reports.
struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    seen.push_back("invalid " + formatId + " " + std::to_string(message.getTimeStamp() - kStart));
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override { seen.push_back("new file"); }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

// The writer over the messages: span begin kStart, written to path.
inline void writeFile(BLFFile& writer, const std::string& path, const Messages& messages) {
  writer.setTimeZone("UTC0");
  writer.setTimeSpan(kStart, kStart);
  ASSERT_TRUE(writer.open(path));
  for (const auto& message : messages) writer.write(*message);
  ASSERT_TRUE(writer.close()) << writer.getLibraryError();
}

inline std::vector<std::string> outputLines(const std::string& output, int status) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// The objects of a file as the independent layout dump (tests/support/blfdump.py) reads them,
// without its line of the file header.
inline std::vector<std::string> readObjects(const testsupport::TempDir& dir, const std::string& file) {
  std::string output;
  const int status = testsupport::runPython(dir, "'" KRNX_BLFDUMP_SCRIPT "' '" + file + "'", &output);
  std::vector<std::string> lines = outputLines(output, status);
  if (!lines.empty() && lines.front().rfind("header ", 0) == 0) lines.erase(lines.begin());
  return lines;
}

// The Ethernet frames tshark reads from a file, one line each: time since 1970 with nine
// fraction digits, the interface's name, the direction (1 received, 0 sent) and the whole
// frame as hex, VLAN tag included.
inline std::vector<std::string> readFramesWithTshark(const testsupport::TempDir& dir, const std::string& file) {
  const std::string fields = dir.file("tshark-fields.txt");
  const std::string raw = dir.file("tshark-raw.txt");
  const int fieldStatus = testsupport::runCommand(
      "tshark -n -r '" + file +
      "' -T fields -E separator=' ' -e frame.time_epoch -e frame.interface_name -e frame.p2p_dir >'" + fields +
      "' 2>/dev/null");
  // The frame's bytes: the JSON output's raw fields, one "frame_raw" per frame.
  const int rawStatus =
      testsupport::runCommand("tshark -n -r '" + file + "' -T json -x 2>/dev/null | grep -A1 '\"frame_raw\"' | "
                              "grep -v frame_raw | grep -v '^--' >'" + raw + "'");
  std::vector<std::string> lines;
  std::istringstream fieldLines(testsupport::readFile(fields));
  std::istringstream rawLines(testsupport::readFile(raw));
  for (std::string line; std::getline(fieldLines, line);) {
    std::string hex;
    std::getline(rawLines, hex);
    const size_t open = hex.find('"');
    const size_t close = hex.rfind('"');
    lines.push_back(line + " " + (open < close ? hex.substr(open + 1, close - open - 1) : "<no bytes>"));
  }
  if (fieldStatus != 0 || rawStatus != 0)
    lines.push_back("status " + std::to_string(fieldStatus) + " " + std::to_string(rawStatus));
  return lines;
}

}  // namespace blfobjtest
