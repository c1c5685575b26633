#include "client/ExportHandles.h"

#include <algorithm>

#include "client/ClientLoggerQueries.h"
#include "client/ClientSession.h"
#include "client/ExportSupport.h"
#include "client/KRNXClient.h"
#include "client/base/IKeyValue.h"
#include "client/base/IKeyValueList.h"
#include "client/base/IMessageConverter.h"
#include "client/base/IMessageList.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/base/IChannelList.h"
#include "messages/core/MessageBase.h"
#include "rdb/IRdbEventList.h"

namespace ExportHandles {

// Named, not anonymous: the library builds in unity mode beside the other files.
namespace exporthandles {

template <class Registry>
Registry& instance() {
  static Registry* const registry = new Registry;
  return *registry;
}

// The channel list of the client's current loggers, the one getLoggerChannels hands out; null
// without loggers or image. No client lock, so that a check never waits for a running
// operation: the copy of the loggers keeps them alive while the caller reads the list.
std::shared_ptr<const IChannelList> currentChannelList(KRNXClient& client) {
  std::shared_ptr<ClientSession::Device> snapshot = client.session().device();
  IImage* image = snapshot && snapshot->device ? snapshot->device->getDeviceImage() : nullptr;
  if (image == nullptr) return nullptr;
  return std::shared_ptr<const IChannelList>(std::move(snapshot), &image->getChannelList());
}

// The lists every live client hands out now. They are copied while the clients' registry is
// locked and looked at after it is unlocked: a copy that turns out to be the last one of loggers
// replaced meanwhile ends them outside that lock, since their end may log and a log listener may
// call back into the exports.
std::vector<std::shared_ptr<const IChannelList>> liveChannelLists() {
  std::vector<std::shared_ptr<const IChannelList>> lists;
  ExportSupport::anyLiveClient([&](KRNXClient& client) {
    if (std::shared_ptr<const IChannelList> list = currentChannelList(client)) lists.push_back(std::move(list));
    return false;
  });
  return lists;
}

std::vector<std::shared_ptr<const IRdbEventList>> liveEventLists() {
  std::vector<std::shared_ptr<const IRdbEventList>> lists;
  ExportSupport::anyLiveClient([&](KRNXClient& client) {
    if (std::shared_ptr<const IRdbEventList> list = client.loggerQueries().handedOutEventList())
      lists.push_back(std::move(list));
    return false;
  });
  return lists;
}

// The event list a live client handed out last, when it is this one.
std::shared_ptr<const IRdbEventList> liveEventList(const IRdbEventList* handle) {
  if (handle == nullptr) return nullptr;
  for (std::shared_ptr<const IRdbEventList>& list : liveEventLists())
    if (list.get() == handle) return std::move(list);
  return nullptr;
}

}  // namespace exporthandles

OwnedHandles<IMessageConverter>& converters() { return exporthandles::instance<OwnedHandles<IMessageConverter>>(); }
OwnedHandles<MessageBase>& messages() { return exporthandles::instance<OwnedHandles<MessageBase>>(); }
OwnedHandles<IMessageList>& messageLists() { return exporthandles::instance<OwnedHandles<IMessageList>>(); }
OwnedHandles<IKeyValueList>& keyValueLists() { return exporthandles::instance<OwnedHandles<IKeyValueList>>(); }
ElementHandles<MessageBase, IMessageList>& listMessages() {
  return exporthandles::instance<ElementHandles<MessageBase, IMessageList>>();
}
ElementHandles<IKeyValue, IKeyValueList>& keyValues() {
  return exporthandles::instance<ElementHandles<IKeyValue, IKeyValueList>>();
}
ElementHandles<IRdbEvent, IRdbEventList>& events() {
  return exporthandles::instance<ElementHandles<IRdbEvent, IRdbEventList>>();
}

MessageRef message(const MessageBase* handle, const char* method) {
  MessageRef ref;
  if (handle != nullptr) {
    if (std::shared_ptr<MessageBase> owned = messages().find(handle)) {
      ref.message = owned.get();
      ref.keep = std::move(owned);
      return ref;
    }
    ElementHandles<MessageBase, IMessageList>::Place place;
    if (listMessages().find(handle, place)) {
      std::shared_ptr<IMessageList> list = messageLists().find(place.owner);
      if (list && place.index < static_cast<uint64_t>(std::max(list->getSize(), 0)) &&
          list->getMessageAt(static_cast<int32_t>(place.index)) == handle) {
        ref.message = list->getMessageAt(static_cast<int32_t>(place.index));
        ref.keep = std::move(list);
        return ref;
      }
    }
  }
  ExportSupport::logRefused(method, "Not a live message handle");
  return ref;
}

std::shared_ptr<const IChannelList> channelList(const IChannelList* handle, const char* method) {
  if (handle != nullptr)
    for (std::shared_ptr<const IChannelList>& list : exporthandles::liveChannelLists())
      if (list.get() == handle) return std::move(list);
  ExportSupport::logRefused(method, "Not the channel list of a live client");
  return nullptr;
}

std::shared_ptr<const IRdbEventList> eventList(const IRdbEventList* handle, const char* method) {
  std::shared_ptr<const IRdbEventList> found = exporthandles::liveEventList(handle);
  if (!found) ExportSupport::logRefused(method, "Not the event list a live client handed out last");
  return found;
}

std::shared_ptr<const IChannel> channel(const IChannel* handle, const char* method) {
  if (handle != nullptr) {
    // Channel lists are short: the channel is looked for in each live client's list.
    for (std::shared_ptr<const IChannelList>& list : exporthandles::liveChannelLists()) {
      const size_t size = list->size();
      for (size_t i = 0; i < size; ++i)
        if (list->getChannel(static_cast<int32_t>(i)) == handle) return std::shared_ptr<const IChannel>(list, handle);
    }
  }
  ExportSupport::logRefused(method, "Not a channel of a live client's channel list");
  return nullptr;
}

std::shared_ptr<const IRdbEvent> event(const IRdbEvent* handle, const char* method) {
  ElementHandles<IRdbEvent, IRdbEventList>::Place place;
  if (handle != nullptr && events().find(handle, place)) {
    std::shared_ptr<const IRdbEventList> list = exporthandles::liveEventList(place.owner);
    if (list && place.index < list->getSize() && list->getEvent(place.index) == handle)
      return std::shared_ptr<const IRdbEvent>(std::move(list), handle);
  }
  ExportSupport::logRefused(method, "Not an event of the event list a live client handed out last");
  return nullptr;
}

std::shared_ptr<const IKeyValue> keyValue(const IKeyValue* handle, const char* method) {
  ElementHandles<IKeyValue, IKeyValueList>::Place place;
  if (handle != nullptr && keyValues().find(handle, place)) {
    std::shared_ptr<IKeyValueList> list = keyValueLists().find(place.owner);
    if (list && place.index < static_cast<uint64_t>(std::max(list->getSize(), 0)) &&
        list->getEntry(static_cast<int32_t>(place.index)) == handle)
      return std::shared_ptr<const IKeyValue>(std::move(list), handle);
  }
  ExportSupport::logRefused(method, "Not an entry of a live key/value list");
  return nullptr;
}

void forgetDeadEventLists() {
  const std::vector<std::shared_ptr<const IRdbEventList>> live = exporthandles::liveEventLists();
  events().forgetUnless([&](const IRdbEventList* owner) {
    return std::any_of(live.begin(), live.end(), [&](const auto& list) { return list.get() == owner; });
  });
}

}  // namespace ExportHandles
