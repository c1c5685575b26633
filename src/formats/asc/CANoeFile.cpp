/*
 * Writes trace messages as lines of an ASC text file. write filters a message, starts the file
 * with a header when needed, may insert a time-stamp frame, and hands over to writeRecord, which
 * builds the line through appendLine and appends it. Markers become pseudo frames that go through
 * writeRecord again. formatLine uses the same line builders without writing. Line times count from
 * spanBegin_, so the time span or line zero has to be set before the first line is built.
 */
#include "formats/asc/CANoeFile.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <ctime>

#include "common/TimeStampTexts.h"
#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/flexray/FlexRayFrame.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/most/MostMessageType.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace canoefile {

constexpr uint64_t kMicrosPerSecond = 1000000;
// The year field of the time-stamp frame counts from 1792: years since 1900 plus 108.
constexpr int kYearFieldOffset = 108;
// The pseudo frames carry a 64-bit value: a longer DLC in the settings gives no more bytes.
constexpr size_t kPseudoValueBytes = 8;

// Indexed by tm_wday, where 0 is Sunday; kMonths is indexed by tm_mon, where 0 is January.
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The form of the C library's asctime ("Fri Mar  5 14:07:09 2021\n"), in English whatever the
// host's locale.
std::string asctimeText(const std::tm& t) {
  // The index is checked first, so a tm with fields out of range gives question marks instead of a
  // read past the table.
  const char* weekday = t.tm_wday >= 0 && t.tm_wday < 7 ? kWeekdays[static_cast<size_t>(t.tm_wday)] : "???";
  const char* month = t.tm_mon >= 0 && t.tm_mon < 12 ? kMonths[static_cast<size_t>(t.tm_mon)] : "???";
  // The width of 3 on the day supplies the space after the month: day 5 gives two spaces, day 15
  // gives one. The year is widened before 1900 is added, so the sum cannot overflow an int.
  return fmt::format(FMT_COMPILE("{} {}{:3d} {:02d}:{:02d}:{:02d} {}\n"), weekday, month, t.tm_mday, t.tm_hour,
                     t.tm_min, t.tm_sec, static_cast<long long>(t.tm_year) + 1900);
}

// A shift by 64 or more is undefined for a 64-bit value, hence the modulo. A setting of 72 shifts
// by 8, and -1 becomes 255 and shifts by 63.
uint64_t shifted(uint64_t value, int32_t bitPosition) {
  // The low byte of the setting is the shift count, taken modulo 64.
  return value << (static_cast<uint8_t>(bitPosition) % 64);
}

// A received standard data frame carrying the first bytes of value, least significant first.
CANExtTraceMessage pseudoCanFrame(uint64_t timeStamp, int32_t channel, int32_t dlc, int32_t id, uint64_t value) {
  // A value of 0x0102 gives the bytes 02 01 00 00 and so on. The length is the low byte of dlc,
  // capped at 8: a setting of 12 gives 8, a setting of 3 sends the first three bytes only.
  std::array<uint8_t, kPseudoValueBytes> data{};
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
  const size_t length = std::min<size_t>(static_cast<uint8_t>(dlc), kPseudoValueBytes);
  return CANExtTraceMessage(timeStamp, static_cast<uint8_t>(channel), CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD,
                            static_cast<uint8_t>(length), static_cast<uint32_t>(id), data.data());
}

}  // namespace canoefile

// Built once, on the first call, and shared by the instances, each of which copies it in its
// constructor. Initialization of a local static is thread-safe.
const FormatInfo& CANoeFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("CANOE");
    info.setExtension(".asc");
    info.setBinary(false);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "CANoe ASCII Format"}, {"en", "CANoe ASCII Format"}});
    info.setSupportedChannels(
        {CH_CAN, CH_MOST25_CTRL, CH_MOST25_MDP, CH_FLEXRAY, CH_LIN, CH_ANALOG_IN, CH_DIGITAL_IN, CH_ETHERNET, CH_MII});
    return info;
  }();
  return description;
}

CANoeFile::CANoeFile() {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_CAN,      MSGID_CAN_EXT, MSGID_FLEXRAY,     MSGID_FLEXRAY_EXT, MSGID_LIN,
                         MSGID_MOST25,   MSGID_MARKER,  MSGID_ANALOG,      MSGID_GPIO,        MSGID_ETHERNET_RX,
                         MSGID_ETHERNET_TX, MSGID_MII,  MSGID_PHY_STATUS,  MSGID_PHY_STATUS_EXT};
}

CANoeFile::~CANoeFile() = default;

// A begin of 1700500 sets spanBegin_ to 1000000, so a record at 1700500 is timed 700500
// microseconds after the date line.
void CANoeFile::setTimeSpan(uint64_t begin, uint64_t end) {
  TraceFileBase::setTimeSpan(begin, end);
  // The date line holds whole seconds: the line times count from that same second, so that a
  // reader adding them to the date gets every record's own time.
  spanBegin_ = begin / canoefile::kMicrosPerSecond * canoefile::kMicrosPerSecond;
}

// Keeps the microseconds that setTimeSpan would cut off: with a zero of 1700500, a message at
// 2000000 is timed at 299500 microseconds. A later setTimeSpan call replaces this zero.
void CANoeFile::setLineTimeZero(uint64_t zero) {
  TraceFileBase::setTimeSpan(zero, zero);
  spanBegin_ = zero;
}

void CANoeFile::setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) {
  analogConverter_.setSettings(settings);
}

void CANoeFile::setDigitalToCanPseudoSettings(const DigitalToCANPseudoSettings& settings) {
  digitalConverter_.setSettings(settings);
}

// A FlexRay line may still be held back in pendingFlexRay_. It is completed with symbol 1 and
// written here, before the base class closes the file. Its text is already built, so it goes to
// appendText directly and sets lastTimeStamp_ itself. Clearing the pending fields keeps a second
// close from writing the line again.
bool CANoeFile::close() {
  if (!pendingFlexRay_.line.empty()) {
    line_.clear();
    textappend::append(line_, pendingFlexRay_.line);
    appendSymbolSuffix(line_, 1);
    line_.push_back('\n');
    appendText(std::string_view(line_.data(), line_.size()));
    lastTimeStamp_ = pendingFlexRay_.timeStamp;
    pendingFlexRay_.timeStamp = 0;
    pendingFlexRay_.line.clear();
    pendingFlexRay_.kind = 0;
    pendingFlexRay_.wakeUp = false;
  }
  return TraceFileBase::close();
}

void CANoeFile::appendSymbolSuffix(TextLine& out, int32_t symbol) {
  // The symbol, then wake-up state and spy flag, both 0.
  out.push_back(' ');
  textappend::appendSigned(out, symbol);
  textappend::append(out, " 0 0");
}

// The unsigned difference wraps for an earlier record and the cast turns it back into a signed
// one: 1500000 with a span begin of 2000000 gives -500000 microseconds.
void CANoeFile::appendTime(TextLine& out, uint64_t timeStamp) const {
  // Signed: a record before the span begin gets a negative time.
  textappend::appendSeconds6(out, static_cast<int64_t>(timeStamp - spanBegin_), 11);
}

// The checks come before the header, so a message rejected here neither starts a file nor triggers
// a time-stamp frame. Some rejected messages are reported through notifyInvalidMessage, others are
// dropped silently.
void CANoeFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  switch (message.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto* frame = messageAs<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(message);
      if (frame == nullptr) return;
      if (frame->getProtocol() != ETHPROTO_SPYMODE && frame->getProtocol() != ETHPROTO_MII) {
        notifyInvalidMessage(message);
        return;
      }
      // An empty frame is skipped without a report, unlike one of an unsupported protocol.
      if (frame->empty()) return;
      break;
    }
    case MSGID_MOST25: {
      const auto* most = dynamic_cast<const MOST25TraceMessageBase*>(&message);
      // Synchronous MOST messages get no line and are not reported as invalid.
      if (most == nullptr || most->getMostMessageType() == MOSTMSG_SYNC) return;
      break;
    }
    case MSGID_FLEXRAY_EXT: {
      const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&message);
      if (flexRay == nullptr) return;
      // Only these five frame types continue to a line; any other type is reported and dropped.
      switch (flexRay->getFrameType()) {
        case qdpFlexRayHeader_t::FR_WUS:
        case qdpFlexRayHeader_t::FR_CAS:
        case qdpFlexRayHeader_t::FR_MTS:
        case qdpFlexRayHeader_t::FR_STATIC:
        case qdpFlexRayHeader_t::FR_DYNAMIC:
          break;
        default:
          notifyInvalidMessage(message);
          return;
      }
      break;
    }
    case MSGID_MARKER:
      // A file is not started by a marker.
      if (!hasWrittenData_) return;
      break;
    default:
      break;
  }
  const uint64_t time = message.getTimeStamp();
  if (!hasWrittenData_) writeHeader(time);
  // lastTimeStampFrame_ holds the start of a whole second, so the frame comes with the first
  // record of a later second and not a full second after the previous record. After a frame at
  // 5000000, a record at 5999999 adds none and one at 6000000 does.
  if (canPseudo_.timeStampActive && (time - lastTimeStampFrame_) / canoefile::kMicrosPerSecond >= 1)
    writeTimeStampFrame(time);
  writeRecord(message);
}

// The message only sets firstTimeStamp_, rounded down to its second. The date line is taken from
// spanBegin_, the zero of the line times, so that date and line times belong together.
void CANoeFile::writeHeader(uint64_t messageTime) {
  firstTimeStamp_ = messageTime / canoefile::kMicrosPerSecond * canoefile::kMicrosPerSecond;
  std::tm local{};
  // A zone text that cannot convert the time leaves the date in UTC rather than no header.
  if (!localTimeOf(spanBegin_, local)) safeGmTime(static_cast<time_t>(spanBegin_ / canoefile::kMicrosPerSecond), local);
  // asctimeText ends with a newline, so the text that follows starts on a line of its own.
  appendText("date " + canoefile::asctimeText(local));
  appendText("base hex timestamps absolute\nno internal events logged\n");
  // A new file starts with light and lock off, whatever the last MOST status of an earlier file
  // said.
  most25Light_ = false;
  most25Lock_ = false;
  // From here on write skips the header and lets markers through.
  hasWrittenData_ = true;
}

// Packs the local date and time into one 64-bit value. The fields are combined by OR without
// masking, so the bit positions in the settings must leave each field enough room. With the hour
// at bit 0 and the minute at bit 8, 14:07 gives 0x070E, sent as bytes 0E 07. The month counts from
// 1, and 2021 is stored as 121 + 108 = 229.
void CANoeFile::writeTimeStampFrame(uint64_t messageTime) {
  const uint64_t second = messageTime / canoefile::kMicrosPerSecond;
  std::tm local{};
  if (!localTimeOf(messageTime, local)) safeGmTime(static_cast<time_t>(second), local);
  const uint64_t value = canoefile::shifted(static_cast<uint64_t>(local.tm_hour), canPseudo_.hourBitPos) |
                         canoefile::shifted(static_cast<uint64_t>(local.tm_min), canPseudo_.minBitPos) |
                         canoefile::shifted(static_cast<uint64_t>(local.tm_sec), canPseudo_.secBitPos) |
                         canoefile::shifted(static_cast<uint64_t>(local.tm_mday), canPseudo_.dayBitPos) |
                         canoefile::shifted(static_cast<uint64_t>(local.tm_mon + 1), canPseudo_.monthBitPos) |
                         canoefile::shifted(static_cast<uint64_t>(local.tm_year + canoefile::kYearFieldOffset),
                                            canPseudo_.yearBitPos);
  // The frame is stamped with the start of the second, so its line can carry an earlier time than
  // the record that caused it.
  const uint64_t frameTime = second * canoefile::kMicrosPerSecond;
  lastTimeStampFrame_ = frameTime;
  // Goes to writeRecord and not to write, which keeps the frame clear of the message filter and of
  // another time-stamp check.
  writeRecord(canoefile::pseudoCanFrame(frameTime, canPseudo_.channelIndexTimeStamp, canPseudo_.dlcTimeStamp,
                                        canPseudo_.canIdTimeStamp, value));
}

// The marker itself gets no line. It is announced to the listeners and then written as up to three
// pseudo frames, one for each bus whose setting is active, all with the marker's time.
void CANoeFile::writeMarker(const MarkerMessage& marker) {
  const uint16_t number = marker.getMarkerNumber();
  const uint64_t time = marker.getTimeStamp();
  notifyMarker(number);
  if (canPseudo_.triggerActive) {
    writeRecord(canoefile::pseudoCanFrame(time, canPseudo_.channelIndexTrigger, canPseudo_.dlcTrigger,
                                          canPseudo_.canIdTrigger,
                                          canoefile::shifted(number, canPseudo_.triggerNumBitPos)));
  }
  // The MOST frame is written only once a MOST25 message has reached writeRecord, so a trace
  // without MOST gets none.
  if (mostPseudo_.active && most25Seen_) {
    MOST25TraceControlMessage frame;
    frame.setTimeStamp(time);
    frame.setMostMessageType(MOSTMSG_CTRL);
    frame.setStatus(3);
    frame.setRType(0);
    frame.setSourceAddress(static_cast<uint16_t>(mostPseudo_.sourceAddr));
    frame.setTargetAddress(static_cast<uint16_t>(mostPseudo_.targetAddr));
    // Shifting by 4 puts the low 12 bits of the id at the top of the 16-bit word and leaves the
    // lowest four bits 0: 0xC01 becomes 0xC010. The word is sent high byte first, as C0 10,
    // whereas the marker number at the end goes low byte first, so 300 is sent as 2C 01.
    const auto function = static_cast<uint16_t>(static_cast<uint32_t>(mostPseudo_.fktId) << 4);
    const uint8_t data[] = {static_cast<uint8_t>(mostPseudo_.fktBlockId),
                            0,
                            static_cast<uint8_t>(function >> 8),
                            static_cast<uint8_t>(function),
                            2,
                            static_cast<uint8_t>(number),
                            static_cast<uint8_t>(number >> 8)};
    frame.setData(data, sizeof data);
    writeRecord(frame);
  }
  if (flexRayPseudo_.active) {
    const uint16_t word = number;
    const FlexRayFrame frame(4, static_cast<uint16_t>(flexRayPseudo_.slotId), 1, 0,
                             static_cast<uint8_t>(flexRayPseudo_.cycleCount), &word, nullptr);
    // The setting decides whether the frame is shown as a dynamic or a static one; the slot, cycle
    // and channel come from the same settings.
    const qdpFlexRayHeader_t header(flexRayPseudo_.dynamicType ? qdpFlexRayHeader_t::FR_DYNAMIC
                                                               : qdpFlexRayHeader_t::FR_STATIC,
                                    flexRayPseudo_.channel, 0);
    writeRecord(FlexRayExtTraceMessage(time, header, frame));
  }
}

// Gives 2 when the link bit is set, 1 when it is clear, and 0 when the register is absent or the
// message is no PHY status. A register value of 0x0004 gives 1 on PHY type 1 and 2 on any other
// type.
int32_t CANoeFile::phyLinkState(const MessageBase& message) {
  if (const auto* phy = dynamic_cast<const PhyStatusMessage*>(&message)) return phy->getLinkStateWithFallback();
  if (const auto* phy = dynamic_cast<const PhyStatusExtMessage*>(&message)) {
    // Register 1 of page 0; the link bit is bit 15 on PHY type 1 and bit 2 on the others.
    const auto value = phy->getRegister(1, 0);
    if (!value) return 0;
    const uint16_t bit = phy->getPhyType() == 1 ? 0x8000 : 0x0004;
    return (*value & bit) != 0 ? 2 : 1;
  }
  return 0;
}

// Builds the line in the shared buffer line_ and appends it to the file. An empty buffer means the
// message has no line; then nothing is written and lastTimeStamp_ stays as it was.
void CANoeFile::writeRecord(const MessageBase& message) {
  line_.clear();
  switch (message.getMessageId()) {
    case MSGID_MARKER:
      // writeMarker calls writeRecord again, which reuses line_. Returning straight after it is
      // needed, as the buffer then holds the last pseudo frame's text and would be written twice.
      if (const auto* marker = messageAs<MarkerMessage>(message)) writeMarker(*marker);
      return;
    case MSGID_MOST25: {
      most25Seen_ = true;
      appendLine(message, line_);
      const auto* status = dynamic_cast<const MOST25TraceStatusMessage*>(&message);
      // The new state is stored only after the line is built, so during appendLine both fields
      // still hold the state of the previous status. A status that gives no line leaves them
      // unchanged.
      if (status != nullptr && status->getMostMessageType() == MOSTMSG_STATUS && line_.size() != 0) {
        most25Light_ = status->isLightOn();
        most25Lock_ = status->isLocked();
      }
      break;
    }
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT: {
      uint8_t channel = 0;
      if (const auto* phy = dynamic_cast<const PhyStatusMessage*>(&message)) channel = phy->getChannel();
      if (const auto* phy = dynamic_cast<const PhyStatusExtMessage*>(&message)) channel = phy->getChannel();
      const auto state = static_cast<uint8_t>(phyLinkState(message));
      // A PHY status is written only when the link state of its channel changes. States 2, 2, 1 on
      // one channel give two lines, and the first status of a channel always passes.
      const auto known = linkStates_.find(channel);
      if (known != linkStates_.end() && known->second == state) return;
      linkStates_[channel] = state;
      appendLine(message, line_);
      break;
    }
    default:
      appendLine(message, line_);
      break;
  }
  if (line_.size() == 0) return;
  line_.push_back('\n');
  appendText(std::string_view(line_.data(), line_.size()));
  // Set only after a line was appended, so it is the time of the last record in the file and not
  // of the last message offered.
  lastTimeStamp_ = message.getTimeStamp();
}

// Uses a buffer of its own and adds no newline. The checks, header and repeat suppression of write
// and writeRecord do not apply here, so an unchanged PHY status still reaches its line builder. A
// marker gives an empty string.
std::string CANoeFile::formatLine(const MessageBase& message) {
  TextLine text;
  appendLine(message, text);
  return fmt::to_string(text);
}

// Appends to out without clearing it, so the caller provides an empty buffer. An id without a case
// adds nothing, which callers see as a message without a line.
void CANoeFile::appendLine(const MessageBase& message, TextLine& out) {
  // One line per kind of record; the builders of each family live in CANoeLines<Family>.cpp.
  switch (message.getMessageId()) {
    case MSGID_CAN:
    case MSGID_CAN_EXT:
      appendCanLine(message, out);
      return;
    case MSGID_ANALOG:
      appendAnalogLine(message, out);
      return;
    case MSGID_GPIO:
      appendDigitalLine(message, out);
      return;
    case MSGID_LIN:
      appendLinLine(message, out);
      return;
    case MSGID_FLEXRAY_EXT:
      appendFlexRayLine(message, out);
      return;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
    case MSGID_MII:
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
    case MSGID_MOST25:
      appendEthernetOrMost25Line(message, out);
      return;
    default:
      return;
  }
}
