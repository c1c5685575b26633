#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class IChannel;
class IChannelList;
class IFalseMeasureSignal;
class IFalseMeasureSignalList;
class IKeyValue;
class IKeyValueList;
class IMessageConverter;
class IMessageList;
class IRdbEvent;
class IRdbEventList;
class KRNXClient;
class MessageBase;

// The objects the exported accessor and converter functions hand to hosts, so that a handle
// the library never gave out, or took back, is refused instead of used.
//
// A handle is a number, not the object's address: freed memory comes back at once in an
// optimised build, and a later object at a freed one's address would pass for it. Each number
// is given out once in the life of the process (a generation count shared by every registry)
// and is odd, so that no object's address, and no stale pointer a host kept, is ever one. Hosts
// see these types only as opaque handles and never look behind them.
//
// Objects a host owns until it gives them back (converters, messages, message lists, key/value
// lists) sit in an OwnedHandles registry. A lookup hands out a shared copy: an object that one
// thread releases while another thread's call still works on it lives until that call is done.
//
// Lists a client lends (its loggers' channel list, the event list it handed out last) sit in a
// LentHandles registry under what identifies them for good: the loggers' image by its instance
// number, the event list by its shared ownership. The handle stays the same while that list is
// the client's, and is refused once it is not.
//
// Elements of a list (the entries of message, key/value, channel and event lists) sit in an
// ElementHandles registry with their list's handle and index; a later call takes the element at
// that index while the list is alive. Lookups answer in constant time (the lent lists are one or
// two per client), so a host that walks a long list pays nothing extra per step.
namespace ExportHandles {

// The next handle number: odd, never given out before.
uintptr_t nextNumber();

template <class T>
T* handleOf(uintptr_t number) {
  return reinterpret_cast<T*>(number);
}
template <class T>
uintptr_t numberOf(const T* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

template <class T>
class OwnedHandles {
 public:
  // Takes the object in under a handle of its own, which the host gets.
  T* add(std::shared_ptr<T> object) {
    const uintptr_t number = nextNumber();
    const std::lock_guard<std::mutex> lock(mutex_);
    objects_.emplace(number, std::move(object));
    return handleOf<T>(number);
  }
  // The object behind a handle, null when the registry does not hold it.
  std::shared_ptr<T> find(const T* handle) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = objects_.find(numberOf(handle));
    return it == objects_.end() ? nullptr : it->second;
  }
  // Takes the object out and hands it over (it dies with the caller's copy, outside the lock);
  // null when the registry does not hold it.
  std::shared_ptr<T> take(const T* handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = objects_.find(numberOf(handle));
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> taken = std::move(it->second);
    objects_.erase(it);
    return taken;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<T>> objects_;
};

// Key: what identifies a lent list for good; same(a, b) says whether two keys name one list.
template <class Key>
class LentHandles {
 public:
  // The handle of the list the key names: the one it had before, or a new one.
  template <class Same>
  uintptr_t handOut(const Key& key, Same&& same) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [number, known] : lists_)
      if (same(known, key)) return number;
    const uintptr_t number = nextNumber();
    lists_.emplace_back(number, key);
    return number;
  }
  std::optional<Key> find(const void* handle) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [number, key] : lists_)
      if (number == numberOf(handle)) return key;
    return std::nullopt;
  }
  // Forgets the lists isLive refuses; their handles, for the elements to be forgotten too.
  template <class IsLive>
  std::vector<uintptr_t> forgetUnless(IsLive&& isLive) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uintptr_t> dead;
    for (const auto& [number, key] : lists_)
      if (!isLive(key)) dead.push_back(number);
    std::erase_if(lists_, [&](const auto& entry) {
      return std::find(dead.begin(), dead.end(), entry.first) != dead.end();
    });
    return dead;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<uintptr_t, Key>> lists_;
};

class ElementHandles {
 public:
  struct Place {
    uintptr_t list = 0;
    uint64_t index = 0;
  };

  // The handle of the element at index of the list behind the list handle: the same each time.
  uintptr_t note(uintptr_t list, uint64_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = byList_[list].try_emplace(index, 0);
    if (added) {
      it->second = nextNumber();
      byElement_.emplace(it->second, Place{list, index});
    }
    return it->second;
  }
  // Where the element was handed out from; false when it never was (or its list was forgotten).
  bool find(const void* element, Place& place) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byElement_.find(numberOf(element));
    if (it == byElement_.end()) return false;
    place = it->second;
    return true;
  }
  // Forgets every element of the list.
  void forget(uintptr_t list) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byList_.find(list);
    if (it == byList_.end()) return;
    for (const auto& [index, element] : it->second) byElement_.erase(element);
    byList_.erase(it);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, Place> byElement_;
  std::unordered_map<uintptr_t, std::unordered_map<uint64_t, uintptr_t>> byList_;
};

// ---- the registries of the exports, one each for the process, never destroyed (hosts may
// call until the library is unmapped) ----

OwnedHandles<IMessageConverter>& converters();
// Messages made by getQDLibMsgBase.
OwnedHandles<MessageBase>& messages();
OwnedHandles<IMessageList>& messageLists();
OwnedHandles<IKeyValueList>& keyValueLists();
// Entries handed out by messageListGetMessage and keyValueListGetEntry.
ElementHandles& listMessages();
ElementHandles& keyValues();

// ---- lent lists: what getLoggerChannels and getEventList hand to the host ----

// The handle of the client's current channel list, null when it has none (getLoggerChannels).
IChannelList* lendChannelList(KRNXClient& client);
// The handle of the event list the client hands out now (getEventList); null without one.
IRdbEventList* lendEventList(KRNXClient& client);
// The handle of a lent list's entry; null (a refused list logged under method) when the list
// has no such entry.
const IChannel* lendChannel(const IChannelList* list, int32_t index, const char* method);
const IRdbEvent* lendEvent(const IRdbEventList* list, uint64_t index, const char* method);

// ---- the client's list of false measure signals (getFalseMeasureSignals) ----
// The list is the client's for the client's whole life: its handle names the client by its
// instance number, which no later client takes. It has no owner to share, so a read runs while
// the clients' registry is locked and the client cannot be released under it.

// The handle of the client's list.
IFalseMeasureSignalList* lendFalseMeasureSignals(KRNXClient& client);
// The handle of the list's entry at index; null (a refused list logged under method) when the
// list has no such entry.
const IFalseMeasureSignal* lendFalseMeasureSignal(const IFalseMeasureSignalList* list, uint64_t index,
                                                  const char* method);
// Calls read with the list, or the entry, behind a handle while its client is held; false (and
// a log line naming method) when no live client has it. read must be short and must not call
// an export.
bool readFalseMeasureSignals(const IFalseMeasureSignalList* handle, const char* method,
                             const std::function<void(const IFalseMeasureSignalList&)>& read);
bool readFalseMeasureSignal(const IFalseMeasureSignal* handle, const char* method,
                            const std::function<void(const IFalseMeasureSignal&)>& read);

// ---- lookups that log a refusal, naming the export ----

// A message as the message functions take it: one the host owns, or an entry of a message list
// the host owns. keep holds it alive for the call; message is null when refused.
struct MessageRef {
  MessageBase* message = nullptr;
  std::shared_ptr<const void> keep;
};
MessageRef message(const MessageBase* handle, const char* method);

// A list the client lends: the current channel list of a live client's loggers, or the event
// list a live client handed out last. Null (and a log line) otherwise.
std::shared_ptr<const IChannelList> channelList(const IChannelList* handle, const char* method);
std::shared_ptr<const IRdbEventList> eventList(const IRdbEventList* handle, const char* method);
// A channel of such a channel list; the copy keeps its list alive.
std::shared_ptr<const IChannel> channel(const IChannel* handle, const char* method);
// An event of such an event list, at its place there.
std::shared_ptr<const IRdbEvent> event(const IRdbEvent* handle, const char* method);
// An entry of a key/value list the host has not released.
std::shared_ptr<const IKeyValue> keyValue(const IKeyValue* handle, const char* method);

}  // namespace ExportHandles
