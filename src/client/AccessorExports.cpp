// The exported accessors of the small objects the library hands out: channel, format and event
// lists with their elements, the client's false measure signals, message lists, key/value
// lists, and the builders of conversion sets. Each checks its handle first (see ExportHandles)
// and then calls the object's operation.

#include <cstdint>
#include <memory>

#include "KRNXClientLib/KRNXAccessors.h"
#include "client/ExportHandles.h"
#include "client/ExportSupport.h"
#include "client/base/IFalseMeasureSignal.h"
#include "client/base/IFalseMeasureSignalList.h"
#include "client/base/IKeyValue.h"
#include "client/base/IKeyValueList.h"
#include "client/base/IMessageList.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/IFormatInfo.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/base/IChannelList.h"
#include "messages/core/MessageBase.h"
#include "rdb/IRdbEventList.h"

namespace accessorexports {

using ExportSupport::guarded;
using ExportSupport::guardedVoid;
using ExportSupport::kEmpty;
using ExportSupport::logRefused;

// The format list is the library's one list object; a format is one of the registry's
// descriptions. The registry is short and only grows, so a format is looked for in it.
bool isFormatList(const IFormatList* list, const char* method) {
  // The pointer is compared with the address of the one list and not read through, so a wrong or
  // stale pointer gets its log line without being touched. Null is refused the same way.
  if (list != nullptr && list == &registeredFormatList()) return true;
  logRefused(method, "Not the library's format list");
  return false;
}

// Looks the pointer up by address among the registry's entries and gives it back only after a
// match. Until then it is not dereferenced, so whatever value a host passes in can be tested. Null
// skips the search and ends at the same log line as an unknown pointer. The search is linear and
// runs again on every call of a format accessor.
const IFormatInfo* formatOf(const IFormatInfo* format, const char* method) {
  if (format != nullptr) {
    const FormatHandler& formats = registeredFormatList();
    // The size is read once, before the loop. An entry added meanwhile is not looked at in this
    // call, while the indexes below size stay valid because the registry does not shrink.
    const uint64_t size = formats.getSize();
    for (uint64_t i = 0; i < size; ++i)
      if (formats.getFormat(static_cast<int32_t>(i)) == format) return format;
  }
  logRefused(method, "Not a format of the library's format list");
  return nullptr;
}

// Result is deduced from failed alone, and whatever read returns is cast to it, so the type of the
// failure value a caller passes decides the type of the answer. The read callback runs within this
// call, which is why callers may capture their own parameters by reference, as formatGetName does
// with language.
template <typename Result, typename Read>
Result readFormat(const IFormatInfo* format, const char* method, Result failed, Read&& read) {
  return guarded(method, failed, [&]() -> Result {
    const IFormatInfo* f = formatOf(format, method);
    return f != nullptr ? static_cast<Result>(read(*f)) : failed;
  });
}

// The lookup gives a shared_ptr, and c holds it until read has returned. If another thread
// releases the list during the call, the channel still lives until the read is done.
template <typename Result, typename Read>
Result readChannel(const IChannel* channel, const char* method, Result failed, Read&& read) {
  return guarded(method, failed, [&]() -> Result {
    const std::shared_ptr<const IChannel> c = ExportHandles::channel(channel, method);
    return c ? static_cast<Result>(read(*c)) : failed;
  });
}

// Holds the event in e for the length of the read, as readChannel does for a channel. Callers with
// 64-bit or 16-bit answers must pass a failure value of that width, since Result comes from it.
template <typename Result, typename Read>
Result readEvent(const IRdbEvent* event, const char* method, Result failed, Read&& read) {
  return guarded(method, failed, [&]() -> Result {
    const std::shared_ptr<const IRdbEvent> e = ExportHandles::event(event, method);
    return e ? static_cast<Result>(read(*e)) : failed;
  });
}

// The signal is read inside a callback instead of being held here, so the answer has to be carried
// out through value. It starts at 0 and keeps that if the callback is not run, which makes 0 the
// answer for a refused handle too. The answers are all int, so there is no separate failure
// parameter.
template <typename Read>
int readFalseSignal(const IFalseMeasureSignal* signal, const char* method, Read&& read) {
  return guarded(method, 0, [&]() -> int {
    int value = 0;
    ExportHandles::readFalseMeasureSignal(signal, method,
                                          [&](const IFalseMeasureSignal& s) { value = static_cast<int>(read(s)); });
    return value;
  });
}

// The handles that arrive here were made by keyValueListGetEntry from a list's number and an
// index. The lookup turns such a handle back into the entry, and e holds the entry while read
// runs.
template <typename Result, typename Read>
Result readKeyValue(const IKeyValue* entry, const char* method, Result failed, Read&& read) {
  return guarded(method, failed, [&]() -> Result {
    const std::shared_ptr<const IKeyValue> e = ExportHandles::keyValue(entry, method);
    return e ? static_cast<Result>(read(*e)) : failed;
  });
}

// The conversion set behind a host's handle, or null with a log line.
ConversionSet* setOf(const IConversionSet* set, const char* method) {
  // Null is not passed to the registry but takes the same refusal as an unknown set. The result is
  // a plain pointer that does not prolong the set's life, unlike the shared_ptr lookups above, so
  // the set has to exist until the builder call that uses it has returned.
  ConversionSet* found = set != nullptr ? ConversionSetRegistry::find(set) : nullptr;
  if (found == nullptr) logRefused(method, "Not a live conversion set");
  return found;
}

}  // namespace accessorexports

extern "C" {

// ---- channels

uint64_t channelListGetSize(const IChannelList* list) {
  return accessorexports::guarded("channelListGetSize", uint64_t{0}, [&]() -> uint64_t {
    const std::shared_ptr<const IChannelList> l = ExportHandles::channelList(list, "channelListGetSize");
    // An empty list and a refused handle both give 0.
    return l ? static_cast<uint64_t>(l->size()) : 0;
  });
}

// The index is passed on as it came, negative values included; there is no range test at this
// level. The typed null pointer gives the failure value the same type as the returned channel.
const IChannel* channelListGetChannel(const IChannelList* list, int index) {
  return accessorexports::guarded("channelListGetChannel", static_cast<const IChannel*>(nullptr), [&] {
    return ExportHandles::lendChannel(list, index, "channelListGetChannel");
  });
}

int channelGetType(const IChannel* channel) {
  return accessorexports::readChannel(channel, "channelGetType", 0, [](const IChannel& c) { return c.getChType(); });
}

// A channel whose index is 0 gives the same answer as a refused handle, so a host cannot tell the
// two apart by the return value.
int channelGetIndex(const IChannel* channel) {
  return accessorexports::readChannel(channel, "channelGetIndex", 0, [](const IChannel& c) { return c.getIndex(); });
}

// A refused handle is answered with kEmpty, the failure value that the text accessors in this file
// share.
const char* channelGetName(const IChannel* channel) {
  return accessorexports::readChannel(channel, "channelGetName", accessorexports::kEmpty,
                                      [](const IChannel& c) { return c.getName(); });
}

int channelGetMainboardNumber(const IChannel* channel) {
  return accessorexports::readChannel(channel, "channelGetMainboardNumber", 0,
                                      [](const IChannel& c) { return c.getMainboardNumber(); });
}

int channelGetOffset(const IChannel* channel) {
  return accessorexports::readChannel(channel, "channelGetOffset", 0, [](const IChannel& c) { return c.getOffset(); });
}

bool channelGetMappingActive(const IChannel* channel) {
  return accessorexports::readChannel(channel, "channelGetMappingActive", false,
                                      [](const IChannel& c) { return c.getMappingActive(); });
}

// The mapped index is passed on without a look at the mapping flag. Hosts need
// channelGetMappingActive as well, since 0 can be a mapped index or the answer for a refused
// handle.
int channelGetMappedChannelIndex(const IChannel* channel) {
  return accessorexports::readChannel(channel, "channelGetMappedChannelIndex", 0,
                                      [](const IChannel& c) { return c.getMappedChannelIndex(); });
}

// ---- output formats

uint64_t formatsListGetSize(const IFormatList* list) {
  return accessorexports::guarded("formatsListGetSize", uint64_t{0}, [&]() -> uint64_t {
    return accessorexports::isFormatList(list, "formatsListGetSize") ? list->getSize() : 0;
  });
}

// Returns the registry's own pointer, not a handle made for the host. That is what lets formatOf
// recognise it later by address: the entry at index 2, say, is handed out here and found again
// when the search reaches i = 2.
const IFormatInfo* formatListGetFormat(const IFormatList* list, int index) {
  return accessorexports::guarded(
      "formatListGetFormat", static_cast<const IFormatInfo*>(nullptr), [&]() -> const IFormatInfo* {
        return accessorexports::isFormatList(list, "formatListGetFormat") ? list->getFormat(index) : nullptr;
      });
}

const char* formatGetId(const IFormatInfo* format) {
  return accessorexports::readFormat(format, "formatGetId", accessorexports::kEmpty,
                                     [](const IFormatInfo& f) { return f.getId(); });
}

// Only the format is checked here; language goes to getName as the host gave it, null included.
const char* formatGetName(const IFormatInfo* format, const char* language) {
  return accessorexports::readFormat(format, "formatGetName", accessorexports::kEmpty,
                                     [&](const IFormatInfo& f) { return f.getName(language); });
}

// The bool becomes 1 or 0 for C hosts. A refused format gives 0 as well and differs from a plain
// no only by its log line.
int formatIsMultiChannelSupport(const IFormatInfo* format) {
  return accessorexports::readFormat(format, "formatIsMultiChannelSupport", 0,
                                     [](const IFormatInfo& f) { return f.isMultiChannelSupport() ? 1 : 0; });
}

int formatIsBinary(const IFormatInfo* format) {
  return accessorexports::readFormat(format, "formatIsBinary", 0,
                                     [](const IFormatInfo& f) { return f.isBinary() ? 1 : 0; });
}

const char* formatGetExtension(const IFormatInfo* format) {
  return accessorexports::readFormat(format, "formatGetExtension", accessorexports::kEmpty,
                                     [](const IFormatInfo& f) { return f.getExtension(); });
}

int formatGetNumSupportedChannelTypes(const IFormatInfo* format) {
  return accessorexports::readFormat(format, "formatGetNumSupportedChannelTypes", 0,
                                     [](const IFormatInfo& f) { return f.getNumSupportedChannelTypes(); });
}

// The index is not compared here with what formatGetNumSupportedChannelTypes reports; it goes
// straight to the format.
int formatGetChannelType(const IFormatInfo* format, int index) {
  return accessorexports::readFormat(format, "formatGetChannelType", 0,
                                     [&](const IFormatInfo& f) { return f.getChannelType(index); });
}

// ---- reference-database events

uint64_t eventListGetSize(const IRdbEventList* list) {
  return accessorexports::guarded("eventListGetSize", uint64_t{0}, [&]() -> uint64_t {
    const std::shared_ptr<const IRdbEventList> l = ExportHandles::eventList(list, "eventListGetSize");
    return l ? l->getSize() : 0;
  });
}

// The index has the same 64-bit type as the size from eventListGetSize, whereas the channel,
// format and message lists take an int.
const IRdbEvent* eventListGetEvent(const IRdbEventList* list, uint64_t index) {
  return accessorexports::guarded("eventListGetEvent", static_cast<const IRdbEvent*>(nullptr), [&] {
    return ExportHandles::lendEvent(list, index, "eventListGetEvent");
  });
}

int rdbEventGetType(const IRdbEvent* event) {
  return accessorexports::readEvent(event, "rdbEventGetType", 0,
                                    [](const IRdbEvent& e) { return static_cast<int>(e.getType()); });
}

// The uint64_t{0} matters: it makes Result 64 bits wide in readEvent. With a plain 0 Result would
// be int, and an id of 4294967301 (2^32 + 5) would come back as 5.
uint64_t rdbEventGetUniqueId(const IRdbEvent* event) {
  return accessorexports::readEvent(event, "rdbEventGetUniqueId", uint64_t{0},
                                    [](const IRdbEvent& e) { return e.getUniqueId(); });
}

uint64_t rdbEventGetTimeStamp(const IRdbEvent* event) {
  return accessorexports::readEvent(event, "rdbEventGetTimeStamp", uint64_t{0},
                                    [](const IRdbEvent& e) { return e.getTimeStamp(); });
}

const char* rdbEventGetTimeZone(const IRdbEvent* event) {
  return accessorexports::readEvent(event, "rdbEventGetTimeZone", accessorexports::kEmpty,
                                    [](const IRdbEvent& e) { return e.getTimeZone(); });
}

uint16_t rdbEventGetIndex(const IRdbEvent* event) {
  return accessorexports::readEvent(event, "rdbEventGetIndex", uint16_t{0},
                                    [](const IRdbEvent& e) { return e.getIndex(); });
}

const char* rdbEventGetComment(const IRdbEvent* event) {
  return accessorexports::readEvent(event, "rdbEventGetComment", accessorexports::kEmpty,
                                    [](const IRdbEvent& e) { return e.getComment(); });
}

// ---- false measure signals

uint64_t falseMeasureSignalListGetSize(const IFalseMeasureSignalList* list) {
  return accessorexports::guarded("falseMeasureSignalListGetSize", uint64_t{0}, [&]() -> uint64_t {
    // Filled in by the callback and returned after it; if the callback is not run, the answer
    // stays 0.
    uint64_t size = 0;
    ExportHandles::readFalseMeasureSignals(list, "falseMeasureSignalListGetSize",
                                           [&](const IFalseMeasureSignalList& l) { size = l.getSize(); });
    return size;
  });
}

const IFalseMeasureSignal* falseMeasureSignalListGetSignal(const IFalseMeasureSignalList* list, uint64_t index) {
  return accessorexports::guarded("falseMeasureSignalListGetSignal", static_cast<const IFalseMeasureSignal*>(nullptr),
                                  [&] {
                                    return ExportHandles::lendFalseMeasureSignal(list, index,
                                                                                 "falseMeasureSignalListGetSignal");
                                  });
}

int falseMeasureSignalGetDeviceId(const IFalseMeasureSignal* signal) {
  return accessorexports::readFalseSignal(signal, "falseMeasureSignalGetDeviceId",
                                          [](const IFalseMeasureSignal& s) { return s.getDeviceId(); });
}

int falseMeasureSignalGetSignalNumber(const IFalseMeasureSignal* signal) {
  return accessorexports::readFalseSignal(signal, "falseMeasureSignalGetSignalNumber",
                                          [](const IFalseMeasureSignal& s) { return s.getSignalNumber(); });
}

int falseMeasureSignalGetReason(const IFalseMeasureSignal* signal) {
  return accessorexports::readFalseSignal(signal, "falseMeasureSignalGetReason",
                                          [](const IFalseMeasureSignal& s) { return s.getReason(); });
}

// ---- message lists

uint64_t messageListGetSize(const IMessageList* list) {
  return accessorexports::guarded("messageListGetSize", uint64_t{0}, [&]() -> uint64_t {
    // find is not given the method's name, so the refusal is logged here. The shared_ptr keeps the
    // list alive until its size has been read, even if releaseIMessageList takes it meanwhile.
    const std::shared_ptr<IMessageList> l = ExportHandles::messageLists().find(list);
    if (!l) {
      accessorexports::logRefused("messageListGetSize", "Not a live message list");
      return 0;
    }
    // The lower bound comes before the cast, because a negative count such as -1 would otherwise
    // turn into 18446744073709551615.
    return l->getSize() > 0 ? static_cast<uint64_t>(l->getSize()) : 0;
  });
}

MessageBase* messageListGetMessage(const IMessageList* list, int index) {
  return accessorexports::guarded("messageListGetMessage", static_cast<MessageBase*>(nullptr), [&]() -> MessageBase* {
    const std::shared_ptr<IMessageList> l = ExportHandles::messageLists().find(list);
    if (!l) {
      accessorexports::logRefused("messageListGetMessage", "Not a live message list");
      return nullptr;
    }
    // The message is looked up only to see that it exists. An index the list answers with null
    // ends here without a log line, before a note is made for it.
    if (l->getMessageAt(index) == nullptr) return nullptr;
    // The host gets a handle made from a note of the list's number and the index, not the
    // message's address. This is what allows releaseIMessageList to drop the handles of a list's
    // messages by the list's number alone.
    return ExportHandles::handleOf<MessageBase>(
        ExportHandles::listMessages().note(ExportHandles::numberOf(list), static_cast<uint64_t>(index)));
  });
}

void releaseIMessageList(IMessageList* list) {
  accessorexports::guardedVoid("releaseIMessageList", [&] {
    if (list == nullptr) return;
    // Taking the list comes first: it decides whether the handle is live at all. A second release
    // of the same list gets nothing from take, is logged and leaves the notes alone. Null is
    // accepted silently before that.
    std::shared_ptr<IMessageList> taken = ExportHandles::messageLists().take(list);
    if (!taken) {
      accessorexports::logRefused("releaseIMessageList", "Not a live message list: nothing released");
      return;
    }
    // The message handles are forgotten while taken still holds the list, so the notes go before
    // this call gives up its share of the messages.
    ExportHandles::listMessages().forget(ExportHandles::numberOf(list));
    // The list and its messages end here, or with the last call still working on them.
  });
}

// ---- key/value lists

int keyValueListGetSize(const IKeyValueList* list) {
  return accessorexports::guarded("keyValueListGetSize", 0, [&]() -> int {
    const std::shared_ptr<IKeyValueList> l = ExportHandles::keyValueLists().find(list);
    if (!l) {
      accessorexports::logRefused("keyValueListGetSize", "Not a live key/value list");
      return 0;
    }
    // Passed on as the list reports it, without the lower bound that messageListGetSize applies.
    return l->getSize();
  });
}

const IKeyValue* keyValueListGetEntry(const IKeyValueList* list, unsigned int index) {
  return accessorexports::guarded(
      "keyValueListGetEntry", static_cast<const IKeyValue*>(nullptr), [&]() -> const IKeyValue* {
        const std::shared_ptr<IKeyValueList> l = ExportHandles::keyValueLists().find(list);
        if (!l) {
          accessorexports::logRefused("keyValueListGetEntry", "Not a live key/value list");
          return nullptr;
        }
        // Passed on as a signed index: 2^31 and above count as negative, outside the list.
        const auto signedIndex = static_cast<int32_t>(index);
        // An index of 4294967295 reaches getEntry as -1. The null test has to stay ahead of the
        // note, since the cast below would store a negative index as a huge unsigned number.
        if (l->getEntry(signedIndex) == nullptr) return nullptr;
        return ExportHandles::handleOf<const IKeyValue>(
            ExportHandles::keyValues().note(ExportHandles::numberOf(list), static_cast<uint64_t>(signedIndex)));
      });
}

// Follows the same order as releaseIMessageList: null is ignored, the list is taken, and only a
// list that was live has its entry handles forgotten. Entry handles must not be used after this
// call.
void keyValueListRelease(IKeyValueList* list) {
  accessorexports::guardedVoid("keyValueListRelease", [&] {
    if (list == nullptr) return;
    std::shared_ptr<IKeyValueList> taken = ExportHandles::keyValueLists().take(list);
    if (!taken) {
      accessorexports::logRefused("keyValueListRelease", "Not a live key/value list: nothing released");
      return;
    }
    ExportHandles::keyValues().forget(ExportHandles::numberOf(list));
  });
}

const char* keyValueGetKey(const IKeyValue* entry) {
  return accessorexports::readKeyValue(entry, "keyValueGetKey", accessorexports::kEmpty,
                                       [](const IKeyValue& e) { return e.getKey(); });
}

const char* keyValueGetVal(const IKeyValue* entry) {
  return accessorexports::readKeyValue(entry, "keyValueGetVal", accessorexports::kEmpty,
                                       [](const IKeyValue& e) { return e.getVal(); });
}

// ---- conversion-set builders

void addChannelByType(IConversionSet* set, unsigned int channelType, uint8_t channelIndex, const char* formatId,
                      int fileId, int numberOffset, int mainboardNumber, uint8_t mappingActive,
                      int mappedChannelIndex) {
  // The host gets no result: a refused set leaves only the log line and nothing is added. Any
  // non-zero mappingActive counts as on. The mapped index keeps its low 8 bits, so 257 is passed
  // on as 1 and -1 as 255.
  accessorexports::guardedVoid("addChannelByType", [&] {
    if (ConversionSet* s = accessorexports::setOf(set, "addChannelByType"))
      // The mapped index is an 8-bit channel number, as the channel keeps it.
      s->addChannel(static_cast<int32_t>(channelType), channelIndex, formatId, fileId, numberOffset, mainboardNumber,
                    mappingActive != 0, static_cast<uint8_t>(mappedChannelIndex));
  });
}

// Start, end and marker number go to the set unchanged, and the two times are not compared here.
// As with the other void builders, a refused set shows only in the log.
void addTimeSpan(IConversionSet* set, uint64_t start, uint64_t end, uint64_t markerNumber) {
  accessorexports::guardedVoid("addTimeSpan", [&] {
    if (ConversionSet* s = accessorexports::setOf(set, "addTimeSpan")) s->addTimeSpan(start, end, markerNumber);
  });
}

void addRdbIdRange(IConversionSet* set, uint64_t firstId, uint64_t lastId) {
  accessorexports::guardedVoid("addRdbIdRange", [&] {
    if (ConversionSet* s = accessorexports::setOf(set, "addRdbIdRange")) s->addRdbIdRange(firstId, lastId);
  });
}

int loadFormats(IConversionSet* set, const char* path) {
  return accessorexports::guarded("loadFormats", 0, [&]() -> int {
    ConversionSet* s = accessorexports::setOf(set, "loadFormats");
    // The null test must come first, as the && keeps loadFormats from being called without a set.
    // A refused set and a failed load both give 0.
    return s != nullptr && s->loadFormats(path) ? 1 : 0;
  });
}

// Gives 1 only if the set is live and its own saveFormats reports success. The path is passed on
// without a check here.
int saveFormats(IConversionSet* set, const char* path) {
  return accessorexports::guarded("saveFormats", 0, [&]() -> int {
    ConversionSet* s = accessorexports::setOf(set, "saveFormats");
    return s != nullptr && s->saveFormats(path) ? 1 : 0;
  });
}

}  // extern "C"
