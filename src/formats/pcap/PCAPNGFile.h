#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/IChannelInterfacesTarget.h"
#include "conversion/base/IEthernetFilterTarget.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/text/EthernetConversionFilter.h"
#include "device/base/ChannelList.h"

class MessageBase;
struct CapturedFrame;

// The pcapng capture (PCAPNG): the Ethernet frames of spy and MII channels and the Ethernet
// packets of MOST150, one interface per channel. All numbers little-endian. One section:
//
//   Section Header Block (28 bytes)
//     0  4  type 0x0A0D0D0A      4  4  total length 28      8  4  byte-order magic 0x1A2B3C4D
//    12  2  major 1             14  2  minor 0             16  8  section length -1 (not given)
//    24  4  total length 28
//   Interface Description Block, one per channel (N name bytes, P pads them to 4)
//     0  4  type 1               4  4  total length 36+N+P  8  2  link type 1 (Ethernet)
//    10  2  reserved 0          12  4  snap length
//    16  option if_tsresol (9), 1 byte: 6, time stamps in microseconds, 3 pad bytes
//    24  option if_name (2), N bytes of the channel's name, P pad bytes
//    28+N+P  end of options (0, 0)                      32+N+P  4  total length again
//   Enhanced Packet Block, one per frame (C frame bytes, P pads them to 4)
//     0  4  type 6               4  4  total length 32+C+P  8  4  interface id
//    12  4  time stamp, upper 32 bits of the record's UTC microseconds
//    16  4  time stamp, lower 32 bits
//    20  4  captured length C   24  4  original length C   28  C  frame, P pad bytes
//    28+C+P  4  total length again
//
// Frames are never cut. The snap length starts at 65535, which every recorded frame fits; a
// longer frame raises its interface's snap length to its own length, so the file never holds a
// frame longer than its interface announces. A frame whose block length would not fit 32 bits
// cannot be stored and is reported as invalid.
//
// Interfaces: each channel added is interface number (channels added before it), in order; the
// first frame writes the section header and the interface of every channel added so far. A
// channel added after that gets its interface description at once, and a frame of a channel
// that was never added gets an interface of its own (named as the channel is shown) right
// before it, so that every frame names an interface the file describes.
//
// Messages: markers write nothing and reach the listeners once the file has started; frames
// of Ethernet records of other protocols, Ethernet and MII records without frame bytes and
// messages of IDs the writer does not take are reported as invalid; MOST150 records of other
// kinds and frames the Ethernet filter refuses are passed over. Time zone and time span are not
// applied: time stamps are the records' own.
class PCAPNGFile : public TraceFileBase,
                   public ostrelin::IEthernetFilterTarget,
                   public ostrelin::IChannelInterfacesTarget {
 public:
  // The interface id of a frame whose channel has none.
  static constexpr uint32_t kNoInterface = 0xFFFFFFFF;

  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  // The total length of the Enhanced Packet Block of a frame of that length; none when it does
  // not fit the block's 32-bit length field.
  static std::optional<uint32_t> packetBlockLength(uint64_t frameLength);

  PCAPNGFile();

  void write(const MessageBase& message) override;
  void setEthernetFilters(const EthernetConversionFilter& filters) override { filter_ = filters; }
  void addChannel(const Channel& channel) override;

  // The interface the message's channel was given last; kNoInterface when none.
  uint32_t getInterfaceId(const MessageBase& message) const;

 private:
  // Where an interface's description lies in the current file and the snap length it announces.
  struct Interface {
    uint64_t offset = 0;
    uint32_t snapLength = 0;
  };

  void writeHeader();
  void writeInterfaceBlock(const Channel& channel);
  // The interface of the frame's channel, described in the file; one is made for a channel
  // that has none.
  uint32_t interfaceFor(const MessageBase& message);
  void writePacket(const MessageBase& message, const CapturedFrame& frame, uint32_t blockLength);

  EthernetConversionFilter filter_;
  ChannelList channels_;
  std::map<int64_t, uint32_t> interfaceIds_;
  // The interfaces described in the current file, by id.
  std::vector<Interface> interfaces_;
};
