#include "protocol/QDPResponseGetEventList.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "common/ClientLogHandler.h"
#include "messages/system/NgEventTypes.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPDateTimeText.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPResponseTemplates.h"

namespace {

// The decimal number at the start of the field after leading white space, read up to the first
// character that is not a digit; 0 when there is none or it does not fit the type.
template <typename T>
T leadingNumber(std::string_view field) {
  const size_t start = field.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return 0;
  T value = 0;
  const auto [end, error] = std::from_chars(field.data() + start, field.data() + field.size(), value, 10);
  (void)end;
  return error == std::errc() ? value : 0;
}

QDPResponseGetEventList::event_t parseEvent(std::string_view piece) {
  QDPResponseGetEventList::event_t event;
  size_t field = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = piece.find(';', start);
    const std::string_view value = piece.substr(start, end == std::string_view::npos ? piece.npos : end - start);
    switch (field) {
      case 0:
        event.timeStamp = leadingNumber<uint64_t>(value);
        break;
      case 1:
        event.text.assign(value);
        break;
      case 2:
        event.index = leadingNumber<uint32_t>(value);
        break;
      case 3:
        event.comment.assign(value);
        break;
      default:
        break;  // fields after the fourth are not used
    }
    if (end == std::string_view::npos || ++field > 3) break;
    start = end + 1;
  }
  return event;
}

std::vector<QDPResponseGetEventList::event_t> parseEvents(std::string_view text) {
  std::vector<QDPResponseGetEventList::event_t> events;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) events.push_back(parseEvent(text.substr(start, end - start)));
    start = end + 1;
  }
  return events;
}

}  // namespace

QDPResponseGetEventList::QDPResponseGetEventList(uint8_t status, const uint8_t* data, size_t length)
    : Base(status, data, length) {
  if (getStatus() != QDPSTATUS_OK) return;
  if (getPayloadSize() < 3) {
    setInvalid();
    return;
  }
  QDPPayloadCursor in(getPayloadBytes(), 1);
  uint16_t announced = 0;
  std::string text;
  in.read(announced);
  if (!in.readPrefixedText<2>(text)) {
    setInvalid();
    return;
  }
  events_ = parseEvents(text);
  if (events_.size() != announced) {
    ClientLogHandler::log(LogLevel::Warning, "QDPResponseGetEventList::QDPResponseGetEventList",
                          "MessageResponseGetEventList: num of events doesnot match: " + std::to_string(announced) +
                              " != " + std::to_string(events_.size()));
  }
}

QDPResponseGetEventList::QDPResponseGetEventList(const QDPResponseGetEventList& other) = default;
QDPResponseGetEventList::~QDPResponseGetEventList() = default;

std::unique_ptr<MessageBase> QDPResponseGetEventList::clone() const {
  return std::make_unique<QDPResponseGetEventList>(*this);
}

std::ostream& QDPResponseGetEventList::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetEventList::encodePayload() {
  std::string text;
  for (size_t i = 0; i < events_.size(); ++i) {
    const event_t& event = events_[i];
    if (i != 0) text += ' ';
    text += std::to_string(event.timeStamp) + ";" + event.text + ";" + std::to_string(event.index) + ";" +
            event.comment;
  }
  std::vector<uint8_t> bytes;
  appendUInt8(bytes, getValue1());
  appendCount16(bytes, events_.size());
  appendString16(bytes, text);
  qdp_response_detail::checkResponsePayloadSize(bytes.size());
  payload() = std::move(bytes);
}

void QDPResponseGetEventList::sanitizeComments() {
  for (event_t& event : events_) {
    std::replace(event.comment.begin(), event.comment.end(), ';', ',');
    std::replace(event.comment.begin(), event.comment.end(), ' ', '_');
  }
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetEventList& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  os << "[";
  printNgEventType(os, response.getValue1()) << "] ";
  for (const auto& event : response.getEvents()) {
    os << "[";
    writeQdpDateTimeMicros(os, event.timeStamp)
        << ";" << event.text << ";" << event.index << ";" << event.comment << "] ";
  }
  return os;
}
