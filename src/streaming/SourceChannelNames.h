#pragma once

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
