/*
 * Stores accepted messages as pcap records: write checks and filters a message, has frameToStore
 * extract its frame, then emits a record header and the frame bytes. The global header waits for
 * the first frame that can be stored. From then on hasWrittenData_, headerOffset_ and snapLength_
 * link the calls, so a later, longer frame can patch the header already written.
 */
#include "formats/pcap/TCPDumpFile.h"

#include <algorithm>
#include <array>

#include "device/base/ChannelTypeCodes.h"
#include "formats/pcap/CapturedFrame.h"
#include "formats/pcap/PcapBytes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"

// Named, not anonymous: the library builds in unity mode.
namespace tcpdumpfile {

constexpr size_t kGlobalHeaderLength = 24;
constexpr size_t kSnapLengthOffset = 16;
constexpr size_t kRecordHeaderLength = 16;
constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint64_t kLongest32 = 0xFFFFFFFFULL;

}  // namespace tcpdumpfile

const FormatInfo& TCPDumpFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".pcap");
    info.setId("TCPDUMP");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "TCP dump"}, {"en", "TCP dump"}});
    info.setSupportedChannels({CH_MOST150_MEP, CH_ETHERNET, CH_MII});
    return info;
  }();
  return description;
}

TCPDumpFile::TCPDumpFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_MOST150, MSGID_MARKER, MSGID_ETHERNET_RX, MSGID_MII};
}

void TCPDumpFile::write(const MessageBase& message) {
  namespace pb = pcapbytes;
  namespace tf = tcpdumpfile;
  if (!isAcceptedMessage(message)) return;
  if (!filter_.accepts(message)) return;
  CapturedFrame frame;
  if (!frameToStore(message, hasWrittenData_, frame, [this](uint16_t number) { notifyMarker(number); },
                    [this, &message] { notifyInvalidMessage(message); }))
    return;
  const uint64_t stamp = message.getTimeStamp();
  const uint64_t seconds = stamp / tf::kMicrosPerSecond;
  // Tested before the global header is written, so a refused first frame leaves the file empty and
  // firstTimeStamp_ unset. The 32-bit casts below rely on this test to lose nothing.
  if (frame.length() > tf::kLongest32 || seconds > tf::kLongest32) {
    notifyInvalidMessage(message);
    return;
  }
  // Must come before the snap length comparison, which reads the snapLength_ that
  // writeGlobalHeader sets.
  if (!hasWrittenData_) {
    writeGlobalHeader();
    firstTimeStamp_ = stamp;
    hasWrittenData_ = true;
  }
  const auto length = static_cast<uint32_t>(frame.length());
  if (length > snapLength_) {
    // Announce the longer frame rather than cut it.
    std::array<uint8_t, 4> snap{};
    pb::put32(snap.data(), length);
    // snapLength_ follows only a successful overwrite, so after a failure the next longer frame
    // tries again. A frame of 70000 bytes raises 65535 to 70000; one of 68000 after it changes
    // nothing.
    if (overwriteBytes(headerOffset_ + tf::kSnapLengthOffset, snap.data(), snap.size())) snapLength_ = length;
  }
  std::array<uint8_t, tf::kRecordHeaderLength> head{};
  uint8_t* at = pb::put32(head.data(), static_cast<uint32_t>(seconds));
  // A stamp of 1700000000250000 gives 1700000000 seconds and 250000 microseconds.
  at = pb::put32(at, static_cast<uint32_t>(stamp % tf::kMicrosPerSecond));
  at = pb::put32(at, length);
  pb::put32(at, length);
  const size_t total = head.size() + length;
  if (uint8_t* out = room(total)) {
    std::copy(head.begin(), head.end(), out);
    frame.copyTo(out + head.size());
    commitRoom(total);
  } else {
    // Longer than the output's buffer: span by span.
    writeBytes(head.data(), head.size());
    frame.eachSpan([this](const uint8_t* bytes, size_t size) { writeBytes(bytes, size); });
  }
  lastTimeStamp_ = stamp;
}

void TCPDumpFile::writeGlobalHeader() {
  namespace pb = pcapbytes;
  std::array<uint8_t, tcpdumpfile::kGlobalHeaderLength> header{};
  uint8_t* at = pb::put32(header.data(), kMagicNumber);
  at = pb::put16(at, kMajorVersion);
  at = pb::put16(at, kMinorVersion);
  at = pb::put32(at, 0);
  at = pb::put32(at, 0);
  at = pb::put32(at, pb::kDefaultSnapLength);
  pb::put32(at, pb::kLinkTypeEthernet);
  // Taken before the header bytes are appended, while the size is still the offset at which they
  // will begin.
  headerOffset_ = getFileSize();
  snapLength_ = pb::kDefaultSnapLength;
  writeBytes(header.data(), header.size());
}
