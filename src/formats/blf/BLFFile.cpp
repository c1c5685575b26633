/*
 * Carries a BLF file from creation to its finished state and sorts incoming messages to the writer
 * for their bus. The handle shows whether a file is open: open sets it, close and the destructor
 * act on it. write filters a message by ID, settles the file header's start time while nothing has
 * been written, turns away times before that start, and then dispatches. The header's start and
 * objectTime both derive from measurementStart_, so setTimeSpan has to come before the first
 * message.
 */
#include "formats/blf/BLFFile.h"

#include <unistd.h>

#include <ctime>

#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"

const FormatInfo& BLFFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("BLF");
    info.setExtension(".blf");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "Binary Logging Format"}, {"en", "Binary Logging Format"}});
    info.setSupportedChannels({CH_MOST25_CTRL, CH_MOST25_MDP, CH_CAN, CH_FLEXRAY, CH_LIN, CH_MOST150_CTRL,
                               CH_MOST150_MDP, CH_MOST150_MEP, CH_MOST150_STREAM, CH_ANALOG_IN, CH_DIGITAL_IN,
                               CH_ETHERNET, CH_MII});
    return info;
  }();
  return description;
}

BLFFile::BLFFile(const LogInstance* parent) : LogInstance(parent) {
  formatInfo_ = formatDescription();
  // MSGID_FLEXRAY is listed although write converts nothing for it: its case there reports the
  // message to the listeners as invalid.
  acceptedMessageIds_ = {MSGID_MARKER,      MSGID_CAN,        MSGID_ETHERNET_RX, MSGID_FLEXRAY,
                         MSGID_LIN,         MSGID_ETHERNET_TX, MSGID_CAN_EXT,    MSGID_MII,
                         MSGID_MOST150,     MSGID_ANALOG,      MSGID_GPIO,       MSGID_MOST25,
                         MSGID_FLEXRAY_EXT, MSGID_PHY_STATUS,  MSGID_PHY_STATUS_EXT};
}

// After close the handle is invalid even if finishing failed, so this removes only a file that was
// never closed. A waiting FlexRay symbol is not written first, as the file goes away anyway.
BLFFile::~BLFFile() {
  if (handle_ == blf::invalidHandle()) return;
  // The library can only finish a file: finish it, then take away what was never meant to be
  // complete.
  blf::BLCloseHandle(handle_);
  ::unlink(fileName_.c_str());
}

bool BLFFile::open(const std::string& path) {
  // This runs before the members are reset: close still needs the old pending symbol, and the log
  // needs the old error text.
  if (handle_ != blf::invalidHandle() && !close())
    logError("BLFFile::open", "The file open before could not be finished: " + libraryError_);
  fileName_ = path;
  libraryError_.clear();
  hasWrittenData_ = false;
  firstTimeStamp_ = 0;
  lastTimeStamp_ = 0;
  pendingFlexRay_ = PendingFlexRay{};
  most_.most25StatusSeen = most_.most150StatusSeen = false;
  handle_ = blf::BLCreateFile(path.c_str(), blf::kGenericWrite);
  if (handle_ == blf::invalidHandle()) {
    ok_ = false;
    libraryError_ = blf::lastError();
    return false;
  }
  // If either setting fails, open returns false but the handle stays valid, so the file still has
  // to be closed or is removed by the destructor. The && skips the write options once the first
  // call has failed.
  ok_ = blf::BLSetApplication(handle_, 0, 1, 0, 0) != 0 &&
        blf::BLSetWriteOptions(handle_, kCompressionLevel, 0) != 0;
  if (!ok_) libraryError_ = blf::lastError();
  return ok_;
}

bool BLFFile::close() {
  if (handle_ == blf::invalidHandle()) {
    ok_ = false;
    return false;
  }
  // A symbol still waiting for what follows it is written as it stands: the file ends here.
  writePendingFlexRay();
  const bool closed = blf::BLCloseHandle(handle_) != 0;
  if (!closed) libraryError_ = blf::lastError();
  // Dropped whatever the result, so that neither the destructor nor the next open closes the same
  // handle twice.
  handle_ = blf::invalidHandle();
  ok_ = false;
  return closed;
}

uint64_t BLFFile::getFileSize() const {
  return handle_ == blf::invalidHandle() ? 0 : blf::currentFileSize(handle_);
}

void BLFFile::setTimeSpan(uint64_t begin, uint64_t end) {
  TraceFileBase::setTimeSpan(begin, end);
  // The file header holds the start to the second; object times count from that same second,
  // so that a reader adding them to the header's start gets every message's own time.
  measurementStart_ = begin / 1000000U * 1000000U;
}

void BLFFile::setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) {
  analogToCan_.setSettings(settings);
}

void BLFFile::setDigitalToCanPseudoSettings(const DigitalToCANPseudoSettings& settings) {
  gpioToCan_.setSettings(settings);
}

bool BLFFile::objectTime(uint64_t timeStamp, uint64_t& units) const {
  if (timeStamp < measurementStart_) return false;
  // With a span begin of 12,345,678 µs the start is 12,000,000, and a message at 12,345,678 gets
  // 345,678 / 10 = 34,567 units; the last 8 µs are lost.
  units = (timeStamp - measurementStart_) / 10;
  return true;
}

bool BLFFile::writeObject(const blf::ObjectHeaderBase& object) {
  ok_ = blf::BLWriteObject(handle_, &object) != 0;
  // Only the first failure since open is kept and logged, so a full disk does not fill the log
  // with one line per message. A later success sets ok_ again but leaves the text.
  if (!ok_ && libraryError_.empty()) {
    libraryError_ = blf::lastError();
    logError("BLFFile::writeObject", libraryError_);
  }
  return ok_;
}

void BLFFile::setMeasurementStartFromSpan() {
  std::tm local{};
  if (!localTimeOf(measurementStart_, local)) {
    // The zone text cannot convert the start: the file header says UTC rather than nothing.
    const time_t seconds = static_cast<time_t>(measurementStart_ / 1000000U);
    // If UTC fails too, the library's start time is left unset.
    if (gmtime_r(&seconds, &local) == nullptr) return;
  }
  blf::SystemTime start;
  // std::tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
  start.year = static_cast<uint16_t>(local.tm_year + 1900);
  start.month = static_cast<uint16_t>(local.tm_mon + 1);
  start.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  start.day = static_cast<uint16_t>(local.tm_mday);
  start.hour = static_cast<uint16_t>(local.tm_hour);
  start.minute = static_cast<uint16_t>(local.tm_min);
  start.second = static_cast<uint16_t>(local.tm_sec);
  start.milliseconds = 0;
  blf::BLSetMeasurementStartTime(handle_, &start);
}

void BLFFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  const uint64_t timeStamp = message.getTimeStamp();
  // Repeats for each accepted message until one is written, since markers and failed writes leave
  // hasWrittenData_ false.
  if (!hasWrittenData_) {
    firstTimeStamp_ = timeStamp / 1000000U * 1000000U;
    setMeasurementStartFromSpan();
  }
  if (timeStamp < measurementStart_) {
    // The object time is unsigned: a time before the start has no place in the file.
    notifyInvalidMessage(message);
    return;
  }
  // Whole seconds by integer division: a gap of 999,999 µs gives 0 and writes nothing, 1,000,000
  // gives 1.
  if (canPseudo_.timeStampActive && (timeStamp - lastTimeStampPseudo_) / 1000000U >= 1)
    writeCanTimeStampPseudo(timeStamp);

  bool written = false;
  switch (message.getMessageId()) {
    case MSGID_MARKER:
      writeMarker(message);
      break;
    case MSGID_CAN:
    case MSGID_CAN_EXT:
      written = writeCan(message);
      break;
    case MSGID_LIN:
      written = writeLin(message);
      break;
    case MSGID_FLEXRAY_EXT:
      written = writeFlexRayExt(message);
      break;
    case MSGID_ANALOG:
      written = writeAnalog(message);
      break;
    case MSGID_GPIO:
      written = writeDigital(message);
      break;
    case MSGID_FLEXRAY:
      // The compact FlexRay record has no decoder in this system: nothing can be read of it.
      notifyInvalidMessage(message);
      break;
    case MSGID_MOST25:
    case MSGID_MOST150:
      written = writeMost(message);
      break;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
    case MSGID_MII:
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
      written = writeEthernet(message);
      break;
    default:
      break;
  }
  // Only ever set here, so a later failed message does not make the file count as empty again.
  if (written) hasWrittenData_ = true;
}

void BLFFile::writeMarker(const MessageBase& message) {
  // The ID alone does not prove the class; a message of another type is dropped before any
  // listener hears of it.
  const auto* marker = dynamic_cast<const MarkerMessage*>(&message);
  if (marker == nullptr) return;
  const uint16_t number = marker->getMarkerNumber();
  notifyMarker(number);
  if (canPseudo_.triggerActive) writeCanMarkerPseudo(number, message.getTimeStamp());
  if (mostPseudo_.active) writeMostMarkerPseudo(number, message.getTimeStamp());
  if (flexRayPseudo_.active) writeFlexRayMarkerPseudo(number, message.getTimeStamp());
}
