#include "streaming/TraceMessageBufferWrapper.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "messages/containers/ContainerMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageRecycler.h"
#include "messages/core/QDException.h"
#include "streaming/StreamingChannelStarts.h"
#include "streaming/StreamingLog.h"

TraceMessageBufferWrapper::TraceMessageBufferWrapper(int socket, uint64_t bufferSize, const StreamingFilterSet& filters,
                                                     int32_t mainboardNumber, const ChannelStartOffsets& starts)
    : TraceMessageBuffer(socket, bufferSize, nullptr),
      filters_(filters),
      mainboardNumber_(mainboardNumber),
      starts_(starts) {
  setUseSyncMarker(true);
}

TraceMessageBufferWrapper::~TraceMessageBufferWrapper() { TraceMessageBufferWrapper::reset(); }

std::unique_ptr<MessageBase> TraceMessageBufferWrapper::getNextMessage() {
  if (!queue_.empty()) {
    std::unique_ptr<MessageBase> message = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= message->getByteArray().size();
    return message;
  }
  return decodeRecord(getNextRecord());
}

std::unique_ptr<MessageBase> TraceMessageBufferWrapper::decodeRecord(std::span<const uint8_t> record) {
  if (record.empty()) return nullptr;
  // On the stream the record stands behind its sync word.
  const uint64_t received = record.size() + 2;
  std::unique_ptr<MessageBase> message;
  try {
    message = decodeThroughRecycler(record);
  } catch (const std::exception& e) {
    // The record counts as read, and as lost.
    undeliveredBytes_ += received;
    StreamingLog::warning(getName(), "TraceMessageBufferWrapper::getNextMessage", e.what(),
                          StreamingLog::Copies::OwnOnly);
    return nullptr;
  }
  if (!message || message->getMessageId() != MSGID_CONTAINER) return message;
  return unpackFirst(*message, received);
}

std::unique_ptr<MessageBase> TraceMessageBufferWrapper::unpackFirst(MessageBase& container, uint64_t received) {
  unpack(container, received);
  if (queue_.empty()) return nullptr;
  std::unique_ptr<MessageBase> first = std::move(queue_.front());
  queue_.pop_front();
  queuedBytes_ -= first->getByteArray().size();
  return first;
}

std::unique_ptr<MessageBase> TraceMessageBufferWrapper::decodeThroughRecycler(std::span<const uint8_t> record) {
  std::unique_ptr<MessageBase> message = recycler_ != nullptr ? recycler_->create(record.data(), record.size())
                                                              : createMessage(record.data(), record.size());
  if (!message) {
    // Only the record's identity: its bytes may carry what a log must not show.
    throw std::runtime_error(fmt::format(FMT_COMPILE("record of message ID 0x{:04X} ({} bytes) not decoded: dropped"),
                                         record.size() >= 4 ? readUInt16BE(record.data() + 2) : 0u, record.size()));
  }
  if (getKeepRawBytes()) {
    std::vector<uint8_t>& bytes = message->mutableByteArray();
    // The wrapper frames with the sync word, which stands right before the record's length word.
    const size_t size = record.size() + 2;
    std::vector<std::vector<uint8_t>>& rooms = size <= kSmallRoom ? smallRooms_ : largeRooms_;
    if (!rooms.empty() && size <= kLargeRoom) {
      bytes.swap(rooms.back());
      rooms.pop_back();
    }
    bytes.assign(record.data() - 2, record.data() + record.size());
  }
  return message;
}

void TraceMessageBufferWrapper::reuseBytes(std::vector<uint8_t>&& bytes) {
  const size_t room = bytes.capacity();
  std::vector<std::vector<uint8_t>>& rooms = room <= kSmallRoom ? smallRooms_ : largeRooms_;
  if (room == 0 || room > kLargeRoom || rooms.size() >= kRoomsKept) return;
  rooms.push_back(std::move(bytes));
  rooms.back().clear();
}

void TraceMessageBufferWrapper::unpack(MessageBase& container, uint64_t received) {
  auto* packed = dynamic_cast<ContainerMessage*>(&container);
  if (packed == nullptr) return;
  // The record's count is one byte.
  const uint64_t announced = packed->getNumOfMsg() & 0xFF;
  ContainerMessage::MessageList messages;
  try {
    packed->takeMessages(messages);
  } catch (const std::exception& e) {
    StreamingLog::warning(getName(), "TraceMessageBufferWrapper::getNextMessage",
                          std::string("container record not unpacked: ") + e.what(), StreamingLog::Copies::OwnOnly);
    messages.clear();
  }
  const uint64_t unpacked = static_cast<uint64_t>(
      std::count_if(messages.begin(), messages.end(), [](const ContainerMessage::MessagePtr& m) { return m != nullptr; }));
  if (unpacked < announced) {
    // A broken container gives what it could: the messages it lost are reported as their share
    // of its bytes (all of them when it gave none; a compressed payload cannot be split by
    // record).
    const uint64_t missing = announced - unpacked;
    undeliveredBytes_ += (received * missing + announced - 1) / announced;
    StreamingLog::warning(getName(), "TraceMessageBufferWrapper::getNextMessage",
                          "container record of " + std::to_string(received) + " bytes gave " +
                              std::to_string(unpacked) + " of its " + std::to_string(announced) + " messages",
                          StreamingLog::Copies::OwnOnly);
  }
  for (const ContainerMessage::MessagePtr& shared : messages) {
    if (!shared) continue;
    std::unique_ptr<MessageBase> message = shared->clone();
    if (mainboardNumber_ != -1) message->setModuleIndex(static_cast<uint32_t>(mainboardNumber_));
    message->updateByteArray(true, false);
    // The activation is keyed in the joint numbering: look the channel up moved by its bus's
    // start, and hand the message on as it came, so that the data thread moves it once.
    const int32_t shift = StreamingChannelStarts::shiftOf(*message, starts_);
    if (shift != 0) message->shiftChannel(shift);
    const int64_t key = message->getChannelKey();
    if (shift != 0) message->shiftChannel(-shift);
    if (key != -1 && !filters_.isChannelActivated(key)) continue;
    queuedBytes_ += message->getByteArray().size();
    queue_.push_back(std::move(message));
  }
}

void TraceMessageBufferWrapper::reset() {
  queue_.clear();
  queuedBytes_ = 0;
  TraceMessageBuffer::reset();
}

void TraceMessageBufferWrapper::dropAll() {
  queue_.clear();
  queuedBytes_ = 0;
  dropUnread();
}

uint64_t TraceMessageBufferWrapper::pendingBytes() {
  return size() + queuedBytes_;
}
