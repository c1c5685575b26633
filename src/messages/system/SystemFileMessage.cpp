/*
 * Builds, reads, writes and prints the file summary record. The six numbers live as big-endian
 * bytes in numbers_ and are converted only when a getter or setter touches them, while the 27
 * texts sit in texts_ in record order. Reading and writing both walk numbers first, then texts, so
 * the order of FileText is part of the record format. A failed write puts the caller's cursor back
 * where it was.
 */
#include "messages/system/SystemFileMessage.h"

#include <algorithm>

#include "common/ConsoleOutput.h"
#include "messages/core/BigEndian.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

const char* const kSystemFileLengthError = "Invalid SystemFileMessage length";
const char* const kWriteError = "[ERROR] SFM::SystemFileMessage::writeToByteArray failed";
constexpr size_t kSystemFileMaxText = 255;

// Index of each number in the 48 record bytes.
enum { kFirstValue = 0, kBlock, kDataFileSize, kDataSize, kStartTime, kEndTime };

// Indexed by FileText, so an entry added or moved there has to be added or moved here too.
constexpr const char* kLabels[SystemFileMessage::FILE_TEXT_COUNT] = {
    "StartGPS",      "EndGPS",     "LG-Mod-Name", "DataFile",  "TimeZone",  "CfgBUFile",   "CAN_CANext Ch",
    "MOST25 Ch",     "Serial Ch",  "Ethernet Ch", "FlexRay Ch", "LIN Ch",   "Apix Ch",     "MOST150 Ch",
    "Camera Ch",     "Analog Ch",  "Gpio Ch",     "Audio Ch",  "CCPXCP Ch", "Diag Ch",     "GPS Ch",
    "ECL Ch",        "CLASS Ch",   "Complex Filter", "TTY Ch", "MII Ch",    "Comment"};

}  // namespace

SystemFileMessage::SystemFileMessage(uint64_t timeStamp, const std::string& moduleName, const std::string& dataFile,
                                     uint64_t dataFileSize, uint64_t dataSize, uint64_t startTime, uint64_t endTime,
                                     uint64_t block, const std::string& timeZone, const std::string& cfgBackupFile)
    : SystemMessage(SYSMSG_FILE, std::string(), timeStamp) {
  // Has to come before the four assignments, which it would otherwise overwrite.
  texts_.fill("n/a");
  texts_[LG_MOD_NAME] = moduleName;
  texts_[DATA_FILE] = dataFile;
  texts_[TIME_ZONE] = timeZone;
  texts_[CFG_BU_FILE] = cfgBackupFile;
  // Index times 8 is the byte position: Block, index 1, fills bytes 8 to 15. The first number is
  // not set here and keeps the 0 from numbers_'s initializer.
  writeUInt64BE(&numbers_[kBlock * 8], block);
  writeUInt64BE(&numbers_[kDataFileSize * 8], dataFileSize);
  writeUInt64BE(&numbers_[kDataSize * 8], dataSize);
  writeUInt64BE(&numbers_[kStartTime * 8], startTime);
  writeUInt64BE(&numbers_[kEndTime * 8], endTime);
}

SystemFileMessage::SystemFileMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_FILE, std::string(), timeStamp) {
  ByteReader in(payload, payloadLength, kSystemFileLengthError);
  const uint8_t* numbers = in.readBytes(kNumberBytes);
  std::copy(numbers, numbers + kNumberBytes, numbers_.begin());
  // The length byte is read before the text it measures: 03 41 42 43 gives "ABC" and leaves the
  // reader at the next length byte. A length of 0 gives an empty text, not "n/a".
  for (std::string& text : texts_) text = in.readString(in.readUInt8());
}

SystemFileMessage::SystemFileMessage(const SystemFileMessage& other) = default;

SystemFileMessage::~SystemFileMessage() = default;

std::unique_ptr<MessageBase> SystemFileMessage::clone() const { return std::make_unique<SystemFileMessage>(*this); }

uint64_t SystemFileMessage::number(size_t index) const { return readUInt64BE(&numbers_[index * 8]); }
uint64_t SystemFileMessage::getDataBaseEntryId() const { return number(kFirstValue); }
// Overwrites eight bytes in place, so the record's length stays the same.
void SystemFileMessage::setDataBaseEntryId(uint64_t id) { writeUInt64BE(&numbers_[kFirstValue * 8], id); }
uint64_t SystemFileMessage::getBlock() const { return number(kBlock); }
uint64_t SystemFileMessage::getDataFileSize() const { return number(kDataFileSize); }
uint64_t SystemFileMessage::getDataSize() const { return number(kDataSize); }
uint64_t SystemFileMessage::getStartTime() const { return number(kStartTime); }
uint64_t SystemFileMessage::getEndTime() const { return number(kEndTime); }

const char* SystemFileMessage::fileTextLabel(FileText which) {
  // The range check keeps a value cast from an arbitrary integer from indexing outside kLabels.
  return which >= 0 && which < FILE_TEXT_COUNT ? kLabels[which] : "";
}

uint32_t SystemFileMessage::getLength() const {
  // texts_.size() stands for the 27 length bytes. With the four given texts empty and the other 23
  // "n/a", the sum is 13 + 48 + 27 + 69 = 157.
  size_t length = SystemMessage::getLength() + kNumberBytes + texts_.size();
  for (const std::string& text : texts_) length += text.size();
  return static_cast<uint32_t>(length);
}

uint32_t SystemFileMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  // getLength leaves out the length word and the sync word, two bytes each: a length of 157 needs
  // 159 bytes, or 161 with sync.
  bool fits = capacity >= getLength() + 2 + (withSync ? 2u : 0u);
  // A 256-byte text would get the length byte 0, and a reader would take its first character for
  // the next length.
  for (const std::string& text : texts_) fits = fits && text.size() <= kSystemFileMaxText;
  // The system record part: header, subtype and the (empty) system text.
  if (!fits || SystemMessage::writeToByteArray(cursor, capacity, withSync) == 0) {
    cursor = start;
    writeConsoleLine(kWriteError);
    return 0;
  }
  // The system part has already moved the cursor, so only what is left of the capacity may be
  // offered here.
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeBytes(numbers_.data(), numbers_.size());
  for (const std::string& text : texts_) {
    out.writeUInt8(static_cast<uint8_t>(text.size()));
    out.writeString(text);
  }
  // One check covers all the writes above.
  if (!out.ok()) {
    cursor = start;
    writeConsoleLine(kWriteError);
    return 0;
  }
  cursor = out.cursor();
  // This is the record's length, not the distance the cursor moved, which also includes the length
  // word and any sync word.
  return getLength();
}

std::ostream& SystemFileMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printSystemHead(os, "  SYSTEM FILE");
  os << std::dec;
  os << " LG-Mod-Name:" << texts_[LG_MOD_NAME] << " DataFile:" << texts_[DATA_FILE]
     << " DataFileSize(Byte):" << getDataFileSize() << " DataSize(Byte):" << getDataSize()
     << " StartTime:" << getStartTime() << " EndTime:" << getEndTime() << " StartGPS:" << texts_[START_GPS]
     << " EndGPS:" << texts_[END_GPS] << " Block:" << getBlock() << " TimeZone:" << texts_[TIME_ZONE]
     << " CfgBUFile:" << texts_[CFG_BU_FILE];
  // Starts behind the six texts printed above, whose labels are spelled out there and do not
  // follow changes to kLabels.
  for (int i = CAN_CANEXT_CH; i < FILE_TEXT_COUNT; ++i) os << ' ' << kLabels[i] << ':' << texts_[i];
  return os;
}
