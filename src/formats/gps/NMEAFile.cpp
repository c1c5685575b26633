#include "formats/gps/NMEAFile.h"

#include <cstdio>

#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/GPSTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace nmeafile {

// The value of a hexadecimal digit; -1 for any other character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The record time as NMEA date (ddmmyy) and time (hhmmss.sss) in UTC; false when it has no
// calendar date of four-digit years.
bool nmeaDateAndTime(uint64_t timeStamp, std::string& date, std::string& time) {
  // "YYYYMMDD_hhmmss"
  const std::string text = timestampToLocalizedString(timeStamp, false);
  if (text.size() != 15 || text[8] != '_') return false;
  date = text.substr(6, 2) + text.substr(4, 2) + text.substr(2, 2);
  char millis[8];
  std::snprintf(millis, sizeof(millis), ".%03u", static_cast<unsigned>(timeStamp % 1000000 / 1000));
  time = text.substr(9) + millis;
  return true;
}

}  // namespace nmeafile

const FormatInfo& NMEAFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("NMEA");
    info.setExtension(".nmea");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "NMEA - ASCII GPS Format"}, {"en", "NMEA - ASCII GPS format"}});
    info.setSupportedChannels({CH_GPS});
    return info;
  }();
  return description;
}

NMEAFile::NMEAFile() {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_GPS};
}

bool NMEAFile::checkedSentence(std::string_view text, std::string& out) {
  out.assign(text);
  if (text.empty() || (text[0] != '$' && text[0] != '!')) return false;
  const size_t star = text.rfind('*');
  if (star == std::string_view::npos) return true;  // a sentence without checksum
  // "*" two hexadecimal digits, then only the line end.
  if (star + 3 > text.size()) return false;
  const int high = nmeafile::hexValue(text[star + 1]);
  const int low = nmeafile::hexValue(text[star + 2]);
  if (high < 0 || low < 0) return false;
  for (size_t i = star + 3; i < text.size(); ++i)
    if (text[i] != '\r' && text[i] != '\n') return false;
  const auto recorded = static_cast<uint8_t>(high << 4 | low);
  const uint8_t computed = checksumOf(text.substr(1, star - 1));
  if (recorded == computed) return true;
  // The record turned "$Gx" into "$GP"; the receiver's checksum is that of its own talker, and
  // fits once the rewritten character is taken back: one of the satellite systems' talkers GA
  // (Galileo), GB (BeiDou), GI (NavIC), GL (GLONASS), GN (combined) and GQ (QZSS).
  const auto original = static_cast<char>(recorded ^ computed ^ 'P');
  if (text.substr(0, 3) != "$GP" || std::string_view("ABILNQ").find(original) == std::string_view::npos)
    return false;
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[star + 1] = kHex[computed >> 4];
  out[star + 2] = kHex[computed & 0x0F];
  return true;
}

void NMEAFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  const auto* gps = dynamic_cast<const GPSTraceMessage*>(&message);
  if (gps == nullptr) return;
  const std::string text = gps->getFirstSentence();
  if (!checkedSentence(text, sentence_)) {
    notifyInvalidMessage(message);
    return;
  }
  if (!useSatelliteTime_) {
    NmeaSentence sentence;
    if (!parseSentenceText(text, sentence)) {
      notifyInvalidMessage(message);
      return;
    }
    const auto found = dateTimePositions().find(sentence.code());
    if (found != dateTimePositions().end()) {
      std::string date;
      std::string time;
      if (!nmeafile::nmeaDateAndTime(message.getTimeStamp(), date, time)) {
        notifyInvalidMessage(message);
        return;
      }
      // -1 taken as unsigned is never below the count.
      const auto datePos = static_cast<uint32_t>(found->second.datePos);
      const auto timePos = static_cast<uint32_t>(found->second.timePos);
      if (datePos < sentence.fields.size()) sentence.fields[datePos] = date;
      if (timePos < sentence.fields.size()) sentence.fields[timePos] = time;
      sentence_ = buildSentence(sentence);
    }
  }
  writeBytes(reinterpret_cast<const uint8_t*>(sentence_.data()), sentence_.size());
  lastTimeStamp_ = message.getTimeStamp();
}
