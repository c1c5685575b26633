#pragma once

// What the tests of the packet writers share: the frames of the three kinds of records that
// carry one, a listener that notes what it hears, and tshark, the independent reader, run on a
// written file.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "support/TempDir.h"
#include "support/WriterEvents.h"

namespace pcaptest {

using Bytes = std::vector<uint8_t>;

// 05.03.2021 14:07:09.042199 UTC.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;

// Notes invalid messages (by format and ID), markers and requests for a new file.
using Events = testsupport::WriterEvents;

// A little-endian field of `size` bytes, as both capture layouts store theirs.
inline void le(Bytes& b, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes fileBytes(const std::string& path) {
  const std::string content = testsupport::readFile(path);
  return Bytes(content.begin(), content.end());
}

// An Ethernet II frame of that length (at least 14): destination and source address marked by
// `start`, the type, then bytes counting up from `start`, so that a misplaced byte shows.
inline Bytes ethernetFrame(size_t length, uint8_t start, uint16_t type = 0x88B5) {
  Bytes bytes = {0x02, 0x00, 0x00, 0x00, 0x00, start, 0x02, 0x00, 0x00, 0x00, 0x01, start,
                 static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)};
  while (bytes.size() < length) bytes.push_back(static_cast<uint8_t>(start + bytes.size()));
  bytes.resize(length);
  return bytes;
}

inline std::unique_ptr<MessageBase> ethernet(uint64_t t, uint8_t channel, const Bytes& frame,
                                             ethernetproto_t protocol = ETHPROTO_SPYMODE) {
  return std::make_unique<EthernetTraceMessage_RX>(t, channel, protocol, frame.data(), frame.data() + frame.size());
}

inline std::unique_ptr<MessageBase> sentEthernet(uint64_t t, uint8_t channel, const Bytes& frame) {
  return std::make_unique<EthernetTraceMessage_TX>(t, channel, ETHPROTO_SPYMODE, frame.data(),
                                                   frame.data() + frame.size());
}

inline std::unique_ptr<MessageBase> mii(uint64_t t, uint8_t channel, const Bytes& frame) {
  return std::make_unique<MIITraceMessage>(t, 0x1234, channel, 0, 0, 0, 0, frame.data(), frame.data() + frame.size());
}

// A MOST150 Ethernet packet, built after the record's body layout: frame length, info word,
// MOST length (data + 13, bit 15 set), the 48-bit target address least significant byte first,
// PreAck, the data, the CRC big-endian and the CACK.
inline std::unique_ptr<MessageBase> most150Packet(uint64_t t, uint64_t target, const Bytes& data, uint32_t crc) {
  const auto be16 = [](Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  Bytes body;
  be16(body, static_cast<uint16_t>(data.size() + 18));
  be16(body, 0);
  be16(body, static_cast<uint16_t>(0x8000 | (data.size() + 13)));
  for (int i = 0; i < 6; ++i) body.push_back(static_cast<uint8_t>(target >> (8 * i)));
  body.push_back(0x7E);
  body.insert(body.end(), data.begin(), data.end());
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(crc >> shift));
  body.push_back(0x01);
  return std::make_unique<MOST150TraceEthernetMessage>(t, 0, body.data(), body.size());
}

// The frame a MOST150 packet becomes: address (least significant byte first), data, CRC
// (most significant byte first).
inline Bytes most150Frame(uint64_t target, const Bytes& data, uint32_t crc) {
  Bytes frame;
  for (int i = 0; i < 6; ++i) frame.push_back(static_cast<uint8_t>(target >> (8 * i)));
  frame.insert(frame.end(), data.begin(), data.end());
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(crc >> shift));
  return frame;
}

inline std::string hexOf(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

// Seconds since 1970 as tshark prints them: nine fraction digits.
inline std::string epochText(uint64_t micros) {
  char text[40];
  std::snprintf(text, sizeof text, "%llu.%06llu000", static_cast<unsigned long long>(micros / 1000000),
                static_cast<unsigned long long>(micros % 1000000));
  return text;
}

// One frame as tshark reads it.
struct ReadFrame {
  std::string epoch;          // frame.time_epoch
  std::string interfaceId;    // frame.interface_id (empty for pcap)
  std::string interfaceName;  // frame.interface_name
  uint64_t length = 0;        // frame.len
  uint64_t captured = 0;      // frame.cap_len
  std::string bytes;          // the captured bytes as hex

  std::string text() const {
    return epoch + " if=" + interfaceId + "(" + interfaceName + ") len=" + std::to_string(length) +
           " cap=" + std::to_string(captured) + " " + bytes;
  }
};

// What tshark reads of a capture, frame by frame as texts (ReadFrame::text); its complaint, if
// any, as a last line "error ...".
inline std::vector<std::string> readWithTshark(const testsupport::TempDir& dir, const std::string& file) {
  const std::string fields = dir.file("tshark-fields.txt");
  const std::string dump = dir.file("tshark-dump.txt");
  const std::string errors = dir.file("tshark-errors.txt");
  const std::string dumpErrors = dir.file("tshark-dump-errors.txt");
  const int fieldStatus = testsupport::runCommand(
      "tshark -n -r '" + file +
      "' -T fields -E separator=/t -e frame.time_epoch -e frame.interface_id -e frame.interface_name -e frame.len "
      "-e frame.cap_len >'" +
      fields + "' 2>'" + errors + "'");
  const int dumpStatus =
      testsupport::runCommand("tshark -n -r '" + file + "' -x >'" + dump + "' 2>'" + dumpErrors + "'");
  std::vector<ReadFrame> frames;
  {
    std::istringstream in(testsupport::readFile(fields));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> parts;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) parts.push_back(cell);
      parts.resize(5);
      ReadFrame frame;
      frame.epoch = parts[0];
      frame.interfaceId = parts[1];
      frame.interfaceName = parts[2];
      frame.length = parts[3].empty() ? 0 : std::stoull(parts[3]);
      frame.captured = parts[4].empty() ? 0 : std::stoull(parts[4]);
      frames.push_back(frame);
    }
  }
  {
    // "-x": per frame lines "OOOO  hh hh ... (up to 16)   text", frames apart by a blank line.
    // The dumps are taken in frame order, so frames of the fields above and dumps pair up.
    std::istringstream in(testsupport::readFile(dump));
    size_t index = 0;
    bool inFrame = false;
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) {
        if (inFrame) ++index;
        inFrame = false;
        continue;
      }
      // A frame without bytes has no dump at all.
      if (!inFrame)
        while (index < frames.size() && frames[index].captured == 0) ++index;
      inFrame = true;
      if (index >= frames.size()) break;
      std::istringstream hex(line.substr(6, 48));
      for (std::string pair; hex >> pair;) frames[index].bytes += pair;
    }
  }
  std::vector<std::string> out;
  for (const ReadFrame& frame : frames) out.push_back(frame.text());
  if (fieldStatus != 0 || dumpStatus != 0) {
    const std::string complaint = testsupport::readFile(fieldStatus != 0 ? errors : dumpErrors);
    std::string first = complaint.substr(complaint.find("tshark:") == std::string::npos ? 0 : complaint.find("tshark:"));
    out.push_back("error " + std::to_string(fieldStatus) + "/" + std::to_string(dumpStatus) + " " +
                  first.substr(0, first.find('\n')));
  }
  return out;
}

// The text readWithTshark gives for a frame.
inline std::string frameText(uint64_t micros, const std::string& interfaceId, const std::string& interfaceName,
                             const Bytes& frame) {
  ReadFrame read;
  read.epoch = epochText(micros);
  read.interfaceId = interfaceId;
  read.interfaceName = interfaceName;
  read.length = read.captured = frame.size();
  read.bytes = hexOf(frame);
  return read.text();
}

}  // namespace pcaptest
