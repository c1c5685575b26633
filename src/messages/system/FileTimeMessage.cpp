#include "messages/system/FileTimeMessage.h"

#include <sstream>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

FileTimeMessage::FileTimeMessage(uint64_t fileTime, uint64_t timeStamp)
    : MessageBase(MSGID_FILETIME, timeStamp), fileTime_(fileTime) {}

FileTimeMessage::FileTimeMessage(const FileTimeMessage& other) = default;

FileTimeMessage::~FileTimeMessage() = default;

std::unique_ptr<MessageBase> FileTimeMessage::clone() const { return std::make_unique<FileTimeMessage>(*this); }

uint32_t FileTimeMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (recorded_.write(out)) return;
    out.writeUInt64BE(fileTime_);
  });
}

uint32_t FileTimeMessage::getLength() const { return recorded_.length(MessageBase::getLength() + 8); }

bool FileTimeMessage::equals(const MessageBase& other) const {
  const auto* fileTime = dynamic_cast<const FileTimeMessage*>(&other);
  return fileTime != nullptr && fileTime->fileTime_ == fileTime_;
}

std::ostream& FileTimeMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  FILE TIME   | Time = 0x";
  os.flags(std::ios_base::hex | std::ios_base::right);
  os.fill('0');
  os.width(8);
  os << fileTime_;
  os.flags(std::ios_base::dec);
  os << " (" << fileTime_ << ") = ";
  return printTimestamp(os, fileTime_, true, 6);
}

std::string FileTimeMessage::toString() const { return printedLine(); }

std::unique_ptr<MessageBase> FileTimeMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "Invalid FileTimeMessage length");
  auto message = std::make_unique<FileTimeMessage>(in.readUInt64BE(), in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}
