#include "filter/writers/FileWriterQDT.h"

#include <cstdio>

#include "messages/core/MessageBase.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "tracefiles/TraceFileFormat.h"

namespace filewriterqdt {

// Bytes 6 to 13 of a record without its sync word: the time stamp, big-endian.
constexpr size_t kTimeOffset = 6;

void putTime(uint8_t* record, uint64_t time) {
  for (int i = 0; i < 8; ++i) record[kTimeOffset + i] = static_cast<uint8_t>(time >> (56 - 8 * i));
}

}  // namespace filewriterqdt

FileWriterQDT::FileWriterQDT(FileWriterRegistry* registry) : FileWriterBase(".qdt", registry) {}

FileWriterQDT::~FileWriterQDT() = default;

bool FileWriterQDT::writeMessage(const MessageBase& message) {
  const uint64_t relative = message.getTimeStamp() - startTime_;
  const size_t size = static_cast<size_t>(message.getLength()) + 2;
  // Records are written in place in the output buffer; one larger than the buffer goes through
  // a vector of its own.
  if (char* room = buffer_.room(size)) {
    uint8_t* cursor = reinterpret_cast<uint8_t*>(room);
    const uint32_t written = message.writeToByteArray(cursor, size, false);
    if (written != 0 && static_cast<size_t>(cursor - reinterpret_cast<uint8_t*>(room)) == size) {
      filewriterqdt::putTime(reinterpret_cast<uint8_t*>(room), relative);
      buffer_.commitRoom(size);
      return true;
    }
  } else if (buffer_.isOpen() && !buffer_.failed() && message.serialize(record_, false, false) != 0 &&
             record_.size() > filewriterqdt::kTimeOffset + 8) {
    filewriterqdt::putTime(record_.data(), relative);
    stream_.write(reinterpret_cast<const char*>(record_.data()), static_cast<std::streamsize>(record_.size()));
    return true;
  }
  if (!buffer_.isOpen() || buffer_.failed()) return false;
  char id[16];
  std::snprintf(id, sizeof id, "%x", message.getMessageId());
  logError("FileWriterQDT::write", std::string("cannot create byte array from message (0x") + id + ")");
  return false;
}

bool FileWriterQDT::writeHeader() {
  std::tm t{};
  if (!fileTimeFields(startTime_, t)) {
    logError("FileWriterQDT::writeHeader", name_ + ": File time error! startTime = " + std::to_string(startTime_ / 1000000));
    return false;
  }
  stream_.write(reinterpret_cast<const char*>(TraceFileFormat::kQdtMagic.data()), TraceFileFormat::kMagicSize);
  const TraceFileFormat::VersionBytes version = TraceFileFormat::versionBytes(TraceFileFormat::kQdtWriteVersion);
  stream_.write(reinterpret_cast<const char*>(version.data()), version.size());
  stream_.flush();
  writeMessage(FileTimeMessage(startTime_, startTime_));
  // Readers take the records up to the first one of another ID, or up to a system record, as
  // the file's header: a span that starts with a key press (a system record) would lose it.
  writeMessage(SystemMessage(SYSMSG_SEPARATOR, std::string(TraceFileFormat::kEndOfHeaderText), startTime_));
  return true;
}

bool FileWriterQDT::updateHeader() {
  stream_.flush();
  writeMessage(EofMessage(0, endTime_));
  return true;
}

bool FileWriterQDT::write(uint64_t /*id*/, uint64_t timeStamp, const MessageBase* message) {
  MutexLocker lock(mutex_);
  if (sizeLimitReached("FileWriterQDT::write")) closeNoLock();
  endTime_ = timeStamp;
  if (!isOpen()) open(timeStamp);
  if (message == nullptr || !isOpen()) return false;
  return writeMessage(*message);
}
