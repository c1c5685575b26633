#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class IChannel;
class IChannelList;
class IKeyValue;
class IKeyValueList;
class IMessageConverter;
class IMessageList;
class IRdbEvent;
class IRdbEventList;
class MessageBase;

// The objects the exported accessor and converter functions handed to hosts, so that a handle
// the library never gave out, or took back, is refused instead of used.
//
// Objects a host owns until it gives them back (converters, messages, message lists, key/value
// lists) sit in an OwnedHandles registry. A lookup hands out a shared copy: an object that one
// thread releases while another thread's call still works on it lives until that call is done.
//
// Elements of a list that the list owns (the entries of message, key/value and event lists)
// are noted in an ElementHandles registry when an export hands them out, with their list and
// index; a later call accepts the element only while its list is alive and still has it at that
// index. Both registries answer in constant time, so a host that walks a long list pays nothing
// extra per step.
namespace ExportHandles {

template <class T>
class OwnedHandles {
 public:
  // Takes the object in; its address is the host's handle.
  T* add(std::shared_ptr<T> object) {
    T* handle = object.get();
    const std::lock_guard<std::mutex> lock(mutex_);
    objects_[handle] = std::move(object);
    return handle;
  }
  // The object behind a handle, null when the registry does not hold it.
  std::shared_ptr<T> find(const T* handle) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }
  // Takes the object out and hands it over (it dies with the caller's copy, outside the lock);
  // null when the registry does not hold it.
  std::shared_ptr<T> take(const T* handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> taken = std::move(it->second);
    objects_.erase(it);
    return taken;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<const T*, std::shared_ptr<T>> objects_;
};

template <class Element, class Owner>
class ElementHandles {
 public:
  struct Place {
    const Owner* owner = nullptr;
    uint64_t index = 0;
  };

  void note(const Element* element, const Owner* owner, uint64_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = byElement_.try_emplace(element, Place{owner, index});
    if (!added) {
      if (it->second.owner == owner && it->second.index == index) return;
      // The address now belongs to another list's element: the old list's one is gone.
      it->second = Place{owner, index};
    }
    byOwner_[owner].push_back(element);
  }
  // Where the element was handed out from; false when it never was (or its list was forgotten).
  bool find(const Element* element, Place& place) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byElement_.find(element);
    if (it == byElement_.end()) return false;
    place = it->second;
    return true;
  }
  // Forgets every element of the list.
  void forget(const Owner* owner) {
    const std::lock_guard<std::mutex> lock(mutex_);
    forgetLocked(owner);
  }
  // Forgets the elements of every list that isLive refuses.
  template <class IsLive>
  void forgetUnless(IsLive&& isLive) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const Owner*> dead;
    for (const auto& [owner, elements] : byOwner_)
      if (!isLive(owner)) dead.push_back(owner);
    for (const Owner* owner : dead) forgetLocked(owner);
  }
  bool knowsOwner(const Owner* owner) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return byOwner_.count(owner) != 0;
  }

 private:
  void forgetLocked(const Owner* owner) {
    const auto it = byOwner_.find(owner);
    if (it == byOwner_.end()) return;
    for (const Element* element : it->second) {
      const auto e = byElement_.find(element);
      // An address that another list's element took since stays noted for that list.
      if (e != byElement_.end() && e->second.owner == owner) byElement_.erase(e);
    }
    byOwner_.erase(it);
  }

  mutable std::mutex mutex_;
  std::unordered_map<const Element*, Place> byElement_;
  std::unordered_map<const Owner*, std::vector<const Element*>> byOwner_;
};

// ---- the registries of the exports, one each for the process, never destroyed (hosts may
// call until the library is unmapped) ----

OwnedHandles<IMessageConverter>& converters();
// Messages made by getQDLibMsgBase.
OwnedHandles<MessageBase>& messages();
OwnedHandles<IMessageList>& messageLists();
OwnedHandles<IKeyValueList>& keyValueLists();
// Entries handed out by messageListGetMessage, keyValueListGetEntry and eventListGetEvent.
ElementHandles<MessageBase, IMessageList>& listMessages();
ElementHandles<IKeyValue, IKeyValueList>& keyValues();
ElementHandles<IRdbEvent, IRdbEventList>& events();

// ---- lookups that log a refusal, naming the export ----

// A message as the message functions take it: one the host owns, or an entry of a message list
// the host owns. keep holds it alive for the call; message is null when refused.
struct MessageRef {
  MessageBase* message = nullptr;
  std::shared_ptr<const void> keep;
};
MessageRef message(const MessageBase* handle, const char* method);

// A list the client hands out: the current channel list of a live client's loggers, or the
// event list a live client handed out last. Null (and a log line) otherwise.
std::shared_ptr<const IChannelList> channelList(const IChannelList* handle, const char* method);
std::shared_ptr<const IRdbEventList> eventList(const IRdbEventList* handle, const char* method);
// A channel of such a channel list; the copy keeps its list alive.
std::shared_ptr<const IChannel> channel(const IChannel* handle, const char* method);
// An event handed out from such an event list, still at its place there.
std::shared_ptr<const IRdbEvent> event(const IRdbEvent* handle, const char* method);
// An entry handed out from a key/value list the host has not released.
std::shared_ptr<const IKeyValue> keyValue(const IKeyValue* handle, const char* method);

// Event lists noted before that no live client hands out any longer are forgotten, so that
// their elements do not pile up.
void forgetDeadEventLists();

}  // namespace ExportHandles
