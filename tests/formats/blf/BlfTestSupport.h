#pragma once

// What the BLF writer tests share: a writer set up on a span, the readers we did not write
// (python-can's BLF reader, tshark, the layout dump of tests/support) run on its file, and the
// fields of a dumped object read at the offsets of the object layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formats/blf/BLFFile.h"
#include "messages/core/MessageBase.h"
#include "support/TempDir.h"
#include "support/WriterEvents.h"

namespace blftest {

using Messages = std::vector<std::shared_ptr<MessageBase>>;

// 05.03.2021 14:07:09 UTC, a Friday.
constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kBegin = 1614953229ULL * kSecond;

// Notes invalid messages (by format and ID), markers and requests for a new file.
using Events = testsupport::WriterEvents;

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Output lines of a command run through the shell, and "status N" when it failed.
inline std::vector<std::string> commandLines(const testsupport::TempDir& dir, const std::string& command) {
  const std::string out = dir.file("reader.out");
  const int status = testsupport::runCommand(command + " >'" + out + "' 2>&1");
  std::vector<std::string> lines = linesOf(testsupport::readFile(out));
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// python-can's reader: "frame time_us channel id extended fd brs esi error remote rx dlc data"
// per frame, after a header line. The file's start is read as UTC.
inline std::vector<std::string> pythonCanFrames(const testsupport::TempDir& dir, const std::string& file) {
  std::vector<std::string> lines =
      commandLines(dir, std::string("TZ=UTC /usr/bin/python3 '") + KRNX_BLFCANREAD_SCRIPT + "' '" + file + "'");
  if (!lines.empty() && lines[0].rfind("header ", 0) == 0) lines.erase(lines.begin());
  return lines;
}

// One object as the layout dump lists it.
struct DumpedObject {
  uint32_t type = 0;
  uint32_t headerVersion = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
  uint64_t timeStamp = 0;
  std::vector<uint8_t> body;  // the bytes after the object header

  // A little-endian field at an offset from the object's start (header included), as the
  // layout tables give it; all bits set when it lies outside the object. A run wider than 8
  // bytes reads as 0 when all its bytes are 0 and as 1 otherwise.
  uint64_t field(size_t offset, size_t width) const {
    const size_t headerSize = headerVersion == 1 ? 32 : 40;
    if (offset < headerSize || offset - headerSize + width > body.size()) return ~uint64_t{0};
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
      const uint8_t byte = body[offset - headerSize + i];
      if (width > 8)
        value |= byte != 0 ? 1 : 0;
      else
        value |= uint64_t{byte} << (8 * i);
    }
    return value;
  }
};

struct Dump {
  std::string header;  // "APP MAJOR MINOR BUILD COUNT date time"
  std::vector<DumpedObject> objects;
  std::vector<std::string> errors;
};

inline Dump dumpObjects(const testsupport::TempDir& dir, const std::string& file) {
  Dump dump;
  for (const std::string& line :
       commandLines(dir, std::string("/usr/bin/python3 '") + KRNX_BLFDUMP_SCRIPT + "' '" + file + "'")) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "header") {
      std::getline(in >> std::ws, dump.header);
    } else if (kind == "object") {
      DumpedObject o;
      std::string hex;
      in >> o.type >> o.headerVersion >> o.size >> o.flags >> o.timeStamp >> hex;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) o.body.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      dump.objects.push_back(o);
    } else {
      dump.errors.push_back(line);
    }
  }
  return dump;
}

// A field of an object: offset from the object's start, width in bytes, value.
struct Field {
  size_t offset;
  size_t width;
  uint64_t value;
};

inline void expectFields(const DumpedObject& object, const std::vector<Field>& fields) {
  for (const Field& f : fields)
    EXPECT_EQ(object.field(f.offset, f.width), f.value) << "field at " << f.offset << " of type " << object.type;
}

// A writer on the span from `begin`, in UTC, with the listener.
inline std::unique_ptr<BLFFile> makeWriter(Events& events, uint64_t begin = kBegin) {
  auto writer = std::make_unique<BLFFile>();
  writer->setTimeZone("UTC0");
  writer->setTimeSpan(begin, begin + 3600 * kSecond);
  writer->addListener(&events);
  return writer;
}

// Opens the writer on the path, writes the messages, closes it.
inline void writeAll(BLFFile& writer, const std::string& path, const Messages& messages) {
  ASSERT_TRUE(writer.open(path)) << writer.getLibraryError();
  for (const auto& message : messages) writer.write(*message);
  ASSERT_TRUE(writer.close()) << writer.getLibraryError();
}

inline std::string hexOf(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[data[i] >> 4]);
    hex.push_back(kDigits[data[i] & 15]);
  }
  return hex.empty() ? "-" : hex;
}

}  // namespace blftest
