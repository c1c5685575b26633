#include "messages/system/SystemMessage.h"

#include <charconv>
#include <sstream>
#include <utility>

#include "common/StreamWriters.h"
#include "common/StringUtils.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/system/SystemErrorLogMessage.h"
#include "messages/system/SystemFileMessage.h"
#include "messages/system/SystemNMLMessage.h"
#include "messages/system/SystemNgEventMessage.h"
#include "messages/system/SystemQlxNetwork.h"
#include "messages/system/SystemRCText2.h"
#include "messages/system/SystemRoutingErrorMessage.h"
#include "messages/system/SystemSetStateQdpBusMessage.h"
#include "messages/system/SystemUsageMessage.h"

namespace {

// A LOGGER_STATUS word as an unsigned 16-bit decimal number: its leading digits, 0 when it has
// none, the largest value when they do not fit. Locale-free.
uint16_t statusWord(const std::string& word) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (end == word.data()) return 0;
  if (error == std::errc::result_out_of_range || value > 0xFFFF) return 0xFFFF;
  return static_cast<uint16_t>(value);
}

// The message as the subclass of its subtype: itself when it is one, else one decoded from its
// text and kept in holder.
template <class Subclass>
const Subclass& asSubclass(const SystemMessage& message, std::unique_ptr<Subclass>& holder) {
  if (const auto* subclass = dynamic_cast<const Subclass*>(&message)) return *subclass;
  const std::string& text = message.getText();
  holder = std::make_unique<Subclass>(message.getTimeStamp(), reinterpret_cast<const uint8_t*>(text.data()),
                                      text.size());
  return *holder;
}

}  // namespace

SystemMessage::SystemMessage(uint8_t subtype, std::string text, uint64_t timeStamp)
    : MessageBase(MSGID_SYSTEMMESSAGE, timeStamp), std::string(std::move(text)), subtype_(subtype) {
  truncateAtNul();
}

SystemMessage::SystemMessage(uint8_t subtype, const char* text, uint64_t timeStamp)
    : SystemMessage(subtype, std::string(text != nullptr ? text : ""), timeStamp) {}

SystemMessage::SystemMessage(const SystemMessage& other) = default;

SystemMessage::~SystemMessage() = default;

std::unique_ptr<MessageBase> SystemMessage::clone() const { return std::make_unique<SystemMessage>(*this); }

uint32_t SystemMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt8(subtype_);
  out.writeString(getText());
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

uint32_t SystemMessage::getLength() const { return static_cast<uint32_t>(MessageBase::getLength() + 1 + size()); }

bool SystemMessage::equals(const MessageBase& other) const {
  const auto* system = dynamic_cast<const SystemMessage*>(&other);
  return system != nullptr && system->getText() == getText();
}

std::ostream& SystemMessage::printSystemHead(std::ostream& os, const char* tag) const {
  printMessageHeader(os, *this);
  os << tag << " | [";
  printSystemMessageType(os, subtype_);
  return os << "] ";
}

std::ostream& SystemMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printSystemHead(os, "  SYSTEM MSG ");
  switch (subtype_) {
    case SYSMSG_LOGGER_STATUS: {
      const std::vector<std::string> words = splitWhitespace(getText());
      const uint16_t status = words.size() > 0 ? statusWord(words[0]) : 0;
      const uint16_t errors = words.size() > 1 ? statusWord(words[1]) : 0;
      os << "[status=";
      printLoggerState(os, static_cast<uint8_t>(status & 0xFF));
      os << "] [errors=" << std::dec << errors << "]";
      break;
    }
    case SYSMSG_SET_STATE_QDPBUS: {
      const size_t colon = find(':');
      if (colon == npos)
        os << "process: " << getText() << "; state: " << getText();
      else
        os << "process: " << substr(0, colon) << "; state: " << substr(colon + 1);
      break;
    }
    // Messages built with the plain constructor for these subtypes show the same form.
    case SYSMSG_RCTEXT2: {
      std::unique_ptr<SystemRCText2> holder;
      for (const std::string& line : asSubclass(*this, holder).getLines()) os << "[" << line << "] ";
      break;
    }
    case SYSMSG_NML: {
      std::unique_ptr<SystemNMLMessage> holder;
      const SystemNMLMessage& nml = asSubclass(*this, holder);
      os << "[" << nml.getCode() << "] " << nml.getDetail();
      break;
    }
    case SYSMSG_ROUTING_ERROR: {
      std::unique_ptr<SystemRoutingErrorMessage> holder;
      const SystemRoutingErrorMessage& routing = asSubclass(*this, holder);
      os << "destination: " << routing.getDestination() << ", source: " << routing.getSource();
      break;
    }
    default:
      writePrintable(os, getText());
      break;
  }
  return os;
}

std::string SystemMessage::toString() const { return printedLine(); }

void SystemMessage::setText(const std::string& text) {
  assign(text);
  truncateAtNul();
}

void SystemMessage::setText(const char* text) { setText(std::string(text != nullptr ? text : "")); }

void SystemMessage::truncateAtNul() {
  const size_t nul = find('\0');
  if (nul != npos) erase(nul);
}

std::unique_ptr<MessageBase> SystemMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "SystemMessage message too short");
  const uint64_t timeStamp = in.recordTimeStamp();
  const uint16_t flagWord = in.recordFlagWord();
  const uint8_t subtype = in.readUInt8();
  const size_t payloadLength = in.remaining();
  const uint8_t* payload = in.readBytes(payloadLength);
  const char* text = reinterpret_cast<const char*>(payload);

  std::unique_ptr<MessageBase> message;
  switch (subtype) {
    case SYSMSG_USAGE:
      message = std::make_unique<SystemUsageMessage>(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_ERROR_LOG:
      message = std::make_unique<SystemErrorLogMessage>(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_FILE:
      message = std::make_unique<SystemFileMessage>(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_NG_EVENT:
      message = SystemNgEventMessage::create(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_SET_STATE_QDPBUS:
      message = std::make_unique<SystemSetStateQdpBusMessage>(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_QLX_NETWORK:
      message = std::make_unique<SystemQlxNetwork>(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_RCTEXT2:
      message = std::make_unique<SystemRCText2>(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_NML:
      message = std::make_unique<SystemNMLMessage>(timeStamp, payload, payloadLength);
      break;
    case SYSMSG_ROUTING_ERROR:
      message = std::make_unique<SystemRoutingErrorMessage>(timeStamp, payload, payloadLength);
      break;
    default:
      message = std::make_unique<SystemMessage>(subtype, std::string(text, payloadLength), timeStamp);
      break;
  }
  message->setFlagWord(flagWord);
  return message;
}
