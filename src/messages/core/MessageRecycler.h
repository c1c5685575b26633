#pragma once

// Decoding into spent messages. A reader that decodes records by the million and drops each
// message soon after pays more for the heap than for the decoding: a message and its payload
// buffers are allocated and freed again for every record. A recycler keeps the spent messages
// of the busiest record kinds and decodes the next record of the same kind into one of them,
// whose buffers already have room, so that in the steady state a record costs no allocation.
//
// create gives what createMessage gives for the record: the same class, the same fields, the
// same bytes written back, an InvalidMessage for a record that does not decode. A kind is
// recycled only while the registry's factory for its ID is the one the recycler stands in for.
//
// One thread uses a recycler (it is no cache shared between threads); the messages it keeps
// end with it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"

class MessageRecycler {
 public:
  // Spent messages kept per kind at most: what a reader drops and decodes in turn evens out
  // within a few dozen messages; beyond that they go back to the heap.
  static constexpr size_t kKeptPerKind = 64;

  MessageRecycler();
  MessageRecycler(const MessageRecycler&) = delete;
  MessageRecycler& operator=(const MessageRecycler&) = delete;

  // Keeps a message that its owner is done with when its kind is recycled and room is left;
  // destroys it otherwise. Null is ignored.
  void recycle(std::unique_ptr<MessageBase> message);
  // createMessage's message for the record, decoded into a kept message of its kind where
  // there is one.
  std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  // Messages kept now, for tests.
  size_t keptCount() const;

  // Decodes a record into a message of the kind's class that was decoded before, leaving it as
  // the factory would have made it; raises what the factory raises for a record it refuses
  // (the message is then dropped). False, the message unchanged, for a record the factory makes
  // a message of another class of (the factory decodes it then).
  using Redecoder = bool (*)(MessageBase& target, const uint8_t* record, size_t size);

 private:
  struct Kind {
    uint16_t messageId;
    const std::type_info* type;  // the class of the kind's messages, subclasses not included
    MessageFactory factory;      // the factory it stands in for
    Redecoder redecode;
    std::vector<std::unique_ptr<MessageBase>> kept;
  };
  Kind* kindOf(uint16_t messageId) {
    for (Kind& kind : kinds_)
      if (kind.messageId == messageId) return &kind;
    return nullptr;
  }

  std::vector<Kind> kinds_;
};
