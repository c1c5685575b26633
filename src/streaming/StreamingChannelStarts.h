#pragma once

#include <cstdint>
#include <vector>

#include "common/ChannelStartOffsets.h"

class MessageBase;

// A cluster member's records come numbered as on their own logger; the member's channel
// starts (the first channel number of each bus kind in the cluster's joint numbering, 1 for no
// shift) move them into the joint numbering. Ethernet channels below 100 and from 100 on have
// starts of their own; MII, PHY status and bus-load records follow their bus.
namespace StreamingChannelStarts {

// The amount that the record's bus moves its channel by (start - 1, 0 for starts of 0 and 1);
// 0 for records without a moved channel. CCP and XCP records move their ECU number by the
// CCP/XCP start and are not covered here (see apply).
int32_t shiftOf(const MessageBase& message, const ChannelStartOffsets& starts);

// The same for a record's bytes alone, for the IDs whose channel is one byte of the record
// (CAN, serial, Ethernet, FlexRay, LIN): channel is that byte as it came. 0 for other IDs.
int32_t shiftOfRecord(uint16_t messageId, uint8_t channel, const ChannelStartOffsets& starts);

// Moves the channel fields in a record's bytes (sync word or not) as apply moves them.
void moveRecordBytes(std::vector<uint8_t>& raw, const ChannelStartOffsets& starts);

// Moves the message's channel fields by the starts and, when it keeps more than 2 bytes of its
// record, the same fields in those bytes. Nothing changes when no start is above 1.
void apply(MessageBase& message, const ChannelStartOffsets& starts);

}  // namespace StreamingChannelStarts
