#include "client/ExportHandles.h"

#include <algorithm>
#include <atomic>

#include "client/ClientLoggerQueries.h"
#include "client/ClientSession.h"
#include "client/ExportSupport.h"
#include "client/KRNXClient.h"
#include "client/base/IFalseMeasureSignal.h"
#include "client/base/IFalseMeasureSignalList.h"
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

// One registry per type and tag: the element registries share a type and are told apart by
// their elements' type.
template <class Registry, class Tag = Registry>
Registry& instance() {
  static Registry* const registry = new Registry;
  return *registry;
}

// A channel list is named by its image's instance number, which no later image gets; an event
// list by its shared ownership: the weak copy keeps the list's control block, so no later list
// can have the same one.
using ChannelListKey = uint64_t;
using EventListKey = std::weak_ptr<const IRdbEventList>;

LentHandles<ChannelListKey>& channelLists() { return instance<LentHandles<ChannelListKey>>(); }
LentHandles<EventListKey>& eventLists() { return instance<LentHandles<EventListKey>>(); }
ElementHandles& channels() { return instance<ElementHandles, IChannel>(); }
ElementHandles& events() { return instance<ElementHandles, IRdbEvent>(); }

bool sameEventList(const EventListKey& a, const EventListKey& b) { return !a.owner_before(b) && !b.owner_before(a); }

// The image of the client's current loggers, null without loggers or image; the channel list
// getLoggerChannels hands out is the image's. No client lock, so that a check never waits for a
// running operation: the copy of the loggers keeps them alive while the caller reads the list.
std::shared_ptr<const IImage> currentImage(KRNXClient& client) {
  std::shared_ptr<ClientSession::Device> snapshot = client.session().device();
  IImage* image = snapshot && snapshot->device ? snapshot->device->getDeviceImage() : nullptr;
  if (image == nullptr) return nullptr;
  return std::shared_ptr<const IImage>(std::move(snapshot), image);
}

// The images and event lists every live client lends now. They are copied while the clients'
// registry is locked and looked at after it is unlocked: a copy that turns out to be the last one
// of loggers replaced meanwhile ends them outside that lock, since their end may log and a log
// listener may call back into the exports.
std::vector<std::shared_ptr<const IImage>> liveImages() {
  std::vector<std::shared_ptr<const IImage>> images;
  ExportSupport::anyLiveClient([&](KRNXClient& client) {
    if (std::shared_ptr<const IImage> image = currentImage(client)) images.push_back(std::move(image));
    return false;
  });
  return images;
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

std::shared_ptr<const IChannelList> liveChannelList(const IChannelList* handle) {
  const std::optional<ChannelListKey> key = channelLists().find(handle);
  if (!key) return nullptr;
  for (std::shared_ptr<const IImage>& image : liveImages())
    if (image->getInstanceNumber() == *key) return std::shared_ptr<const IChannelList>(image, &image->getChannelList());
  return nullptr;
}

std::shared_ptr<const IRdbEventList> liveEventList(const IRdbEventList* handle) {
  const std::optional<EventListKey> key = eventLists().find(handle);
  if (!key) return nullptr;
  // Alive, so no other list can have its address: the same pointer is the same list.
  std::shared_ptr<const IRdbEventList> list = key->lock();
  if (!list) return nullptr;
  for (const std::shared_ptr<const IRdbEventList>& live : liveEventLists())
    if (live == list) return list;
  return nullptr;
}

LentHandles<int32_t>& falseSignalLists() { return instance<LentHandles<int32_t>>(); }
ElementHandles& falseSignals() { return instance<ElementHandles, IFalseMeasureSignal>(); }

// Calls read with the false measure signals of the live client whose instance number is key;
// false when no live client has it.
bool withLiveFalseSignals(int32_t key, const std::function<void(const IFalseMeasureSignalList&)>& read) {
  return ExportSupport::anyLiveClient([&](KRNXClient& client) {
    if (client.getInstanceId() != key) return false;
    read(*client.getFalseMeasureSignals());
    return true;
  });
}

}  // namespace exporthandles

uintptr_t nextNumber() {
  // Steps of two from an odd start: every number odd, none given out twice.
  static std::atomic<uintptr_t> next{1};
  return next.fetch_add(2, std::memory_order_relaxed);
}

OwnedHandles<IMessageConverter>& converters() { return exporthandles::instance<OwnedHandles<IMessageConverter>>(); }
OwnedHandles<MessageBase>& messages() { return exporthandles::instance<OwnedHandles<MessageBase>>(); }
OwnedHandles<IMessageList>& messageLists() { return exporthandles::instance<OwnedHandles<IMessageList>>(); }
OwnedHandles<IKeyValueList>& keyValueLists() { return exporthandles::instance<OwnedHandles<IKeyValueList>>(); }
ElementHandles& listMessages() { return exporthandles::instance<ElementHandles, MessageBase>(); }
ElementHandles& keyValues() { return exporthandles::instance<ElementHandles, IKeyValue>(); }

IChannelList* lendChannelList(KRNXClient& client) {
  const IChannelList* list = client.getLoggerChannels();
  if (list == nullptr) return nullptr;
  const std::shared_ptr<const IImage> image = exporthandles::currentImage(client);
  // Loggers replaced since the client answered: that list is no longer the client's.
  if (!image || static_cast<const IChannelList*>(&image->getChannelList()) != list) return nullptr;
  // Lists of images no live client holds any longer are let go, with their channels.
  const std::vector<std::shared_ptr<const IImage>> live = exporthandles::liveImages();
  for (uintptr_t dead : exporthandles::channelLists().forgetUnless([&](uint64_t key) {
         return std::any_of(live.begin(), live.end(), [&](const auto& i) { return i->getInstanceNumber() == key; });
       }))
    exporthandles::channels().forget(dead);
  return handleOf<IChannelList>(
      exporthandles::channelLists().handOut(image->getInstanceNumber(), std::equal_to<uint64_t>()));
}

IRdbEventList* lendEventList(KRNXClient& client) {
  const IRdbEventList* list = client.getEventList();
  const std::shared_ptr<const IRdbEventList> shared = client.loggerQueries().handedOutEventList();
  if (list == nullptr || shared.get() != list) return nullptr;
  // Lists no live client hands out any longer are let go, with their events.
  const std::vector<std::shared_ptr<const IRdbEventList>> live = exporthandles::liveEventLists();
  for (uintptr_t dead : exporthandles::eventLists().forgetUnless([&](const exporthandles::EventListKey& key) {
         return std::any_of(live.begin(), live.end(),
                            [&](const auto& l) { return exporthandles::sameEventList(key, l); });
       }))
    exporthandles::events().forget(dead);
  return handleOf<IRdbEventList>(
      exporthandles::eventLists().handOut(exporthandles::EventListKey(shared), exporthandles::sameEventList));
}

const IChannel* lendChannel(const IChannelList* list, int32_t index, const char* method) {
  const std::shared_ptr<const IChannelList> l = channelList(list, method);
  if (!l || l->getChannel(index) == nullptr) return nullptr;
  return handleOf<const IChannel>(exporthandles::channels().note(numberOf(list), static_cast<uint64_t>(index)));
}

const IRdbEvent* lendEvent(const IRdbEventList* list, uint64_t index, const char* method) {
  const std::shared_ptr<const IRdbEventList> l = eventList(list, method);
  if (!l || index >= l->getSize()) return nullptr;
  return handleOf<const IRdbEvent>(exporthandles::events().note(numberOf(list), index));
}

IFalseMeasureSignalList* lendFalseMeasureSignals(KRNXClient& client) {
  // Lists of clients released since are let go, with their entries.
  std::vector<int32_t> live;
  ExportSupport::anyLiveClient([&](KRNXClient& c) {
    live.push_back(c.getInstanceId());
    return false;
  });
  for (uintptr_t dead : exporthandles::falseSignalLists().forgetUnless(
           [&](int32_t key) { return std::find(live.begin(), live.end(), key) != live.end(); }))
    exporthandles::falseSignals().forget(dead);
  return handleOf<IFalseMeasureSignalList>(
      exporthandles::falseSignalLists().handOut(client.getInstanceId(), std::equal_to<int32_t>()));
}

bool readFalseMeasureSignals(const IFalseMeasureSignalList* handle, const char* method,
                             const std::function<void(const IFalseMeasureSignalList&)>& read) {
  const std::optional<int32_t> key =
      handle != nullptr ? exporthandles::falseSignalLists().find(handle) : std::optional<int32_t>();
  if (key && exporthandles::withLiveFalseSignals(*key, read)) return true;
  ExportSupport::logRefused(method, "Not the false measure signal list of a live client");
  return false;
}

const IFalseMeasureSignal* lendFalseMeasureSignal(const IFalseMeasureSignalList* list, uint64_t index,
                                                  const char* method) {
  bool present = false;
  if (!readFalseMeasureSignals(list, method, [&](const IFalseMeasureSignalList& l) {
        present = l.getFalseMeasureSignal(index) != nullptr;
      }))
    return nullptr;
  if (!present) return nullptr;
  return handleOf<const IFalseMeasureSignal>(exporthandles::falseSignals().note(numberOf(list), index));
}

bool readFalseMeasureSignal(const IFalseMeasureSignal* handle, const char* method,
                            const std::function<void(const IFalseMeasureSignal&)>& read) {
  ElementHandles::Place place;
  bool found = false;
  if (handle != nullptr && exporthandles::falseSignals().find(handle, place)) {
    if (const std::optional<int32_t> key =
            exporthandles::falseSignalLists().find(handleOf<IFalseMeasureSignalList>(place.list)))
      exporthandles::withLiveFalseSignals(*key, [&](const IFalseMeasureSignalList& list) {
        if (const IFalseMeasureSignal* entry = list.getFalseMeasureSignal(place.index)) {
          read(*entry);
          found = true;
        }
      });
  }
  if (!found) ExportSupport::logRefused(method, "Not an entry of a live client's false measure signal list");
  return found;
}

MessageRef message(const MessageBase* handle, const char* method) {
  MessageRef ref;
  if (handle != nullptr) {
    if (std::shared_ptr<MessageBase> owned = messages().find(handle)) {
      ref.message = owned.get();
      ref.keep = std::move(owned);
      return ref;
    }
    ElementHandles::Place place;
    if (listMessages().find(handle, place)) {
      std::shared_ptr<IMessageList> list = messageLists().find(handleOf<IMessageList>(place.list));
      MessageBase* entry = list && place.index < static_cast<uint64_t>(std::max(list->getSize(), 0))
                               ? list->getMessageAt(static_cast<int32_t>(place.index))
                               : nullptr;
      if (entry != nullptr) {
        ref.message = entry;
        ref.keep = std::move(list);
        return ref;
      }
    }
  }
  ExportSupport::logRefused(method, "Not a live message handle");
  return ref;
}

std::shared_ptr<const IChannelList> channelList(const IChannelList* handle, const char* method) {
  std::shared_ptr<const IChannelList> found = handle != nullptr ? exporthandles::liveChannelList(handle) : nullptr;
  if (!found) ExportSupport::logRefused(method, "Not the channel list of a live client");
  return found;
}

std::shared_ptr<const IRdbEventList> eventList(const IRdbEventList* handle, const char* method) {
  std::shared_ptr<const IRdbEventList> found = handle != nullptr ? exporthandles::liveEventList(handle) : nullptr;
  if (!found) ExportSupport::logRefused(method, "Not the event list a live client handed out last");
  return found;
}

std::shared_ptr<const IChannel> channel(const IChannel* handle, const char* method) {
  ElementHandles::Place place;
  if (handle != nullptr && exporthandles::channels().find(handle, place)) {
    std::shared_ptr<const IChannelList> list = exporthandles::liveChannelList(handleOf<IChannelList>(place.list));
    const IChannel* entry = list ? list->getChannel(static_cast<int32_t>(place.index)) : nullptr;
    if (entry != nullptr) return std::shared_ptr<const IChannel>(std::move(list), entry);
  }
  ExportSupport::logRefused(method, "Not a channel of a live client's channel list");
  return nullptr;
}

std::shared_ptr<const IRdbEvent> event(const IRdbEvent* handle, const char* method) {
  ElementHandles::Place place;
  if (handle != nullptr && exporthandles::events().find(handle, place)) {
    std::shared_ptr<const IRdbEventList> list = exporthandles::liveEventList(handleOf<IRdbEventList>(place.list));
    const IRdbEvent* entry = list && place.index < list->getSize() ? list->getEvent(place.index) : nullptr;
    if (entry != nullptr) return std::shared_ptr<const IRdbEvent>(std::move(list), entry);
  }
  ExportSupport::logRefused(method, "Not an event of the event list a live client handed out last");
  return nullptr;
}

std::shared_ptr<const IKeyValue> keyValue(const IKeyValue* handle, const char* method) {
  ElementHandles::Place place;
  if (handle != nullptr && keyValues().find(handle, place)) {
    std::shared_ptr<IKeyValueList> list = keyValueLists().find(handleOf<IKeyValueList>(place.list));
    const IKeyValue* entry = list && place.index < static_cast<uint64_t>(std::max(list->getSize(), 0))
                                 ? list->getEntry(static_cast<int32_t>(place.index))
                                 : nullptr;
    if (entry != nullptr) return std::shared_ptr<const IKeyValue>(std::move(list), entry);
  }
  ExportSupport::logRefused(method, "Not an entry of a live key/value list");
  return nullptr;
}

}  // namespace ExportHandles
