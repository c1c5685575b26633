#pragma once

#include <cstdint>
#include <string>

class IChannel;
class IChannelList;
class StreamingChannelList;

// The channel lists the streaming library has handed to hosts and not taken back: a streaming
// object's list while the object lives, a discard report's list during its listener call. The
// channel accessors of the public header answer only for these lists and their channels.
namespace ChannelListRegistry {

// Enters the list for the entry's life (null: nothing).
class Entry {
 public:
  explicit Entry(const StreamingChannelList* list);
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

 private:
  const StreamingChannelList* list_;
};


const StreamingChannelList* findList(const IChannelList* handle);
// The list that holds the channel, or null.
const StreamingChannelList* findChannelOwner(const IChannel* handle);
uint64_t sizeOf(const IChannelList* handle);
const IChannel* channelAt(const IChannelList* handle, int32_t index);
// Reads one field of a live channel; fallback for a channel that is not live.
int32_t typeOf(const IChannel* handle);
int32_t indexOf(const IChannel* handle);
int32_t mainboardNumberOf(const IChannel* handle);
const char* nameOf(const IChannel* handle);

}  // namespace ChannelListRegistry
