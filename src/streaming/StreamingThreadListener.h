#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "messages/core/MessageBase.h"
#include "streaming/StreamingChannel.h"

// One record on its way from a data thread to the listeners: the port it came on, the message
// (owned), the mainboard number of the logger that sent it, and when the data thread handed it
// over (milliseconds of the steady clock in force).
struct ForwardedMessage {
  int32_t port = 0;
  std::unique_ptr<MessageBase> message;
  int32_t mainboardNumber = 0;
  uint64_t arrivalMs = 0;
};

// What the data threads see of the message forwarder.
class StreamingThreadListener {
 public:
  // Takes the record over; false when the forwarder is not running (the record is dropped).
  virtual bool onMessageReceived(ForwardedMessage message) = 0;
  // The same for records in a row, in one step; the batch is left empty.
  virtual bool onMessagesReceived(std::vector<ForwardedMessage>& messages) {
    bool taken = true;
    for (ForwardedMessage& message : messages) taken = onMessageReceived(std::move(message)) && taken;
    messages.clear();
    return taken;
  }
  // Delivers the batch to the listeners on the calling thread, when nothing else can come
  // between its records and the listeners (one port streams and nothing of it is queued), so
  // that the records stay on the processor that decoded them. The batch is left empty; false
  // when the listener must have it handed over (onMessagesReceived) instead.
  virtual bool deliverOnCaller(std::vector<ForwardedMessage>& /*messages*/) { return false; }
  // The port's streamed channels, told once when its streaming loop begins: records of the port
  // that are not delivered are reported with them.
  virtual void onPortChannels(int32_t /*mainboardNumber*/, int32_t /*port*/, const StreamingChannelList& /*channels*/) {}
  // kind 1: the port's connection was closed by the logger.
  virtual void onThreadError(int32_t kind, int32_t port) = 0;
  // count bytes of the port (mainboardNumber, port) were dropped; timeStamp: the time stamp of
  // the last record the port had handed over before (the report takes its place in time after
  // it). channels: the port's streamed channels, copied into the report.
  virtual void onDataDiscarded(uint64_t count, const StreamingChannelList& channels, uint64_t timeStamp,
                               int32_t mainboardNumber, int32_t port) = 0;
  // Messages the listener is done with, for the data thread to decode the next records into
  // (spent is swapped with what the listener holds); none by default. True when some of them
  // were last used on another thread (their lines are worth asking for ahead).
  virtual bool takeSpentMessages(std::vector<std::unique_ptr<MessageBase>>& /*spent*/) { return false; }

 protected:
  ~StreamingThreadListener() = default;
};
