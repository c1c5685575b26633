#include "messages/core/MessageFactory.h"

#include <array>
#include <atomic>
#include <exception>
#include <new>
#include <string>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/InvalidMessageException.h"

namespace {

// A flat table over every 16-bit ID: one load finds a factory. Atomic only so that a test
// that registers while another thread decodes stays well defined; after start-up nothing
// writes.
std::array<std::atomic<MessageFactory>, 65536> factories{};
std::atomic<int32_t> invalidMessageMode{0};

std::unique_ptr<MessageBase> keepInvalid(const uint8_t* record, size_t size, const InvalidMessageException& e) {
  if (invalidMessageMode.load(std::memory_order_relaxed) != 1) return nullptr;
  auto message = std::make_unique<InvalidMessage>(record, size);
  message->setErrorCode(e.getCode());
  if (e.getCode() == InvalidMessageException::kInvalidEnumValue)
    message->setInvalidEnum(static_cast<uint16_t>(e.getValue()), e.what());
  return message;
}

}  // namespace

bool registerMessageFactory(uint16_t messageId, MessageFactory factory) {
  std::atomic<MessageFactory>& slot = factories[messageId];
  if (factory == nullptr) return slot.exchange(nullptr) != nullptr;
  MessageFactory expected = nullptr;
  return slot.compare_exchange_strong(expected, factory);
}

MessageFactory findMessageFactory(uint16_t messageId) {
  return factories[messageId].load(std::memory_order_acquire);
}

void setInvalidMessageMode(int32_t mode) { invalidMessageMode.store(mode, std::memory_order_release); }

int32_t getInvalidMessageMode() { return invalidMessageMode.load(std::memory_order_acquire); }

namespace {

// The failure paths, out of createMessage's own frame: the common path then keeps only the
// record and its size across the factory's call.
[[gnu::noinline, gnu::cold]] std::unique_ptr<MessageBase> refuse(const uint8_t* record, size_t size) {
  if (record == nullptr || size < 4)
    return keepInvalid(record, size, InvalidMessageException(InvalidMessageException::kInvalidLength, std::string()));
  const uint16_t id = readUInt16BE(record + 2);
  return keepInvalid(record, size,
                     InvalidMessageException(InvalidMessageException::kInvalidMessageId, "Invalid MessageID", id));
}

// Called inside a handler: the exception in flight says what the record becomes.
[[gnu::noinline, gnu::cold]] std::unique_ptr<MessageBase> keepFailed(const uint8_t* record, size_t size) {
  try {
    throw;
  } catch (const InvalidMessageException& e) {
    return keepInvalid(record, size, e);
  } catch (const std::bad_alloc&) {
    // Mostly a length from the record driving an allocation: the record is undecodable.
    return keepInvalid(record, size,
                       InvalidMessageException(InvalidMessageException::kInvalidLength, "record too large to decode"));
  } catch (const std::exception& e) {
    // A decoder fault must not reach readers as an unknown exception type: the record counts
    // as undecodable.
    return keepInvalid(record, size, InvalidMessageException(InvalidMessageException::kInvalidLength, e.what()));
  } catch (...) {
    return keepInvalid(record, size, InvalidMessageException(InvalidMessageException::kInvalidLength, std::string()));
  }
}

}  // namespace

std::unique_ptr<MessageBase> createMessage(const uint8_t* record, size_t size) {
  // Short records and unknown IDs are common in damaged data: handled without a throw.
  if (record == nullptr || size < 4) return refuse(record, size);
  const MessageFactory factory = findMessageFactory(readUInt16BE(record + 2));
  if (factory == nullptr) return refuse(record, size);
  try {
    return factory(record, size);
  } catch (...) {
    return keepFailed(record, size);
  }
}
