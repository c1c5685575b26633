#include "protocol/QDPSystemFileRecord.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/ClientLogHandler.h"
#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SystemMessage.h"
#include "protocol/PayloadValues.h"

namespace {

constexpr uint8_t kFileSubtype = 13;
// Length word, message ID, header word and time stamp, then the subtype byte.
constexpr size_t kSubtypeOffset = 14;

bool isFileRecordAt(const std::vector<uint8_t>& payload, size_t at) {
  return payload.size() - at > kSubtypeOffset && readUInt16BE(payload.data() + at + 2) == MSGID_SYSTEMMESSAGE &&
         payload[at + kSubtypeOffset] == kFileSubtype;
}

}  // namespace

SystemFileMessage emptySystemFileRecord() {
  // The numbers block and one zero length byte per text.
  const std::vector<uint8_t> zeros(48 + SystemFileMessage::FILE_TEXT_COUNT, 0);
  return SystemFileMessage(0, zeros.data(), zeros.size());
}

void appendSystemFileRecord(std::vector<uint8_t>& payload, const SystemFileMessage& record) {
  for (int which = 0; which < SystemFileMessage::FILE_TEXT_COUNT; ++which) {
    const std::string& text = record.getFileText(static_cast<SystemFileMessage::FileText>(which));
    if (text.size() > 0xFF) {
      throw std::length_error("system file record: text of " + std::to_string(text.size()) +
                              " bytes exceeds its one-byte length");
    }
  }
  // The record's own length word must hold its length, and the count the whole record.
  if (record.getLength() > 0xFFFF - 2) {
    throw std::length_error("system file record of " + std::to_string(record.getLength()) +
                            " bytes exceeds the 16-bit count");
  }
  std::vector<uint8_t> bytes;
  if (record.serialize(bytes, false, false) == 0) throw std::length_error("system file record cannot be written");
  appendCount16(payload, bytes.size());
  payload.insert(payload.end(), bytes.begin(), bytes.end());
}

bool readSystemFileRecord(std::vector<uint8_t>& payload, size_t offset, std::optional<SystemFileMessage>& record) {
  const size_t count = readUInt16BE(payload.data() + offset);
  size_t start = offset + 2;
  size_t size = count;
  // A record that follows its count carries, two bytes on, its own length word (count - 2)
  // and the system message ID; only when that does not hold is a record without count taken.
  const bool countedRecord = count >= 2 && readUInt16BE(payload.data() + offset + 2) + 2u == count &&
                             isFileRecordAt(payload, offset + 2);
  if (!countedRecord && isFileRecordAt(payload, offset)) {
    start = offset;
    size = count + 2;
    const uint16_t newCount = static_cast<uint16_t>(size);
    const uint8_t countBytes[2] = {static_cast<uint8_t>(newCount >> 8), static_cast<uint8_t>(newCount)};
    payload.insert(payload.begin() + static_cast<std::ptrdiff_t>(offset), countBytes, countBytes + 2);
    start += 2;
  }
  if (payload.size() - start < size) return false;
  const uint8_t* bytes = payload.data() + start;
  // Only system records are decoded here: anything else is not the file record, and a nested
  // protocol record must not start another round of request decoding.
  if (size < 4) return false;
  if (readUInt16BE(bytes + 2) != MSGID_SYSTEMMESSAGE) return true;
  try {
    const std::unique_ptr<MessageBase> message = SystemMessage::create(bytes, size);
    if (const auto* file = dynamic_cast<const SystemFileMessage*>(message.get())) record.emplace(*file);
    return message != nullptr;
  } catch (const InvalidMessageException&) {
    return false;
  } catch (const std::exception& e) {
    // Decoders print nothing; an unexpected failure goes to the client log.
    ClientLogHandler::log(LogLevel::Warning, "QDPSystemFileRecord::read", std::string("Exception: ") + e.what());
    return false;
  }
}
