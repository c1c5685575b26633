#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class MessageBase;

// Ethernet frames of one logger channel ("ETH_Frame", 35-byte records), the spy-mode frames of
// the Ethernet records and the frames of the MII records alike; source bus type Ethernet,
// acquisition name "ETH<c>". The payload lives in the group's signal data.
//
// Record after the time stamp:
//   8  1 BusChannel             logger channel + 1 (8 bits: channel 255 gives 0)
//   9  6 Destination            byte array: frame bytes 0-5 in wire order
//   15 6 Source                 byte array: frame bytes 6-11 in wire order
//   21 2 EtherType              frame bytes 12-13 read big-endian (a VLAN tag's 0x8100 too)
//   23 2 ReceivedDataByteCount  frame length - 14
//   25 2 DataLength             frame length - 14
//   27 8 DataBytes              offset of the value holding frame bytes 14 to the end
// Direction, capture kind and status of a message are not recorded.
//
// A frame whose part behind the 14 header bytes does not fit the 16-bit counts is refused
// rather than stored with counts that disagree with its bytes.
class MDFMsgDGBlockBusLoggingEthernet_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kRecordBytes = 35;
  // Destination, source and EtherType.
  static constexpr std::size_t kFrameHeaderBytes = 14;
  static constexpr std::size_t kMaxStoredBytes = 0xFFFF;

  // Sets the group up from its first message, an Ethernet or an MII record (see setup).
  MDFMsgDGBlockBusLoggingEthernet_4_10(const MessageBase& message, std::string networkName, const LogInstance* creator,
                                       std::ostream* sink = nullptr,
                                       std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // A spy-mode Ethernet record (IDs 4 and 8, capture kinds 5 and 8) or an MII record (ID 14) of
  // the group's channel as one record: 35 + the bytes behind the frame header. 0 and "Wrong
  // trace message" for anything else, a frame shorter than 14 bytes or one too long to count.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // The channel group from an Ethernet or MII record; another class is logged ("cannot cast
  // message ") and leaves a group of channel 0 that takes no records.
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override { calcMemberPositionsWithVLSD(position); }

private:
  bool usable_ = false;
};
