#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ChannelMapping;
class MessageBase;

// The name of the channel a streamed record comes from, as listeners receive it beside the
// record: the bus and its channel in the cluster's joint numbering, mapped by the logger's
// channel mapping moved into that numbering (the channel the data thread writes into the
// record), and for some buses the frame's identity ("can000300000123", "m25ctrl0172-0100",
// "_busloadCAN002"). Empty for records of other kinds.
std::string getSourceChannelName(const MessageBase& message, const ChannelMapping& mapping);
// The same name written into out (its room kept), without building it through a format for
// the busiest kinds: the forwarder names every record it delivers.
void setSourceChannelName(std::string& out, const MessageBase& message, const ChannelMapping& mapping);

// What the name of a record of the busiest kinds is made of, as its decoded message gives it:
// the message ID, the channel (joint numbering, before the mapping) and, by kind, CAN: the
// identifier and the frame type; LIN: the identifier's six bits; FlexRay: the frame ID and the
// cycle; Ethernet: the protocol. Records that are not decoded are named from these.
struct SourceNameFields {
  uint16_t messageId = 0;
  uint8_t channel = 0;
  uint32_t first = 0;
  int32_t second = 0;
};
// The room a name of such a record takes at most, its terminating zero included.
inline constexpr size_t kSourceNameRoom = 48;
// The name of such a record written at out (kSourceNameRoom bytes), zero-terminated; its
// length, 0 (nothing written) for another message ID.
size_t writeSourceChannelName(char* out, const SourceNameFields& fields, const ChannelMapping& mapping);
// The same into a string; false (out unchanged) for another message ID.
bool setSourceChannelName(std::string& out, const SourceNameFields& fields, const ChannelMapping& mapping);
// The name of a decoded message of those kinds (DLT records aside) written at out
// (kSourceNameRoom bytes), zero-terminated, as setSourceChannelName gives it: the forwarder
// names every record it delivers, without a text per record. Its length, 0 (nothing written)
// for a message that setSourceChannelName names otherwise.
size_t writeSourceChannelName(char* out, const MessageBase& message, const ChannelMapping& mapping);
