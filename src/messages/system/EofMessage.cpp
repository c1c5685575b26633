#include "messages/system/EofMessage.h"

#include <sstream>

#include "messages/core/BigEndian.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

EofMessage::EofMessage(uint32_t checksum, uint64_t timeStamp)
    : MessageBase(MSGID_ENDOFFILE, timeStamp), checksum_(checksum) {}

EofMessage::EofMessage(const EofMessage& other) = default;

EofMessage::~EofMessage() = default;

std::unique_ptr<MessageBase> EofMessage::clone() const { return std::make_unique<EofMessage>(*this); }

uint32_t EofMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (recorded_.write(out)) return;
    out.writeUInt32BE(checksum_);
  });
}

uint32_t EofMessage::getLength() const { return recorded_.length(MessageBase::getLength() + 4); }

bool EofMessage::equals(const MessageBase& other) const {
  const auto* eof = dynamic_cast<const EofMessage*>(&other);
  return eof != nullptr && eof->checksum_ == checksum_;
}

std::ostream& EofMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  EOF         | CRC = 0x";
  os.flags(std::ios_base::hex | std::ios_base::right);
  os.fill('0');
  os.width(8);
  return os << checksum_;
}

std::string EofMessage::toString() const { return printedLine(); }

std::unique_ptr<MessageBase> EofMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "Invalid EofMessage length");
  auto message = std::make_unique<EofMessage>(in.readUInt32BE(), in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

uint32_t EofMessage::addChecksumWords(uint32_t sum, const uint8_t* bytes, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4)
    sum += static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 1]) << 8) |
           (static_cast<uint32_t>(bytes[i + 2]) << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
  // A last short group counts as if filled up with zero bytes.
  uint32_t word = 0;
  for (size_t shift = 0; i < count; ++i, shift += 8) word |= static_cast<uint32_t>(bytes[i]) << shift;
  return sum + word;
}

uint32_t EofMessage::computeFileChecksum(const uint8_t* file, size_t size) {
  if (size <= 4) return 0;
  return addChecksumWords(0, file, size - 4);
}

uint32_t EofMessage::storedFileChecksum(const uint8_t* file, size_t size) {
  constexpr size_t kRecordBytes = 18;
  if (file == nullptr || size < kRecordBytes) return 0xFFFFFFFF;
  const uint8_t* eof = file + size - kRecordBytes;
  const bool isEof = readUInt16BE(eof) == 16 && readUInt16BE(eof + 2) == MSGID_ENDOFFILE &&
                     (readUInt16BE(eof + 4) == 0 || readUInt16BE(eof + 4) == 1);
  return isEof ? readUInt32BE(file + size - 4) : 0xFFFFFFFF;
}
