#include "conversion/ts/DynamicTSFileCreator.h"

#include <algorithm>

#include "conversion/ts/TSFile.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"

namespace dynamictsfilecreator {

// Drops a channel's bytes and stops collecting them; the memory goes with them.
void stopCollecting(StreamingDataAnalyser::StreamingChannel& channel) {
  std::vector<uint8_t>().swap(channel.data);
  channel.timeIndex.clear();
  channel.syncOffset = StreamingDataAnalyser::kNoOffset;
  channel.collecting = false;
}

}  // namespace dynamictsfilecreator

DynamicTSFileCreator::DynamicTSFileCreator()
    : analyser_(std::make_shared<StreamingDataAnalyser>()), formatInfo_(TSFile::formatDescription()) {}

DynamicTSFileCreator::~DynamicTSFileCreator() = default;

bool DynamicTSFileCreator::open(const std::string& path) {
  fileName_ = path;
  opened_ = true;
  return true;
}

bool DynamicTSFileCreator::close() {
  opened_ = false;
  return true;
}

void DynamicTSFileCreator::addListener(ostrelin::ConversionFileListener* listener) { listeners_.push_back(listener); }

void DynamicTSFileCreator::removeListener(ostrelin::ConversionFileListener* listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

void DynamicTSFileCreator::setIsochronousChannels(const std::string& widths) {
  analyser_->setIsochronalChannels(widths);
}

void DynamicTSFileCreator::write(const MessageBase& message) {
  if (message.getMessageId() != MSGID_MOST150) return;
  const auto* record = dynamic_cast<const MOST150TraceMessageBase*>(&message);
  if (record == nullptr) {
    reportInvalidMessage(message);
    return;
  }
  switch (record->getMostMessageType()) {
    case MOSTMSG_SYNC: {
      const auto* data = dynamic_cast<const MOST150TraceSyncMessage*>(record);
      if (data == nullptr) {
        reportInvalidMessage(message);
        return;
      }
      analyser_->addMessage(*data);
      handleReadyChannels();
      break;
    }
    case MOSTMSG_SYNC_ALLOC: {
      const auto* allocation = dynamic_cast<const MOST150TraceSyncAllocMessage*>(record);
      if (allocation == nullptr) {
        reportInvalidMessage(message);
        return;
      }
      analyser_->onSyncAlloc(*allocation);
      break;
    }
    default:
      break;
  }
}

void DynamicTSFileCreator::handleReadyChannels() {
  for (auto& [label, channel] : analyser_->channelTable) {
    if (!channel.isReady()) continue;
    if (channel.state == StreamingDataAnalyser::kStateNoPackets) {
      dynamictsfilecreator::stopCollecting(channel);
      continue;
    }
    if (createdLabels_.count(label) != 0) continue;
    if (!hasFileCreatorListeners()) {
      dynamictsfilecreator::stopCollecting(channel);
      continue;
    }
    createdLabels_.insert(label);
    // From the announcement on, the writer belongs to the listeners.
    notifyFileCreated(this, new TSFile(analyser_, label));
  }
}

void DynamicTSFileCreator::reportInvalidMessage(const MessageBase& message) {
  const std::string formatId = formatInfo_.getId();
  // A copy, so that a listener may remove itself while it is told.
  const auto listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) listener->onInvalidMessage(formatId, message);
}

ostrelin::IConversionFile* createDynamicTSFileCreator() { return new DynamicTSFileCreator(); }
