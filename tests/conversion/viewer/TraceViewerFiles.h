#pragma once

// Trace files for the viewer's tests: written by the trace-file writer, or put together byte
// by byte where a file has to be damaged or lack what the writer always writes; and the
// independent reader's view of a file, as the entries a viewer must show.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "support/TempDir.h"

namespace viewertest {

using Bytes = std::vector<uint8_t>;

// 14.11.2023 22:13:20 UTC: the file time of written files is this, rounded down to a second.
constexpr uint64_t kFirstTime = 1'700'000'000'250'000;

// Registers the decoders and keeps undecodable records, as library start-up does.
void useLibraryDecoding();

// The writer's file of these messages.
std::string writeQdt(const testsupport::TempDir& dir, const std::string& name,
                     const std::vector<std::unique_ptr<MessageBase>>& messages);
// A file of a plain QDT header followed by the bytes.
std::string writeRaw(const testsupport::TempDir& dir, const std::string& name, const Bytes& data);
// A message's record bytes (length word first).
Bytes recordOf(const MessageBase& message);

// A mixed set: a test-tool configuration naming CAN channel 1, CAN frames on channels 0 to 2,
// an uncompressed container of three CAN frames, a lost-data record and a marker.
std::vector<std::unique_ptr<MessageBase>> mixedMessages();
// count CAN frames on channels 0 to 3.
std::vector<std::unique_ptr<MessageBase>> canMessages(size_t count);

// One entry as the independent reader sees it: a record, or a message packed in the container
// record before it.
struct ReaderEntry {
  uint64_t filePosition = 0;  // of the record (of the container for a packed message)
  bool packed = false;
  uint16_t messageId = 0;
  uint64_t absoluteTime = 0;
  Bytes record;  // the record's bytes as stored; empty for a packed message
  bool lost = false;
  uint64_t lostStart = 0;  // absolute
};
// The reader's entries of a file; fails the test when it finds the file unsound.
std::vector<ReaderEntry> readerEntries(const testsupport::TempDir& dir, const std::string& path);

// "DD.MM.YYYY HH:MM:SS.FFFF" of a time in microseconds (UTC), made with gmtime_r.
std::string timeColumn(uint64_t timeStamp);
// The bytes of a raw line's dump (the hexadecimal pairs after the position, labels skipped),
// and its position.
Bytes dumpedBytes(const std::string& rawLine);
uint64_t dumpedPosition(const std::string& rawLine);

}  // namespace viewertest
