#pragma once

#include <cstdint>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"

class IKRNXStreaming;

// A listener made of a host's table of C functions: each operation calls the table's entry of
// the same place with the same arguments. The table is the host's, not copied. The wrapper
// remembers the streaming object it was added to, so that a table added to two objects is
// removed from the one named.
class StreamingListenerFunctionPointersWrapper : public IKRNXStreamingListener {
 public:
  StreamingListenerFunctionPointersWrapper(const StreamingListenerFunctions* table, IKRNXStreaming* streaming)
      : table_(table), streaming_(streaming) {}
  virtual ~StreamingListenerFunctionPointersWrapper() = default;

  void onMessage(const uint8_t* data, uint32_t length, const char* source) override {
    if (table_->onMessage != nullptr) table_->onMessage(data, length, source);
  }
  void onError(StreamingError error) override {
    if (table_->onError != nullptr) table_->onError(error);
  }
  void onDataDiscarded(uint32_t count, const IChannelList* channels) override {
    if (table_->onDataDiscarded != nullptr) table_->onDataDiscarded(count, channels);
  }
  bool isAsciiListener() override { return table_->isAsciiListener != nullptr && table_->isAsciiListener() != 0; }
  void onLoggerDropped(int32_t mainboardNumber) override {
    if (table_->onLoggerDropped != nullptr) table_->onLoggerDropped(mainboardNumber);
  }

  const StreamingListenerFunctions* table() const { return table_; }
  IKRNXStreaming* streaming() const { return streaming_; }

 private:
  const StreamingListenerFunctions* table_;
  IKRNXStreaming* streaming_;
};
