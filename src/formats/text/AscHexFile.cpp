/*
 * Collects serial bytes per channel in bursts_ and turns each finished burst into one line of
 * hexadecimal text. write adds a record to its channel's burst and calls writeLine when the
 * channel changes or a limit is passed; close writes what is left. lastChannel_ ties these
 * together, as it names the one burst that may still hold bytes.
 */
#include "formats/text/AscHexFile.h"

#include <charconv>
#include <cstring>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace aschexfile {

// A burst ends once it holds more bytes than this ...
constexpr size_t kMaxBurstBytes = 50;
// ... or once a record comes more than this after its first one (us).
constexpr uint64_t kMaxBurstAge = 50000;

}  // namespace aschexfile

const FormatInfo& AscHexFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".txt");
    info.setId("ASCHEX");
    info.setBinary(false);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "ASCII Hexadezimal Format"}, {"en", "ASCII Hexadecimal Format"}});
    info.setSupportedChannels({CH_SERIAL});
    return info;
  }();
  return description;
}

AscHexFile::AscHexFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_.insert(MSGID_SERIAL);
  acceptedMessageIds_.insert(MSGID_MARKER);
}

void AscHexFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    const auto* marker = messageAs<MarkerMessage>(message);
    if (marker != nullptr && marker->getMarkerNumber() != 0) notifyMarker(marker->getMarkerNumber());
    return;
  }
  const auto* serial = messageAs<SerialDataTraceMessage>(message);
  if (serial == nullptr) return;
  const uint64_t timeStamp = message.getTimeStamp();
  const uint8_t channel = serial->getChannel();
  if (!hasWrittenData_) {
    firstTimeStamp_ = timeStamp;
    hasWrittenData_ = true;
    lastChannel_ = channel;
  }
  // Written before the new record is collected, which keeps the lines in arrival order and leaves
  // no second channel holding bytes.
  if (channel != lastChannel_) writeLine(lastChannel_);
  Burst& burst = bursts_[channel];
  // Added before the limits are tested: 48 bytes and a record of 5 make a line of 53, while a
  // burst of exactly 50 stays open.
  burst.bytes += serial->getData();
  if (burst.start == 0) burst.start = timeStamp;
  // Unsigned on purpose: a record older than the burst's start ends it too.
  if (burst.bytes.size() > aschexfile::kMaxBurstBytes || timeStamp - burst.start > aschexfile::kMaxBurstAge)
    writeLine(channel);
  lastChannel_ = channel;
  lastTimeStamp_ = timeStamp;
}

bool AscHexFile::close() {
  // Has to run before the base class closes the file, since writeLine still appends to it. Empty
  // bursts write nothing.
  for (size_t channel = 0; channel < bursts_.size(); ++channel) writeLine(static_cast<uint8_t>(channel));
  return TraceFileBase::close();
}

bool AscHexFile::hasData() const {
  return TraceFileBase::hasData() || (isOpen() && !bursts_[lastChannel_].bytes.empty());
}

void AscHexFile::writeLine(uint8_t channel) {
  Burst& burst = bursts_[channel];
  if (burst.bytes.empty()) return;
  line_.clear();
  appendDisplayTime(line_, burst.start, true);
  line_ += "  SERIAL #";
  // The highest channel, 255, prints as 256, so eight characters are ample; no terminating zero is
  // written or needed.
  char number[8];
  const auto end = std::to_chars(number, number + sizeof number, static_cast<unsigned>(channel) + 1U).ptr;
  line_.append(number, end);
  line_ += "   | ";
  // "XX " per byte, the last blank becoming the line end.
  const size_t at = line_.size();
  // Sized once and then filled through a pointer: the bytes 41 0D take six characters, "41 0D ".
  line_.resize(at + 3 * burst.bytes.size());
  char* p = line_.data() + at;
  for (const char c : burst.bytes) {
    // The cast matters where char is signed: 0xFF would otherwise index in front of the table.
    // Byte 0x41 reads the pair at offset 130.
    std::memcpy(p, textappend::kUpperHexPairs.data() + 2 * static_cast<uint8_t>(c), 2);
    p[2] = ' ';
    p += 3;
  }
  // Relies on the early return for an empty burst; without bytes this would replace the blank
  // after the bar.
  line_.back() = '\n';
  appendText(line_);
  burst.bytes.clear();
  // Zero lets the next record of this channel set the time of a new burst.
  burst.start = 0;
}
