#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "common/ChannelStartOffsets.h"
#include "common/Mutex.h"
#include "communication/bus/TraceMessageBuffer.h"
#include "streaming/StreamingFilterSet.h"

class MessageBase;
class MessageRecycler;

// The receive buffer of one streaming port: the trace message buffer (records framed with the
// sync word, decoded through the message factory) with the contents of container records
// handed out one message at a time. Of a container's messages only those of activated
// channels are kept (the channel activation of the filter set, looked up with the channel in
// the cluster's joint numbering); a plain record is handed out whatever its channel, the
// logger sends only what the set-up asked for.
//
// No lock of its own: the owner (the data thread, and its reading thread when it receives or
// drops a full buffer) holds its buffer mutex around every call; the reading thread writes the
// free end it was handed (roomAtEnd) without it.
class TraceMessageBufferWrapper : public TraceMessageBuffer {
 public:
  // mainboardNumber -1: messages unpacked from containers keep their own; any other value
  // replaces it.
  TraceMessageBufferWrapper(int socket, uint64_t bufferSize, const StreamingFilterSet& filters,
                            int32_t mainboardNumber, const ChannelStartOffsets& starts);
  ~TraceMessageBufferWrapper() override;

  // The next message, owned by the caller; null when no complete record is buffered, and also
  // when a container held no message of an activated channel (the next call reads on).
  std::unique_ptr<MessageBase> getNextMessage();
  // Whether messages of a container wait to be handed out (getNextMessage hands them out
  // before it reads the next record).
  bool hasQueuedMessages() const { return !queue_.empty(); }
  // With no messages queued: the message getNextMessage makes of the record that
  // getNextRecord took out last (a container's first one, the others queued).
  std::unique_ptr<MessageBase> decodeRecord(std::span<const uint8_t> record);
  // Drops the unread bytes and the queued messages.
  void reset() override;
  // The same for a full buffer whose stream goes on (see TraceMessageBuffer::dropUnread).
  void dropAll();
  // What a reset would drop: the unread bytes and the record bytes of the queued messages.
  uint64_t pendingBytes();
  // The bytes taken out of the stream that no message came from: skipped as damaged (see
  // TraceMessageBuffer), records that did not decode, and the share of a broken container whose
  // messages it lost. They only grow.
  uint64_t getLostByteCount() const { return getSkippedByteCount() + undeliveredBytes_; }
  // Whether the unread bytes fill the whole storage, so that nothing more can be received.
  bool isFull() const { return size() >= getBufferSize(); }
  // Plain records are decoded through the recycler (its owner's thread calls getNextMessage),
  // into messages spent before; null: through the message factory.
  void setRecycler(MessageRecycler* recycler) { recycler_ = recycler; }
  // The kept bytes of a message its owner is done with: their room takes a later record's bytes.
  void reuseBytes(std::vector<uint8_t>&& bytes);

 private:
  // A decoded container's messages of activated channels into the queue; received: the
  // container's bytes on the stream.
  void unpack(MessageBase& container, uint64_t received);
  // The record's message through the recycler (or the message factory).
  std::unique_ptr<MessageBase> decodeThroughRecycler(std::span<const uint8_t> record);
  // A decoded container's messages into the queue; the first one of them.
  std::unique_ptr<MessageBase> unpackFirst(MessageBase& container, uint64_t received);

  std::deque<std::unique_ptr<MessageBase>> queue_;
  uint64_t queuedBytes_ = 0;
  uint64_t undeliveredBytes_ = 0;
  StreamingFilterSet filters_;
  int32_t mainboardNumber_;
  ChannelStartOffsets starts_;
  MessageRecycler* recycler_ = nullptr;
  // Rooms for kept bytes, by size: small ones for the many short records, large ones up to a
  // bound, so that a short record does not hold a large room while it waits to be delivered.
  static constexpr size_t kSmallRoom = 256;
  static constexpr size_t kLargeRoom = 4096;
  static constexpr size_t kRoomsKept = 256;
  std::vector<std::vector<uint8_t>> smallRooms_;
  std::vector<std::vector<uint8_t>> largeRooms_;
};
