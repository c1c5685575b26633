#pragma once

#include <algorithm>
#include <vector>

#include "conversion/base/DynamicFileCreatorListener.h"

// The second base of a writer that creates further writers while converting. Whoever holds
// such a writer as an ostrelin::IConversionFile finds this side with a dynamic_cast and
// registers for the announcements. Listeners are not owned; each must outlive the creator or
// be removed first.
class DynamicFileCreator {
 public:
  // The same listener added twice hears every announcement twice.
  void addListener(DynamicFileCreatorListener* listener) { fileCreatorListeners_.push_back(listener); }
  // Removes the first entry of that listener; nothing when it is absent.
  void removeListener(DynamicFileCreatorListener* listener) {
    const auto found = std::find(fileCreatorListeners_.begin(), fileCreatorListeners_.end(), listener);
    if (found != fileCreatorListeners_.end()) fileCreatorListeners_.erase(found);
  }
  bool hasFileCreatorListeners() const { return !fileCreatorListeners_.empty(); }

 protected:
  DynamicFileCreator() = default;
  DynamicFileCreator(const DynamicFileCreator&) = default;
  DynamicFileCreator& operator=(const DynamicFileCreator&) = default;
  // Creators are deleted as the writers they are, never through this side.
  ~DynamicFileCreator() = default;

  // Tells every listener, in the order added, of a new writer; it belongs to them from now on.
  void notifyFileCreated(ostrelin::IConversionFile* creator, ostrelin::IConversionFile* created) {
    // A copy, so that a listener may remove itself while it is told.
    const std::vector<DynamicFileCreatorListener*> listeners = fileCreatorListeners_;
    for (DynamicFileCreatorListener* listener : listeners) listener->onFileCreated(creator, created);
  }

 private:
  std::vector<DynamicFileCreatorListener*> fileCreatorListeners_;
};
