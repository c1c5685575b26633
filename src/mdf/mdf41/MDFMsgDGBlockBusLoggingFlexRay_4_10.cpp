/*
 * Builds one MDF channel group for the FlexRay traffic of one channel byte and packs messages into
 * its fixed-size records. The constructor settles the group kind and runs setup, which declares
 * the members and notes in usable_ whether the message had the right class. addData tests that
 * flag and the channel byte before it writes anything. Values are written by position, so the
 * order and widths in addData have to match the members declared in setup.
 */
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingFlexRay_4_10.h"

#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

#include <vector>

namespace mdf41 {
namespace buslogflexray {

// SI bus type of FlexRay.
constexpr uint8_t kBusTypeFlexRay = 5;

const char* groupName(uint32_t kind) {
  switch (kind) {
    case MDFMsgDGBlockBusLoggingFlexRay_4_10::kNullFrames:
      return "FLX_NullFrame";
    case MDFMsgDGBlockBusLoggingFlexRay_4_10::kErrorFrames:
      return "FLX_ErrorFrame";
    case MDFMsgDGBlockBusLoggingFlexRay_4_10::kSymbols:
      return "FLX_Symbol";
    default:
      return "FLX_Frame";
  }
}

// The symbol code of a record's kind: 1 CAS, 2 MTS, 3 WUS, 0 for anything else.
uint8_t symbolCode(uint8_t kind) {
  switch (kind) {
    case qdpFlexRayHeader_t::FR_WUS:
      return 3;
    case qdpFlexRayHeader_t::FR_CAS:
      return 1;
    case qdpFlexRayHeader_t::FR_MTS:
      return 2;
    default:
      return 0;
  }
}

} // namespace buslogflexray
} // namespace mdf41

// groupKind_ has to be set before setup runs, because setup takes the group name from it and
// decides by it whether SymbolType is declared.
MDFMsgDGBlockBusLoggingFlexRay_4_10::MDFMsgDGBlockBusLoggingFlexRay_4_10(const MessageBase& message,
                                                                         std::string networkName, uint32_t groupKind,
                                                                         const LogInstance* creator,
                                                                         std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit),
      groupKind_(groupKind <= kSymbols ? groupKind : kFrames) {
  MDFMsgDGBlockBusLoggingFlexRay_4_10::setup(message);
}

bool MDFMsgDGBlockBusLoggingFlexRay_4_10::setup(const MessageBase& message) {
  using namespace mdf41::buslogflexray;
  const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&message);
  if (flexRay == nullptr) {
    logCannotCast("MDFMsgDGBlockBusLoggingFlexRay_4_10::setup", message);
  }
  // With a message of another class the group is still named and all its members declared, so its
  // layout is complete; only usable_ then keeps records out.
  setupGroup("FLEXRAY", groupName(groupKind_), kRecordBytes, kBusTypeFlexRay,
             flexRay != nullptr ? flexRay->getChannel() : 0);
  // Bytes 0 to 7 hold the time stamp. Each byte member moves byteOffset on by its width, so the
  // next three start at 8, 9 and 11 and the bit members at 13.
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 1, "Logical bus channel number the frame was received.");
  addByteChannel(byteOffset, "ID", 2, "FlexRay Frame ID of the owner frame.");
  addByteChannel(byteOffset, "HeaderCRC", 2, "Header CRC.");
  uint8_t bitOffset = 0;
  addBitChannel(byteOffset, bitOffset, "Cycle", 6, "FlexRay cycle count of the owner frame.");
  addBitChannel(byteOffset, bitOffset, "FlxChannel", 1, "FlexRay channel over which the owner frame was transmitted.",
                makeValueTable("FlxChannel", {{0, "A"}, {1, "B"}}, 1));
  addBitChannel(byteOffset, bitOffset, "NullFrameFlag", 1, "Bit flag of null frame indicator in FlexRay header.");
  // Cycle, FlxChannel and NullFrameFlag fill this byte with 6 + 1 + 1 bits. Bit members advance
  // the bit offset only, so the byte is stepped by hand and the bits restart at 0.
  ++byteOffset;
  bitOffset = 0;
  addBitChannel(byteOffset, bitOffset, "StartUpFrameFlag", 1,
                "Bit flag of Startup frame indicator in FlexRay header.");
  addBitChannel(byteOffset, bitOffset, "SyncFrameFlag", 1, "Bit flag of Sync frame indicator in FlexRay header.");
  addBitChannel(byteOffset, bitOffset, "PayloadPreambleFlag", 1,
                "Bit flag of payload preamble indicator in FlexRay header.");
  if (groupKind_ == kSymbols) {
    addBitChannel(byteOffset, bitOffset, "SymbolType", 2,
                  "Type of the symbol (enumeration), details see FlexRay specification.",
                  makeValueTable("SymbolType", {{0, "Unknown"}, {1, "CAS"}, {2, "MTS"}, {3, "WUS"}}, 3));
  }
  ++byteOffset;
  addByteChannel(byteOffset, "PayloadLength", 1, "Length of payload specified in FlexRay header.");
  addByteChannel(byteOffset, "DataLength", 1, "Number of actually stored bytes for payload.");
  addVLSDDataChannel(byteOffset, "DataBytes", 8, "FlexRay payload data bytes.");
  usable_ = flexRay != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingFlexRay_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  using namespace mdf41::buslogflexray;
  const auto* flexRay = mdf41::messageAs<FlexRayExtTraceMessage>(message);
  // The null test must come before getChannel, which reads through the pointer.
  if (!usable_ || flexRay == nullptr || flexRay->getChannel() != getChannel()) {
    logError("MDFMsgDGBlockBusLoggingFlexRay_4_10::addData", "Wrong trace message");
    return 0;
  }
  const std::vector<uint8_t>& payload = flexRay->getFrame().getPayloadBytes();
  const uint8_t indicators = flexRay->getIndicators();
  uint8_t flags = 0;
  if ((indicators & FlexRayFrame::kStartupFrame) != 0) flags |= 0x01;
  if ((indicators & FlexRayFrame::kSyncFrame) != 0) flags |= 0x02;
  if ((indicators & FlexRayFrame::kPayloadPreamble) != 0) flags |= 0x04;
  // The code goes above the three flag bits: an MTS symbol with startup and sync set gives 0x03 |
  // (2 << 3) = 0x13.
  flags = static_cast<uint8_t>(flags | (symbolCode(flexRay->getFrameType()) << 3));
  // The mask keeps the count inside bits 0 to 5, so it cannot spill into the two flags above:
  // cycle 10 on channel B with the null-frame indicator gives 0x0A | 0x40 | 0x80 = 0xCA.
  uint8_t cycle = flexRay->getCycle() & 0x3F;
  if ((flexRay->getChannel() & 1) != 0) cycle |= 0x40;
  if ((indicators & FlexRayFrame::kNullFrame) != 0) cycle |= 0x80;

  RecordFields record(startRecord(timeStamp, kRecordBytes));
  // Channel byte 5 is logger channel 2 on FlexRay channel B, so 3 is stored here. The seven values
  // take 9 bytes and end at byte 17, where the 8-byte payload offset completes the 25.
  record.value(static_cast<uint64_t>(flexRay->getChannel() >> 1) + 1, 1)
      .value(flexRay->getFrameId(), 2)
      .value(flexRay->getHeaderCrc(), 2)
      .value(cycle, 1)
      .value(flags, 1)
      .value(flexRay->getPayloadWordCount(), 1)
      .value(payload.size(), 1);
  appendPayload(record, payload.data(), static_cast<uint32_t>(payload.size()));
  return finishRecord(kRecordBytes, payload.size());
}
