#pragma once

// What the tests of the text and raw writers share: the stamp most of them write at, a listener
// that notes what it hears, a file's lines, bytes as hex, and the independent readers
// (tests/support and dlt-convert) run on a written file.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "support/TempDir.h"
#include "support/WriterEvents.h"

namespace writertest {

// 05.03.2021 14:07:09.042199 UTC.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;

// Notes invalid messages (by format), markers and requests for a new file.
struct Events : testsupport::WriterEvents {
  Events() : WriterEvents(false) {}
};

// The lines of a text file with CR LF line ends; an unended rest is marked.
inline constexpr auto& linesOf = testsupport::crlfLines;

inline std::string hexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    hex.push_back(kDigits[static_cast<uint8_t>(c) & 0x0F]);
  }
  return hex;
}

// A reader's output as lines, and "status N" when it failed.
inline std::vector<std::string> outputLines(const std::string& output, int status) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// Runs an independent reader on a file, with further arguments (already quoted) after it.
inline std::vector<std::string> readWithPython(const testsupport::TempDir& dir, const std::string& script,
                                               const std::string& file, const std::string& extra = "") {
  std::string output;
  const int status = testsupport::runPython(dir, "'" + script + "' '" + file + "'" + extra, &output);
  return outputLines(output, status);
}

// dlt-convert's ASCII dump ("index date time tmsp counter ECU APID CTID type subtype V/N args
// [payload]"), per message: time of the storage header, ECU, application and the payload text.
inline std::vector<std::string> readWithDltConvert(const testsupport::TempDir& dir, const std::string& file) {
  const std::string dump = dir.file("dlt-dump.txt");
  const int status = testsupport::runCommand("TZ=UTC dlt-convert -a '" + file + "' >'" + dump + "' 2>&1");
  std::vector<std::string> lines;
  std::istringstream in(testsupport::readFile(dump));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string index, date, time, tmsp, counter, ecu, apid;
    fields >> index >> date >> time >> tmsp >> counter >> ecu >> apid;
    const size_t open = line.find('[');
    lines.push_back(date + " " + time + " " + ecu + " " + apid + " " +
                    (open == std::string::npos ? "<no payload>" : line.substr(open)));
  }
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// A DLT message: standard header (version 1, extended header and time stamp), the extended
// header of a verbose info log of context "CTX1" with one string argument, and the argument.
inline std::string dltMessage(const std::string& apid, const std::string& text, uint8_t counter) {
  const auto le32 = [](uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
  };
  const std::string argument = le32(0x200) + std::string(1, static_cast<char>(text.size() + 1)) + std::string(1, '\0') +
                               text + std::string(1, '\0');
  const std::string body = std::string("\x00\x00\x30\x39", 4) + "\x41\x01" + apid + "CTX1" + argument;
  const auto length = static_cast<uint16_t>(4 + body.size());
  return std::string{static_cast<char>(0x20 | 0x01 | 0x10), static_cast<char>(counter), static_cast<char>(length >> 8),
                     static_cast<char>(length)} +
         body;
}

// A trace-client frame: '{', length, entry byte, entry number, the first text padded with NULs
// to offset 22, the second text.
inline std::string traceClientFrame(uint8_t entry, uint32_t number, const std::string& first,
                                    const std::string& second) {
  const std::string body = first + std::string(10 - first.size(), '\0') + second;
  const auto length = static_cast<uint16_t>(body.size() + 7);
  std::string frame{'{', static_cast<char>(length >> 8), static_cast<char>(length), '\0', '\0',
                    static_cast<char>(entry)};
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(number >> shift));
  frame += std::string("\0\0", 2);
  return frame + body;
}

// Opens the writer on a path, writes the messages, closes it; the file's content.
template <class Writer, class Messages, class Write>
std::string writtenFile(Writer& writer, const std::string& path, const Messages& messages, Write write) {
  EXPECT_TRUE(writer.open(path));
  for (const auto& message : messages) write(writer, message);
  EXPECT_TRUE(writer.close()) << writer.getLastError();
  return testsupport::readFile(path);
}

}  // namespace writertest
