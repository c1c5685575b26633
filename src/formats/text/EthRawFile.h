#pragma once

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"

class MessageBase;

// The raw Ethernet dump (RAW_ETHERNET): the bytes of every frame of an Ethernet or MII spy
// channel, received and sent alike, one frame after the other in record order. Nothing stands
// between or around them: no file header, no lengths, no time stamps; the tools that read such a
// dump find the frames' bounds in the frames themselves.
//
// The first frame starts the file, an empty one too (it adds no byte). A marker writes nothing;
// once the file has started it is reported to the listeners. Other message IDs are dropped, and
// no message is reported as invalid.
class EthRawFile : public TraceFileBase {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  EthRawFile();

  void write(const MessageBase& message) override;
};
