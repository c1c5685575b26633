#include "formats/text/GNLogFile.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale>
#include <sstream>

#include "common/LibraryVersion.h"
#include "common/TimeStampTexts.h"
#include "conversion/text/MessageCast.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"

// Named, not anonymous: the library builds in unity mode.
namespace gnlogfile {

constexpr uint64_t kMicrosPerSecond = 1000000U;

// Codes in the order channels are registered.
constexpr uint8_t kSerialCodes[GNLogFile::kMaxSerialChannels] = {'2', '6'};
constexpr uint8_t kEthernetRxCodes[GNLogFile::kMaxEthernetChannels] = {'0', 'a', 'c'};
constexpr uint8_t kEthernetTxCodes[GNLogFile::kMaxEthernetChannels] = {'3', 'A', 'C'};

constexpr const char* kDeviceTag = "[FERROWYN device] ";
// The leading time stamp of a printed message ("2021-03-05 14:07:09.042199"), which the device
// tag follows.
constexpr const char* kTimeStampCharacters = "0123456789.:- ";

uint32_t secondOf(uint64_t timeStamp) { return static_cast<uint32_t>(timeStamp / kMicrosPerSecond); }

}  // namespace gnlogfile

std::string GNLogFile::extensionForYear(int year) { return "_GNLog." + std::to_string(year - 2000) + "aa"; }

const FormatInfo& GNLogFile::formatDescription() {
  static const FormatInfo description = [] {
    std::tm today{};
    const std::tm* local = safeLocalTime(std::time(nullptr), today);
    FormatInfo info;
    info.setExtension(extensionForYear(local != nullptr ? today.tm_year + 1900 : 2000));
    info.setId("GNLOG");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "VE-Rer Format"}, {"en", "VE-Rer Format"}});
    info.setSupportedChannels({CH_SERIAL, CH_ETHERNET});
    return info;
  }();
  return description;
}

GNLogFile::GNLogFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_ETHERNET_RX, MSGID_ETHERNET_TX,  MSGID_SERIAL,  MSGID_MARKER,
                         MSGID_CONFIGURATIONDATA, MSGID_SYSTEMMESSAGE, MSGID_TIMEJUMP};
}

bool GNLogFile::registerChannel(const Channel& channel) {
  const uint8_t index = channel.getIndex();
  // Codes are counted as handed out, not as entries holding one: an index registered again
  // takes the next code, and the code it had must not go to a further channel, whose bytes
  // would then share a stream with another channel's.
  if (channel.getChannelType() == BUSID_SERIAL) {
    if (serialCodesGiven_ >= kMaxSerialChannels) return false;
    serialCodes_[index] = gnlogfile::kSerialCodes[serialCodesGiven_++];
    return true;
  }
  if (channel.getChannelType() == BUSID_ETHERNET) {
    if (ethernetCodesGiven_ >= kMaxEthernetChannels) return false;
    ethernetRxCodes_[index] = gnlogfile::kEthernetRxCodes[ethernetCodesGiven_];
    ethernetTxCodes_[index] = gnlogfile::kEthernetTxCodes[ethernetCodesGiven_++];
    return true;
  }
  return true;
}

size_t GNLogFile::timeLineText(uint32_t second, char* text) {
  std::tm t{};
  const uint64_t timeStamp = static_cast<uint64_t>(second) * gnlogfile::kMicrosPerSecond;
  // A zone text that cannot convert the time leaves the line in UTC rather than without a time.
  if (!localTimeOf(timeStamp, t) && safeGmTime(static_cast<time_t>(second), t) == nullptr) t = std::tm{};
  const auto result = fmt::format_to_n(text, kTimeLineCapacity, FMT_COMPILE("\n~<<<time {:02}.{:02}.{:04} {:02}:{:02}:{:02}>\n"),
                                       t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return std::min(result.size, kTimeLineCapacity);
}

void GNLogFile::selectStream(uint8_t code) {
  if (currentStream_ == code) return;
  const uint8_t bytes[2] = {kEscape, code};
  writeBytes(bytes, sizeof bytes);
  currentStream_ = code;
}

void GNLogFile::writeEscaped(const uint8_t* data, size_t size) {
  const uint8_t* const end = data + size;
  // Each run ends with a 0xE6 and the next one starts with it again, so that it is doubled
  // without a write of its own.
  const uint8_t* run = data;
  const uint8_t* searchFrom = data;
  while (searchFrom != end) {
    const auto* escape =
        static_cast<const uint8_t*>(std::memchr(searchFrom, kEscape, static_cast<size_t>(end - searchFrom)));
    if (escape == nullptr) break;
    writeBytes(run, static_cast<size_t>(escape - run) + 1);
    run = escape;
    searchFrom = escape + 1;
  }
  if (run != end) writeBytes(run, static_cast<size_t>(end - run));
}

void GNLogFile::timeLineCheck(uint64_t timeStamp) {
  currentSecond_ = gnlogfile::secondOf(timeStamp);
  if (currentSecond_ == lastTimeLineSecond_) return;
  selectStream(kCommentStream);
  char text[kTimeLineCapacity];
  writeEscaped(std::string_view(text, timeLineText(currentSecond_, text)));
  lastTimeLineSecond_ = currentSecond_;
}

void GNLogFile::startFile(const MessageBase& message) {
  std::tm t{};
  const uint64_t timeStamp = message.getTimeStamp();
  if (!localTimeOf(timeStamp, t) && safeGmTime(static_cast<time_t>(timeStamp / gnlogfile::kMicrosPerSecond), t) == nullptr)
    t = std::tm{};
  formatInfo_.setExtension(extensionForYear(t.tm_year + 1900));
  firstTimeStamp_ = timeStamp;
  const uint8_t toComments[2] = {kEscape, static_cast<uint8_t>(kCommentStream)};
  writeBytes(toComments, sizeof toComments);
  writeEscaped(std::string("<FERROWYN Data Logger, Version >\n<Tavrelo, Version ") + libraryVersion() +
               ">\n<hostname, ferrowyn>\n<logfile created>");
  currentSecond_ = gnlogfile::secondOf(timeStamp);
  char text[kTimeLineCapacity];
  writeEscaped(std::string_view(text, timeLineText(currentSecond_, text)));
  lastTimeLineSecond_ = currentSecond_;
  currentStream_ = kCommentStream;
  hasWrittenData_ = true;
}

void GNLogFile::writeEntry(std::string text) {
  // A recorded text (a configuration file, a source name) could otherwise start a line that a
  // reader takes for a time line.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = '.';
  text.push_back('\n');
  writeEscaped(text);
}

void GNLogFile::writeSystemEntry(const MessageBase& message) {
  const auto* system = dynamic_cast<const SystemMessage*>(&message);
  if (message.getMessageId() == MSGID_SYSTEMMESSAGE && system != nullptr &&
      system->getSystemMessageType() == SYSMSG_ETHERNET) {
    writeEntry(message.MessageBase::toString() + " " + system->getText());
    lastTimeStamp_ = message.getTimeStamp();
    return;
  }
  std::ostringstream printed;
  printed.imbue(std::locale::classic());
  message.print(printed);
  std::string text = printed.str();
  const size_t tagAt = text.find_first_not_of(gnlogfile::kTimeStampCharacters);
  // Nothing but a time: no entry.
  if (tagAt == std::string::npos) return;
  text.insert(tagAt, gnlogfile::kDeviceTag);
  writeEntry(std::move(text));
  lastTimeStamp_ = message.getTimeStamp();
}

void GNLogFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (!hasWrittenData_) startFile(message);
  switch (message.getMessageId()) {
    case MSGID_SERIAL: {
      const auto* serial = messageAs<SerialDataTraceMessage>(message);
      if (serial == nullptr) return;
      timeLineCheck(message.getTimeStamp());
      selectStream(serialCodes_[serial->getChannel()]);
      const std::string& data = serial->getData();
      writeEscaped(reinterpret_cast<const uint8_t*>(data.data()), data.size());
      lastTimeStamp_ = message.getTimeStamp();
      return;
    }
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto* frame = message.getMessageId() == MSGID_ETHERNET_RX
                              ? messageAs<EthernetTraceMessage, EthernetTraceMessage_RX>(message)
                              : messageAs<EthernetTraceMessage, EthernetTraceMessage_TX>(message);
      if (frame == nullptr) return;
      timeLineCheck(message.getTimeStamp());
      const CodeMap& codes = message.getMessageId() == MSGID_ETHERNET_RX ? ethernetRxCodes_ : ethernetTxCodes_;
      selectStream(codes[frame->getChannel()]);
      writeEscaped(frame->getFrame().data(), frame->getFrame().size());
      lastTimeStamp_ = message.getTimeStamp();
      return;
    }
    case MSGID_MARKER: {
      const auto* marker = messageAs<MarkerMessage>(message);
      const uint16_t number = marker != nullptr ? marker->getMarkerNumber() : 0;
      timeLineCheck(message.getTimeStamp());
      selectStream(kCommentStream);
      char text[32];
      const auto written = fmt::format_to_n(text, sizeof text, FMT_COMPILE("<mark count=\"{}\">"), number);
      writeEscaped(std::string_view(text, written.size));
      notifyMarker(number);
      lastTimeStamp_ = message.getTimeStamp();
      return;
    }
    default:
      // System message, configuration data, time jump.
      timeLineCheck(message.getTimeStamp());
      selectStream(kCommentStream);
      writeSystemEntry(message);
      return;
  }
}
