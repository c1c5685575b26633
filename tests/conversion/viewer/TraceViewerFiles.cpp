/*
 * Makes the trace files the viewer's tests open, and reduces two texts to comparable values: the
 * lines printed by the independent Python reader and the viewer's own raw lines. Messages are
 * built at fixed offsets from kFirstTime, written to a temporary directory, then read back by the
 * Python reader into ReaderEntry values that a test holds against the viewer's lines. The expected
 * times and record bytes are thus worked out without the viewer's code. Decoding settings are
 * shared by the whole process, so useLibraryDecoding has to run before lines are compared.
 */
#include "TraceViewerFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "messages/buslevel/LostExtMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/TesttoolsConfigMessage.h"
#include "tracefiles/QDTraceFile.h"
#include "tracefiles/QdtReadSupport.h"
#include "tracefiles/TraceFileFormat.h"

namespace viewertest {

namespace support {

// Frames differ only in time, channel and first data byte; that byte tells one frame from another
// in a dump.
std::unique_ptr<MessageBase> can(uint64_t time, uint8_t channel, uint8_t firstByte) {
  const uint8_t data[3] = {firstByte, 0xBE, 0xEF};
  return std::make_unique<CANExtTraceMessage>(time, channel, 0, 0, CAN_FORMAT_STANDARD, 3, 0x123, data);
}

uint64_t parseNumber(const std::string& text, int base) { return std::stoull(text, nullptr, base); }

// Two digits make one byte, and an odd last digit is dropped: "abcd" gives AB CD, "abc" only AB. A
// payload of "-" gives no bytes.
Bytes parseHex(const std::string& text) {
  Bytes bytes;
  if (text == "-") return bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace support

void useLibraryDecoding() {
  registerAllMessageFactories();
  setInvalidMessageMode(1);
}

std::string writeQdt(const testsupport::TempDir& dir, const std::string& name,
                     const std::vector<std::unique_ptr<MessageBase>>& messages) {
  const std::string path = dir.file(name);
  QDTraceFile writer;
  EXPECT_TRUE(writer.open(path));
  for (const auto& message : messages) writer.write(*message);
  EXPECT_TRUE(writer.close()) << writer.getLastError();
  return path;
}

std::string writeRaw(const testsupport::TempDir& dir, const std::string& name, const Bytes& data) {
  // The dump tests expect the first data byte at file position 0x24, so magic and version must
  // take 36 bytes together. No file-time record is added, so times stay as stored unless the data
  // brings one.
  std::string content(TraceFileFormat::kQdtMagic.begin(), TraceFileFormat::kQdtMagic.end());
  const auto version = TraceFileFormat::versionBytes(TraceFileFormat::kQdtWriteVersion);
  content.append(version.begin(), version.end());
  content.append(data.begin(), data.end());
  testsupport::writeFile(dir.path() / name, content);
  return dir.file(name);
}

Bytes recordOf(const MessageBase& message) {
  Bytes bytes;
  message.serialize(bytes, false, false);
  return bytes;
}

// Channel 1 gets three frames, 0x22, 0xA3 (packed) and 0x44, and the chunk test expects that count
// for "CAN #1"; channels 0 and 2 get two each. Changing the frames changes these totals.
std::vector<std::unique_ptr<MessageBase>> mixedMessages() {
  const uint64_t t = kFirstTime;
  std::vector<std::unique_ptr<MessageBase>> messages;
  messages.push_back(std::make_unique<TesttoolsConfigMessage>(t, TTMSG_CONFIG, BUSID_CAN, 1, true, 0, "Engine", 0));
  messages.push_back(support::can(t + 100, 0, 0x11));
  messages.push_back(support::can(t + 200, 1, 0x22));
  messages.push_back(support::can(t + 300, 2, 0x33));
  const auto a = support::can(t + 410, 0, 0xA1);
  const auto b = support::can(t + 420, 2, 0xA2);
  const auto c = support::can(t + 430, 1, 0xA3);
  auto container = std::make_unique<ContainerMessage>(false, std::vector<const MessageBase*>{a.get(), b.get(), c.get()});
  container->setTimeStamp(t + 400);
  messages.push_back(std::move(container));
  // The lost span's times, t + 450 and t + 490, differ from the record's own t + 500, so a line
  // that mixes them up does not match.
  messages.push_back(std::make_unique<LostExtMessage>(t + 500, BUSID_CAN, 0, t + 450, t + 490, 3));
  messages.push_back(std::make_unique<MarkerMessage>(7, t + 600));
  messages.push_back(support::can(t + 700, 1, 0x44));
  return messages;
}

std::vector<std::unique_ptr<MessageBase>> canMessages(size_t count) {
  std::vector<std::unique_ptr<MessageBase>> messages;
  for (size_t i = 0; i < count; ++i) {
    // Frame 5 is on channel 1 at 50 microseconds with first byte 5; from frame 256 on the first
    // bytes repeat.
    messages.push_back(support::can(kFirstTime + 10 * i, static_cast<uint8_t>(i % 4), static_cast<uint8_t>(i)));
  }
  return messages;
}

std::vector<ReaderEntry> readerEntries(const testsupport::TempDir& dir, const std::string& path) {
  std::vector<ReaderEntry> entries;
  for (const std::string& line : qdtreadtest::readWithPython(dir, path)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "error" || kind == "status") {
      // The failure is not fatal: the caller goes on with the entries gathered so far.
      ADD_FAILURE() << "the independent reader refused " << path << ": " << line;
      return entries;
    }
    if (kind == "record") {
      std::string offset, id, flags, relative, absolute, payload;
      in >> offset >> id >> flags >> relative >> absolute >> payload;
      ReaderEntry entry;
      entry.filePosition = support::parseNumber(offset, 10);
      entry.messageId = static_cast<uint16_t>(support::parseNumber(id, 16));
      entry.absoluteTime = support::parseNumber(absolute, 10);
      const Bytes data = support::parseHex(payload);
      entry.record.resize(14);
      // The length word does not count its own two bytes: 12 header bytes remain after it, so a
      // payload of 2 gives 14 in a record of 16 bytes. The time written below is the relative one,
      // as stored in the file, not the absolute one.
      writeUInt16BE(entry.record.data(), static_cast<uint16_t>(12 + data.size()));
      writeUInt16BE(entry.record.data() + 2, entry.messageId);
      writeUInt16BE(entry.record.data() + 4, static_cast<uint16_t>(support::parseNumber(flags, 10)));
      writeUInt64BE(entry.record.data() + 6, support::parseNumber(relative, 10));
      entry.record.insert(entry.record.end(), data.begin(), data.end());
      entries.push_back(entry);
    } else if (kind == "inner") {
      std::string id, relative, absolute;
      in >> id >> relative >> absolute;
      ReaderEntry entry;
      // Needs an entry before it. Each packed message copies the position of its predecessor, so a
      // whole run carries the container's position.
      entry.filePosition = entries.back().filePosition;
      entry.packed = true;
      entry.messageId = static_cast<uint16_t>(support::parseNumber(id, 16));
      entry.absoluteTime = support::parseNumber(absolute, 10);
      entries.push_back(entry);
    } else if (kind == "lost") {
      std::string start;
      in >> start;
      entries.back().lost = true;
      entries.back().lostStart = support::parseNumber(start, 10);
    }
  }
  return entries;
}

std::string timeColumn(uint64_t timeStamp) {
  const time_t seconds = static_cast<time_t>(timeStamp / 1000000);
  struct tm parts {};
  gmtime_r(&seconds, &parts);
  char text[64];
  // The fraction counts steps of 100 microseconds, cut and not rounded: kFirstTime leaves 250000,
  // shown as 2500. The text has 24 characters, the length callers compare.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d.%04u", parts.tm_mday, parts.tm_mon + 1,
                parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<unsigned>(timeStamp % 1000000 / 100));
  return text;
}

Bytes dumpedBytes(const std::string& rawLine) {
  std::string text = rawLine;
  for (char& c : text) {
    // Splits a label from its digits: "LEN[00 0e]" becomes the tokens LEN, 00 and 0e.
    if (c == '[' || c == ']') c = ' ';
  }
  std::istringstream in(text);
  Bytes bytes;
  bool first = true;
  for (std::string token; in >> token;) {
    // The position comes first (after the prefix of a packed message); then the labels and
    // the pairs of digits.
    if (token == "|-") continue;
    if (first) {
      first = false;
      continue;
    }
    if (token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
        std::isxdigit(static_cast<unsigned char>(token[1]))) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    }
  }
  return bytes;
}

uint64_t dumpedPosition(const std::string& rawLine) {
  // Searching back from index 0 tests only the start of the line. A packed line's position begins
  // after the three prefix characters; its eight digits are hexadecimal, so "00000024" gives 36.
  const size_t at = rawLine.rfind("|- ", 0) == 0 ? 3 : 0;
  return std::stoull(rawLine.substr(at, 8), nullptr, 16);
}

}  // namespace viewertest
