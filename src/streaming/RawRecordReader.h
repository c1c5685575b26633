#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "streaming/StreamingFilterSet.h"

class RawRecordMessage;

// The data thread's path for records that only raw listeners take: the fields the streaming
// needs (channel, identifiers, time stamp) are read off the record's bytes, and the record goes
// on as it came, with the channels moved into the joint numbering, the time stamp and the
// mapped channel written in, exactly as the decoding path leaves the bytes of the message it
// decodes. Only the busiest kinds are read here (CAN, LIN, FlexRay frames, Ethernet captures
// other than DLT and MII), and of them only records that the decoder takes as they are: any
// other record, one the decoder refuses or one whose filter needs its text line, is left to
// the decoding path, which then handles it as before.
//
// The settings are the data thread's copies, which stay as they are while streaming (the
// mapping is filled after the reader is made); the thread alone uses the reader.
class RawRecordReader {
 public:
  RawRecordReader(const StreamingFilterSet& filters, const ChannelStartOffsets& starts, const ChannelMapping& mapping);

  enum class Result {
    Left,     // not read here: decode the record
    Passed,   // into holds the record
    Refused,  // the filters drop it (into holds nothing of it)
  };
  // record: from its length word, the sync word before it. recordTime: the record's own time
  // stamp (also when refused); stampOffset is added to it when stamp is set.
  Result read(std::span<const uint8_t> record, bool stamp, uint64_t stampOffset, RawRecordMessage& into,
              uint64_t& recordTime) const;

  // Writes the mapped channel into a record's bytes (sync word or not) for the IDs whose
  // channel is a field of the record (not bus-load and PHY status records): the channel a
  // host's tools see in a raw record is the mapped one.
  static void mapRecordChannel(std::vector<uint8_t>& raw, uint16_t messageId, const ChannelMapping& mapping);

 private:
  // Whether the registry decodes the ID with the factory whose checks read repeats.
  bool knownFactory(uint16_t messageId) const;

  const StreamingFilterSet& filters_;
  const ChannelStartOffsets& starts_;
  const ChannelMapping& mapping_;
  // Whether the starts move any channel (they do not change while the reader lives).
  bool moved_ = false;
  // The IDs read here whose factory was the known one when the reader was made.
  bool can_ = false;
  bool lin_ = false;
  bool flexRay_ = false;
  bool ethernetRx_ = false;
  bool ethernetTx_ = false;
};
