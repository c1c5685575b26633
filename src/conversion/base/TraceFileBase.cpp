#include "conversion/base/TraceFileBase.h"

#include <algorithm>
#include <locale>

#include "messages/core/MessageBase.h"

TraceFileBase::TraceFileBase() : out_(&buffer_) { out_.imbue(std::locale::classic()); }

TraceFileBase::~TraceFileBase() { buffer_.discard(); }

bool TraceFileBase::open(const std::string& path) {
  if (buffer_.isOpen()) {
    // The open file goes on as it is, header state included; the caller closes it first.
    return false;
  }
  hasWrittenData_ = false;
  out_.clear();
  if (!buffer_.open(path)) {
    out_.setstate(std::ios_base::badbit);
    return false;
  }
  return true;
}

bool TraceFileBase::close() {
  // Nothing open: only a failed open is left to report.
  if (!buffer_.isOpen()) return buffer_.commit();
  out_.flush();
  const bool streamFailed = out_.bad();
  const bool committed = buffer_.commit();
  out_.clear();
  return committed && !streamFailed;
}

uint64_t TraceFileBase::getFileSize() const {
  if (!buffer_.isOpen() || buffer_.failed() || out_.fail()) return 0;
  return buffer_.position();
}

bool TraceFileBase::hasData() const { return getFileSize() > 0; }

void TraceFileBase::addListener(ostrelin::ConversionFileListener* listener) { listeners_.push_back(listener); }

void TraceFileBase::removeListener(ostrelin::ConversionFileListener* listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

bool TraceFileBase::isAcceptedMessage(const MessageBase& message) const {
  return acceptedMessageIds_.count(message.getMessageId()) != 0;
}

void TraceFileBase::notifyInvalidMessage(const MessageBase& message) {
  const std::string formatId = formatInfo_.getId();
  // A copy, so that a listener may remove itself while it is told.
  const auto listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) listener->onInvalidMessage(formatId, message);
}

void TraceFileBase::notifyMarker(uint16_t markerNumber) {
  const auto listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) listener->onMarker(markerNumber);
}

void TraceFileBase::writeBytes(const uint8_t* data, size_t size) {
  // Straight into the buffer: binary writers call this per record, and the stream's sentry
  // would cost more than the copy. A failure stays with the buffer, which close reports.
  buffer_.sputn(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool TraceFileBase::overwriteBytes(uint64_t offset, const uint8_t* data, size_t size) {
  if (out_.fail()) return false;
  return buffer_.overwrite(offset, data, size);
}
