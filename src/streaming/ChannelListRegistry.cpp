/*
 * Answers questions about channel and list handles by searching the lists registered at that
 * moment, so a handle is only compared by address until a match is found. Entry objects add and
 * remove the lists, and the lookup functions walk them. One mutex guards both sides; the helpers
 * in the unnamed namespace expect it to be held, except readChannel, which takes it itself.
 */
#include "streaming/ChannelListRegistry.h"

#include <functional>
#include <mutex>
#include <set>

#include "streaming/StreamingChannel.h"

namespace ChannelListRegistry {
namespace {

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

// A multiset, because two entries may name the same list: with two, the list stays findable until
// the second one ends.
std::multiset<const StreamingChannelList*>& lists() {
  // Never destroyed: hosts may still ask for channels while the process exits.
  static auto* const live = new std::multiset<const StreamingChannelList*>;
  return *live;
}

// Holding the registry lock.
const StreamingChannelList* liveList(const IChannelList* handle) {
  for (const StreamingChannelList* list : lists())
    if (static_cast<const IChannelList*>(list) == handle) return list;
  return nullptr;
}

const StreamingChannel* liveChannel(const IChannel* handle) {
  if (handle == nullptr) return nullptr;
  for (const StreamingChannelList* list : lists())
    for (const StreamingChannel& channel : *list)
      if (static_cast<const IChannel*>(&channel) == handle) return &channel;
  return nullptr;
}

// `read` runs under the lock, so it must not call the public functions here: they lock the same
// non-recursive mutex.
template <typename Result, typename Read>
Result readChannel(const IChannel* handle, Result fallback, Read&& read) {
  const std::lock_guard<std::mutex> lock(registryMutex());
  const StreamingChannel* channel = liveChannel(handle);
  return channel != nullptr ? read(*channel) : fallback;
}

}  // namespace

Entry::Entry(const StreamingChannelList* list) : list_(list) {
  // Keeps null out of the set, since the searches dereference every element.
  if (list_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(registryMutex());
  lists().insert(list_);
}

Entry::~Entry() {
  if (list_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(registryMutex());
  // Erasing by iterator removes one occurrence; erasing by value would also drop those of other
  // entries.
  const auto it = lists().find(list_);
  if (it != lists().end()) lists().erase(it);
}

// The lock ends on return, so the result is usable only while the list's owner keeps it alive.
const StreamingChannelList* findList(const IChannelList* handle) {
  const std::lock_guard<std::mutex> lock(registryMutex());
  return liveList(handle);
}

const StreamingChannelList* findChannelOwner(const IChannel* handle) {
  const std::lock_guard<std::mutex> lock(registryMutex());
  for (const StreamingChannelList* list : lists())
    for (const StreamingChannel& channel : *list)
      if (static_cast<const IChannel*>(&channel) == handle) return list;
  return nullptr;
}

uint64_t sizeOf(const IChannelList* handle) {
  const std::lock_guard<std::mutex> lock(registryMutex());
  const StreamingChannelList* list = liveList(handle);
  return list != nullptr ? list->size() : 0;
}

const IChannel* channelAt(const IChannelList* handle, int32_t index) {
  const std::lock_guard<std::mutex> lock(registryMutex());
  const StreamingChannelList* list = liveList(handle);
  return list != nullptr ? list->getChannel(index) : nullptr;
}

// 0 also stands for a handle that is not live.
int32_t typeOf(const IChannel* handle) {
  return readChannel(handle, 0, [](const StreamingChannel& c) { return c.getChType(); });
}

int32_t indexOf(const IChannel* handle) {
  return readChannel(handle, 0, [](const StreamingChannel& c) { return static_cast<int32_t>(c.getIndex()); });
}

int32_t mainboardNumberOf(const IChannel* handle) {
  return readChannel(handle, 0, [](const StreamingChannel& c) { return static_cast<int32_t>(c.getMainboardNumber()); });
}

const char* nameOf(const IChannel* handle) {
  return readChannel(handle, "", [](const StreamingChannel& c) { return c.getName(); });
}

}  // namespace ChannelListRegistry
