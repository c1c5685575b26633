/*
 * Collects what a conversion is to work on: channels with their format and file id, and spans of
 * time or record ids. Camera entries go into a list of their own, and validation, the
 * missing-channel report and the mainboard renumbering touch only the other list. Entries are tied
 * to an image through findInImage, which both missingChannels and validate use; the first only
 * reports, the second drops or replaces entries.
 */
#include "conversion/sets/ConversionSet.h"

#include <utility>

#include "common/ClientLogHandler.h"
#include "device/IImage.h"
#include "device/base/ChannelList.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/BusTypeNames.h"

// Named, not anonymous: the library builds in unity mode beside the other files.
namespace conversionset {

// Building a std::string from a null pointer is undefined, so a null format id becomes an empty
// text here.
std::string textOf(const char* text) { return text == nullptr ? std::string() : std::string(text); }

void logInfo(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Info, std::string("ConversionSet::") + method, text);
}

void logError(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Error, std::string("ConversionSet::") + method, text);
}

}  // namespace conversionset

ConversionSet::~ConversionSet() = default;

// Each list keeps the order of adding and counts its own indices: after a bus channel, a camera
// and another bus channel, the second bus channel has index 1 and the camera index 0.
void ConversionSet::append(ChannelConvInfo info) {
  if (info.channel.getChannelType() == BUSID_CAMERA) {
    cameraChannels.push_back(std::move(info));
  } else {
    channels.push_back(std::move(info));
  }
}

void ConversionSet::addChannel(int32_t channelType, uint8_t index, const char* formatId, int32_t fileId,
                               int32_t numberOffset, int32_t mainboardNumber, bool mappingActive,
                               uint8_t mappedChannelIndex) {
  // The channel starts with an empty name; validate later gives it the name of the image's
  // channel.
  Channel channel(chTypeToChannelType(channelType), index, chTypeToSubKind(channelType), std::string());
  // An offset of 0 counts as 1 (the first channel number of a single logger), as the channel
  // key counts it: the name, the selection and the routing then speak of the same channel.
  channel.setOffset(numberOffset == 0 ? 1 : numberOffset);
  channel.setMainboardNumber(static_cast<uint32_t>(mainboardNumber), false);
  channel.setMappingActive(mappingActive);
  channel.setMappedChannelIndex(mappedChannelIndex);
  std::string format = conversionset::textOf(formatId);
  // Logged before the entry is built, since the moves below leave channel and format without a
  // dependable content.
  conversionset::logInfo("addChannel", "Add channel: " + channel.getDisplayName() + ", formatID: " + format +
                                           ", fileID: " + std::to_string(fileId));
  append(ChannelConvInfo{std::move(channel), std::move(format), fileId});
}

void ConversionSet::addTimeSpan(uint64_t start, uint64_t end, uint64_t markerNumber) {
  spans.push_back(ConversionSpan{ConversionSpan::TIME, start, end, markerNumber});
}

void ConversionSet::addRdbIdRange(uint64_t firstId, uint64_t lastId) {
  // Ranges of ids share the list with time spans in the order of adding, so the kind must be
  // checked before the two numbers are read. The marker number is 0 here.
  spans.push_back(ConversionSpan{ConversionSpan::ID, firstId, lastId, 0});
}

// Tries the exact key first and then the single-logger case. The result points into the image's
// channel list, so it must not be used after that list changes or goes away.
const Channel* ConversionSet::findInImage(const IImage& image, const Channel& wanted) {
  const ChannelList& list = image.getChannelList();
  const int64_t key = wanted.getUniqueKey();
  for (const Channel& c : list)
    if (c.getUniqueKey() == key) return &c;
  // Mainboard number 0 names the one logger of a single logger's data, whatever its number.
  if (wanted.getMainboardNumber() != 0 || list.empty()) return nullptr;
  // The number 0 can stand for a logger only if all channels of the image carry the same mainboard
  // number; with two loggers it would be ambiguous, and nothing is found.
  const uint32_t logger = list.front().getMainboardNumber();
  for (const Channel& c : list)
    if (c.getMainboardNumber() != logger) return nullptr;
  // For a wanted number 0 and an image whose channels all have 1234, the second search uses the
  // key with 1234. A copy is changed, so the caller's channel keeps its 0.
  Channel probe = wanted;
  probe.setMainboardNumber(logger, false);
  const int64_t loggerKey = probe.getUniqueKey();
  for (const Channel& c : list)
    if (c.getUniqueKey() == loggerKey) return &c;
  return nullptr;
}

// Uses the same lookup as validate, so called beforehand it names the entries validate would drop,
// without changing the set.
std::vector<std::string> ConversionSet::missingChannels(const IImage& image) const {
  std::vector<std::string> missing;
  for (const ChannelConvInfo& entry : channels)
    if (findInImage(image, entry.channel) == nullptr) missing.push_back(describe(entry.channel));
  return missing;
}

std::string ConversionSet::describe(const Channel& channel) {
  return channel.getDisplayName() + " of mainboard " + std::to_string(channel.getMainboardNumber());
}

// Returns false when at least one entry was dropped; an empty list gives true. Kept entries retain
// their format and file id, only their channel is replaced.
bool ConversionSet::validate(const IImage& image) {
  bool nothingDropped = true;
  std::vector<ChannelConvInfo> kept;
  kept.reserve(channels.size());
  // One pass that keeps the found entries in order: a set of many channels is not shifted
  // once per dropped entry.
  for (ChannelConvInfo& entry : channels) {
    const Channel* found = findInImage(image, entry.channel);
    if (found == nullptr) {
      conversionset::logError("validate", "Invalid conversion channel: " + entry.channel.getDisplayName() +
                                              " - Channel was removed.");
      nothingDropped = false;
      continue;
    }
    // The image's own channel: the one whose data the routing picks by the key, so that the
    // selection, the writers and the file name all speak of it.
    entry.channel = *found;
    // outputChannelPart builds a single channel's part from the name text, so a channel without
    // one takes its display name instead of leaving that text empty.
    entry.channel.setName(found->getNameText().empty() ? found->getDisplayName() : found->getNameText());
    kept.push_back(std::move(entry));
  }
  // Replaces the whole list, so pointers obtained from getChannel before this call are no longer
  // valid.
  channels = std::move(kept);
  return nothingDropped;
}

// The index is a position in the list, not the channel's own index. Past the end the result is
// null and the out parameters stay untouched; either of them may be null.
const Channel* ConversionSet::getChannel(uint8_t index, std::string* formatIdOut, int32_t* fileIdOut) const {
  if (index >= channels.size()) return nullptr;
  const ChannelConvInfo& entry = channels[index];
  if (formatIdOut != nullptr) *formatIdOut = entry.formatId;
  if (fileIdOut != nullptr) *fileIdOut = entry.fileId;
  return &entry.channel;
}

const Channel* ConversionSet::getCameraChannel(uint8_t index, std::string* formatIdOut, int32_t* fileIdOut) const {
  if (index >= cameraChannels.size()) return nullptr;
  const ChannelConvInfo& entry = cameraChannels[index];
  if (formatIdOut != nullptr) *formatIdOut = entry.formatId;
  if (fileIdOut != nullptr) *fileIdOut = entry.fileId;
  return &entry.channel;
}

// Gives one format per matching entry in the order of adding, repeats included. Mainboard numbers
// are not compared, so channels of equal type and index on two loggers both contribute.
std::vector<std::string> ConversionSet::getFormatsOfChannel(const Channel& channel) const {
  std::vector<std::string> formats;
  if (channel.getChannelType() == BUSID_CAMERA) {
    // This list holds cameras only, so the index alone is enough to match.
    for (const ChannelConvInfo& entry : cameraChannels)
      if (entry.channel.getIndex() == channel.getIndex()) formats.push_back(entry.formatId);
    return formats;
  }
  for (const ChannelConvInfo& entry : channels) {
    if (entry.channel.getChannelType() == channel.getChannelType() && entry.channel.getIndex() == channel.getIndex())
      formats.push_back(entry.formatId);
  }
  return formats;
}

void ConversionSet::setMainboardNumberOfChannels(uint32_t number) {
  for (ChannelConvInfo& info : channels) info.channel.setMainboardNumber(number, true);
}

// Replaces both channel lists of the destination, while its spans stay as they are.
void ConversionSet::copyChannels(ConversionSet& destination, const ConversionSet& source) {
  if (&destination == &source) return;
  destination.channels = source.channels;
  destination.cameraChannels = source.cameraChannels;
}
