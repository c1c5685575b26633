/*
 * Decodes a counted list of time-and-text entries from a response payload, encodes such a list
 * again, and prints it. The constructor fills audioList_ from the bytes the base class holds.
 * Changes made to the list through its accessor reach the payload only when encodePayload runs,
 * and that swaps in the new bytes after every check has passed.
 */
#include "protocol/QDPResponseGetAudioList.h"

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPDateTimeText.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPResponseTemplates.h"

QDPResponseGetAudioList::QDPResponseGetAudioList(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_AUDIO_LIST, status, data, length) {
  if (getStatus() != QDPSTATUS_OK) return;
  QDPPayloadCursor in(getPayloadBytes());
  uint16_t count = 0;
  if (!in.read(count)) {
    setInvalid();
    return;
  }
  // The count is only compared, never used to size anything: entries are taken while bytes last.
  while (audioList_.size() < count && in.remaining() > 8) {
    audioInfo_t entry;
    // More than 8 bytes are left here, so these two 4-byte reads cannot run short and go untested;
    // the texts after them can.
    in.read(entry.time1);
    in.read(entry.time2);
    if (!in.readPrefixedText<2>(entry.text1) || !in.readPrefixedText<2>(entry.text2)) break;
    audioList_.push_back(std::move(entry));
  }
  // With a count of 2 and one complete entry this compares 1 to 2: the response turns invalid but
  // keeps that entry. Bytes behind the last counted entry are not looked at.
  if (audioList_.size() != count) setInvalid();
}

QDPResponseGetAudioList::QDPResponseGetAudioList(const QDPResponseGetAudioList& other) = default;
QDPResponseGetAudioList::~QDPResponseGetAudioList() = default;

std::unique_ptr<MessageBase> QDPResponseGetAudioList::clone() const {
  return std::make_unique<QDPResponseGetAudioList>(*this);
}

std::ostream& QDPResponseGetAudioList::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetAudioList::encodePayload() {
  std::vector<uint8_t> bytes = getPayloadBytes();
  appendCount16(bytes, audioList_.size());  // each appender throws before the payload changes
  for (const audioInfo_t& entry : audioList_) {
    appendUInt32(bytes, entry.time1);
    appendUInt32(bytes, entry.time2);
    appendString16(bytes, entry.text1);
    appendString16(bytes, entry.text2);
  }
  qdp_response_detail::checkResponsePayloadSize(bytes.size());
  payload() = std::move(bytes);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetAudioList& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  // The cast selects the base class's operator; without it this function would call itself.
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  if (response.getAudioList().empty()) return os << "[]";
  for (const auto& entry : response.getAudioList()) {
    os << "[" << entry.text1 << ",";
    writeQdpDateTime(os, entry.time1) << ",";
    writeQdpDateTime(os, entry.time2) << "," << entry.text2 << "] ";
  }
  return os;
}
