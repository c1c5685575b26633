#include "conversion/viewer/TraceViewer.h"

#include "conversion/viewer/TraceViewerAdapterRegistry.h"

TraceViewer::TraceViewer() { model_.addListener(this); }

TraceViewer::~TraceViewer() {
  // The model thread may be inside an event: it ends before the container and the locks its
  // events go through are destroyed.
  model_.stop();
}

int32_t TraceViewer::openQDTraceFile(const char* path) {
  if (path == nullptr) return TraceViewerModel::kCannotOpen;
  MutexLocker lock(lock_);
  return model_.open(path);
}

const char* TraceViewer::getMessage(int32_t index, bool raw) {
  std::lock_guard lock(textLock_);
  bool error = false;
  text_ = model_.getMessageText(index, error, raw);
  return text_.c_str();
}

void TraceViewer::updateFilter(const char* channelName, bool add) {
  if (channelName == nullptr) return;
  model_.updateFilter(channelName, add);
}

uint32_t TraceViewer::refresh() { return model_.applyFilter(); }

int32_t TraceViewer::getOrigMessageIndex(int32_t index) { return model_.getOrigMessageIndex(index); }

int32_t TraceViewer::getFilteredMessageIndex(int32_t index) { return model_.getFilteredMessageIndex(index); }

void TraceViewer::addListener(ITraceViewerListener* listener) {
  MutexLocker lock(lock_);
  listeners_.add(listener);
}

void TraceViewer::removeListener(ITraceViewerListener* listener) {
  MutexLocker lock(lock_);
  listeners_.remove(listener);
}

void TraceViewer::release() {
  ITraceViewer* const self = this;
  delete this;
  // Its adapters can no longer be called; left in the registry, one of them could be taken for
  // the adapter of a later viewer made at the same address.
  TraceViewerAdapterRegistry::instance().forgetViewer(self);
}

void TraceViewer::messageCountChanged(uint32_t count) { listeners_.messageCountChanged(count); }

void TraceViewer::busyChanged(bool busy) { listeners_.busyChanged(busy); }

void TraceViewer::channelMessageCount(const char* channelName, uint32_t count) {
  listeners_.channelMessageCount(channelName, count);
}

void TraceViewer::channelFound(const IChannel* channel, const char* channelName) {
  listeners_.channelFound(channel, channelName);
}
