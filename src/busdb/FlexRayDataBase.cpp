#include "busdb/FlexRayDataBase.h"

#include <utility>

#include "busdb/AutosarDatabaseEntry.h"
#include "busdb/FIBEXDatabaseEntry.h"

bool FlexRayDataBase::readDbc(const std::string& /*path*/) {
  setLoadError("a DBC file describes no FlexRay frames");
  return false;
}

bool FlexRayDataBase::readFibex(const std::string& path) {
  std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
  std::string failure;
  if (!FIBEXDatabase::createFlexRayDBMessagesForFile(path, frames, &failure)) {
    setLoadError(std::move(failure));
    return false;
  }
  addFrames(std::move(frames));
  return true;
}

bool FlexRayDataBase::readAutosar(const std::string& path) {
  std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
  std::string failure;
  if (!AutosarDatabase::createFlexRayDBMessagesForFile(path, frames, &failure)) {
    setLoadError(std::move(failure));
    return false;
  }
  addFrames(std::move(frames));
  return true;
}

uint64_t FlexRayDataBase::takeNextKey() {
  if (getMessageCount() == 0) nextKey_ = 0;
  return nextKey_++;
}

void FlexRayDataBase::addFrames(std::vector<std::unique_ptr<FlexRayDBFrame>> frames) {
  for (auto& frame : frames) {
    if (!frame) continue;
    sortSignalsByName(*frame);
    const uint64_t key = takeNextKey();
    storeMessage(key, std::move(frame));
  }
}

uint64_t FlexRayDataBase::keyForTakenMessage(const IDBMessage& /*message*/) { return takeNextKey(); }

std::vector<FlexRayDBFrame*> FlexRayDataBase::getFramesWithSlotId(uint32_t slotId) const {
  std::vector<FlexRayDBFrame*> found;
  for (IDBMessage* message : getMessagesWithId(slotId)) {
    if (auto* frame = dynamic_cast<FlexRayDBFrame*>(message)) found.push_back(frame);
  }
  return found;
}

std::vector<FlexRayDBFrame*> FlexRayDataBase::getFrames() const {
  std::vector<FlexRayDBFrame*> found;
  for (const auto& [key, message] : getMessages()) {
    if (auto* frame = dynamic_cast<FlexRayDBFrame*>(message)) found.push_back(frame);
  }
  return found;
}

FlexRayDBFrame* FlexRayDataBase::findFrame(uint32_t slotId, uint8_t cycle) const {
  for (FlexRayDBFrame* frame : getFramesWithSlotId(slotId)) {
    if (frame->matchesCycle(cycle)) return frame;
  }
  return nullptr;
}
