/*
 * Builds one MDF channel group for one kind of LIN record on one channel and packs messages into
 * it. The kind selects one of three layouts, and recordBytes, setup, calcChannelPositions and
 * addData all choose by the same two predicates, so a new kind has to fit all four. The
 * constructor runs setup, which sets usable_, and addData refuses messages until that is true.
 */
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingLin_4_10.h"

#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/lin/LINTraceMessage.h"

#include <algorithm>
#include <array>

namespace mdf41 {
namespace busloglin {

// SI bus type of LIN.
constexpr uint8_t kBusTypeLin = 3;
// Data bytes a LIN frame carries (its checksum follows them).
constexpr std::size_t kMaxData = 8;

const char* groupName(uint32_t kind) {
  switch (kind) {
    case MDFMsgDGBlockBusLoggingLin_4_10::kReceiveErrors:
      return "LIN_ReceiveError";
    case MDFMsgDGBlockBusLoggingLin_4_10::kWakeUps:
      return "LIN_WakeUp";
    case MDFMsgDGBlockBusLoggingLin_4_10::kChecksumErrors:
      return "LIN_ChecksumError";
    case MDFMsgDGBlockBusLoggingLin_4_10::kTransmissionErrors:
      return "LIN_TransmissionError";
    default:
      return "LIN_Frame";
  }
}

} // namespace busloglin
} // namespace mdf41

// setup reads groupKind_ for the name, the record size and the members, so the kind is initialized
// before the body runs.
MDFMsgDGBlockBusLoggingLin_4_10::MDFMsgDGBlockBusLoggingLin_4_10(const MessageBase& message,
                                                                 std::string networkName, uint32_t groupKind,
                                                                 const LogInstance* creator, std::ostream* sink,
                                                                 std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit), groupKind_(groupKind) {
  MDFMsgDGBlockBusLoggingLin_4_10::setup(message);
}

// The sizes include the 8-byte time stamp: 8 + 1 for the channel alone, one more with the
// identifier, and 8 + 1 + 1 + 1 + 8 + 8 + 1 + 8 + 1 = 37 for a frame. They must follow any change
// to the members in setup.
uint32_t MDFMsgDGBlockBusLoggingLin_4_10::recordBytes() const {
  return hasFrameMembers() ? kFrameBytes : hasIdOnly() ? kErrorBytes : kEventBytes;
}

bool MDFMsgDGBlockBusLoggingLin_4_10::setup(const MessageBase& message) {
  using namespace mdf41::busloglin;
  const auto* lin = dynamic_cast<const LINTraceMessage*>(&message);
  if (lin == nullptr) {
    logCannotCast("MDFMsgDGBlockBusLoggingLin_4_10::setup", message);
  }
  setupGroup("LIN", groupName(groupKind_), recordBytes(), kBusTypeLin, lin != nullptr ? lin->getChannel() : 0);
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 1, "Logical bus channel number the frame was received.");
  if (hasFrameMembers() || hasIdOnly()) {
    addByteChannel(byteOffset, "ID", 1, "ID of the LIN frame.");
  }
  if (hasFrameMembers()) {
    addByteChannel(byteOffset, "ReceivedDataByteCount", 1, "Number of received bytes for payload data.");
    addByteChannel(byteOffset, "BreakLength", 8, "Length of the break in ns.");
    addByteChannel(byteOffset, "BreakDelimiterLength", 8, "Length of the break delimiter in ns.");
    addByteChannel(byteOffset, "DataLength", 1, "Number of stored bytes for payload data.");
    // The member spans 8 bytes whatever the frame holds, which keeps Checksum at byte 36.
    addByteChannel(byteOffset, "DataBytes", kMaxData, "LIN payload data bytes.", nullptr, ByteMember::Payload);
    addByteChannel(byteOffset, "Checksum", 1, "Checksum byte of the LIN frame as received.");
  }
  usable_ = lin != nullptr;
  return usable_;
}

void MDFMsgDGBlockBusLoggingLin_4_10::calcChannelPositions(int64_t& position) {
  // Only the frame layout has DataBytes, whose valid length is read from DataLength, so only there
  // are positions for that link needed.
  if (hasFrameMembers()) {
    calcMemberPositionsWithLengthLinks(position);
  } else {
    calcMemberPositions(position);
  }
}

uint64_t MDFMsgDGBlockBusLoggingLin_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  using namespace mdf41::busloglin;
  const auto* lin = mdf41::messageAs<LINTraceMessage>(message);
  if (!usable_ || lin == nullptr || lin->getChannel() != getChannel()) {
    logError("MDFMsgDGBlockBusLoggingLin_4_10::addData", "Wrong trace message");
    return 0;
  }
  const uint32_t size = recordBytes();
  RecordFields record(startRecord(timeStamp, size));
  record.value(static_cast<uint64_t>(lin->getChannel()) + 1, 1);
  if (hasIdOnly()) {
    record.value(lin->getId(), 1);
  } else if (hasFrameMembers()) {
    // The last byte held is the checksum; the record keeps at most the 8 data bytes before it, the
    // rest of DataBytes stays zero.
    const std::size_t held = lin->size();
    // The test for 0 keeps held - 1 from wrapping to a huge unsigned count. With 5 bytes held, 4
    // are data, 4 are skipped and byte 4 is the checksum; with 11 held, 8 are stored and byte 10
    // is the checksum.
    const std::size_t count = std::min(held == 0 ? 0 : held - 1, kMaxData);
    record.value(lin->getId(), 1)
        .value(count, 1)
        .value(static_cast<uint64_t>(lin->getBreakTime()) * 1000, 8)
        .value(static_cast<uint64_t>(lin->getDelimiterTime()) * 1000, 8)
        .value(count, 1)
        .bytes(lin->data(), count)
        .skip(kMaxData - count)
        .value(held == 0 ? 0 : (*lin)[held - 1], 1);
  }
  // The second argument is 0 because the data bytes lie in the record itself and nothing goes to
  // signal data.
  return finishRecord(size, 0);
}
