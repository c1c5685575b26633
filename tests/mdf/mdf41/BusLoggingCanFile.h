#pragma once

// A bus-logging file composed around data groups the way a writer does it: identification and
// header first, records (and payload values) streamed behind them while the groups take
// messages, the groups' blocks placed and written at close, then the header's data-group link
// set. The file is read back by our independent Python reader (tests/support/mdf4read.py with
// its bus-logging plug-in), whose lines the tests compare.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include "mdf/mdf41/MDFCcpXcpMsgDGBlock_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBase_4_10.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace buslogtest {

class BusLogFile {
public:
  explicit BusLogFile(const testsupport::TempDir& dir) : dir_(dir), path_(dir.file("buslog.mf4")) {
    out_.open(path_, std::ios::binary | std::ios::trunc);
    out_ << mdf_v4_10::IDBLOCK("KRNXTEST") << header(0);
  }

  // The file the groups stream their data blocks to.
  std::ostream* sink() { return &out_; }

  // Places and writes the groups in order (the last without a next link), then reads the file.
  std::vector<std::string> close(const std::vector<MDFMsgDGBlockBase_4_10*>& groups) { return closeGroups(groups); }
  std::vector<std::string> close(const std::vector<MDFCcpXcpMsgDGBlock_4_10*>& groups) { return closeGroups(groups); }

  // The reader's lines for the file as it stands; a failed read adds "status N".
  std::vector<std::string> read() const {
    std::string output;
    const int status = testsupport::runPython(dir_, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + path_ + "'",
                                              &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    if (status != 0) {
      lines.push_back("status " + std::to_string(status));
    }
    return lines;
  }

  const std::string& path() const { return path_; }

private:
  template <class Group>
  std::vector<std::string> closeGroups(const std::vector<Group*>& groups) {
    int64_t position = static_cast<int64_t>(out_.tellp());
    const uint8_t gap = mdf_v4_10::calcPadding(static_cast<uint64_t>(position));
    mdf_v4_10::writePadding(out_, gap);
    position += gap;
    const int64_t first = groups.empty() ? 0 : position;
    for (size_t i = 0; i < groups.size(); ++i) {
      markLast(*groups[i], i + 1 == groups.size());
      groups[i]->calcFilePositions(position);
    }
    for (Group* group : groups) {
      writeGroup(*group);
    }
    out_.seekp(64);
    out_ << header(first);
    out_.close();
    return read();
  }

  static void markLast(MDFMsgDGBlockBase_4_10& group, bool last) { group.setLastDGBlock(last); }
  static void markLast(MDFCcpXcpMsgDGBlock_4_10& group, bool last) { group.setLastDataGroup(last); }
  void writeGroup(MDFMsgDGBlockBase_4_10& group) { group.writeBlocks(out_); }
  void writeGroup(MDFCcpXcpMsgDGBlock_4_10& group) {
    EXPECT_TRUE(group.writeBlocks(out_));
    group.clearRecords();
  }

  static mdf_v4_10::HDBLOCK header(int64_t firstGroup) {
    return mdf_v4_10::HDBLOCK(0, firstGroup, 1700000000000000000ull, 0, 0);
  }

  const testsupport::TempDir& dir_;
  std::string path_;
  std::ofstream out_;
};

// The reader's lines that start (after indentation) with the prefix, indentation removed.
inline std::vector<std::string> linesOf(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) {
      found.push_back(line.substr(start));
    }
  }
  return found;
}

// The fields of a reader line "kind k=v | k=v | ...": the first piece's key and value too; a key
// that comes again (inside a nested source) keeps its first value.
inline std::map<std::string, std::string> fieldsOf(const std::string& line) {
  std::map<std::string, std::string> fields;
  size_t start = line.find(' ') + 1;
  while (start != 0 && start <= line.size()) {
    size_t end = line.find(" | ", start);
    if (end == std::string::npos) end = line.size();
    const std::string piece = line.substr(start, end - start);
    const size_t eq = piece.find('=');
    if (eq != std::string::npos) fields.emplace(piece.substr(0, eq), piece.substr(eq + 1));
    if (end == line.size()) break;
    start = end + 3;
  }
  return fields;
}

inline std::vector<uint8_t> counting(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// One channel of the tree as the reader prints it.
struct ChannelRow {
  std::string name;
  std::string type, dataType, byteOffset, bitOffset, bitCount, flags, data;
};

inline std::vector<ChannelRow> channelRows(const std::vector<std::string>& lines) {
  std::vector<ChannelRow> rows;
  for (const std::string& line : linesOf(lines, "cn ")) {
    std::map<std::string, std::string> f = fieldsOf(line);
    std::string data = f["data"];
    if (data.rfind("CN@", 0) == 0) data = "CN";  // a length link: which one, the reader checks
    rows.push_back({f["name"], f["type"], f["data_type"], f["byte_offset"], f["bit_offset"], f["bit_count"],
                    f["flags"], data.substr(0, 4)});
  }
  return rows;
}

inline std::string describe(const std::vector<ChannelRow>& rows) {
  std::string text;
  for (const ChannelRow& r : rows) {
    text += r.name + " type=" + r.type + " data_type=" + r.dataType + " at=" + r.byteOffset + "." + r.bitOffset +
            " bits=" + r.bitCount + " flags=" + r.flags + " data=" + r.data + "\n";
  }
  return text;
}

// The bytes from index from on as lower-case hex, as the reader prints byte arrays.
inline std::string hexOf(const std::vector<uint8_t>& bytes, std::size_t from = 0) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

// An Ethernet frame of length bytes: destination 01..06, source 0a..0f, the EtherType bytes,
// then a counting payload.
inline std::vector<uint8_t> sentinelFrame(std::size_t length, uint8_t type0 = 0x08, uint8_t type1 = 0x00) {
  std::vector<uint8_t> frame = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, type0, type1};
  frame.resize(length);
  for (std::size_t i = 14; i < length; ++i) frame[i] = static_cast<uint8_t>(0x10 + i);
  return frame;
}

// One sample of an analog input port.
inline AnalogTraceMessage analogSample(uint64_t t, uint16_t port, int32_t value, int8_t exponent = -3,
                                       AnalogTraceMessage::unit_t unit = AnalogTraceMessage::UNIT_VOLT) {
  AnalogTraceMessage message(t);
  AnalogTraceMessage::portDescriptor_t entry;
  entry.portNumber = port;
  entry.direction = AnalogTraceMessage::PORT_DIR_IN;
  entry.value = value;
  entry.exponent = exponent;
  entry.unit = unit;
  message.addPort(entry);
  return message;
}

// One sample of a digital input port.
inline GpioTraceMessage digitalSample(uint64_t t, uint16_t port, uint16_t mask, uint16_t data) {
  GpioTraceMessage message(t);
  message.addPort(GpioPortEntry{port, AnalogTraceMessage::PORT_DIR_IN, mask, data});
  return message;
}

} // namespace buslogtest
