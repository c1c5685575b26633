#pragma once

// The process-wide registry of parse factories, one per 16-bit message ID, and createMessage,
// through which every reader turns a raw record into a message.
//
// Library start-up fills the registry once (registerAllMessageFactories) and then switches the
// invalid-message mode on; from then on the registry and the mode are only read, from any
// thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "messages/core/MessageBase.h"

// A parse factory: record points at the length word (no sync word), size is the number of
// bytes given (length word included). Returns the new message, owned by the caller; reports an
// undecodable record by throwing InvalidMessageException and nothing else, and never reads
// outside [record, record + size).
using MessageFactory = std::unique_ptr<MessageBase> (*)(const uint8_t* record, size_t size);

// With a factory: adds it for the ID and returns true; an ID that has a factory keeps it and
// the result is false. With null: removes the ID's factory and returns whether there was one.
bool registerMessageFactory(uint16_t messageId, MessageFactory factory);

// The ID's factory, or null.
MessageFactory findMessageFactory(uint16_t messageId);

// Mode 1 keeps undecodable records as InvalidMessage objects; any other mode (0 until start-up
// is done) makes createMessage return null for them.
void setInvalidMessageMode(int32_t mode);
int32_t getInvalidMessageMode();

// Decodes one record through the factory of its message ID. A record that cannot be decoded
// (fewer than 4 bytes, an ID without a factory, a factory's refusal) becomes an InvalidMessage
// that keeps the record's bytes in mode 1, and null otherwise. No exception leaves this
// function other than std::bad_alloc when not even the InvalidMessage can be made.
std::unique_ptr<MessageBase> createMessage(const uint8_t* record, size_t size);

// The name under which the client's start-up code knows setInvalidMessageMode.
inline void setKeepInvalidMessages(int32_t mode) { setInvalidMessageMode(mode); }
