#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "messages/system/SystemFileMessage.h"

// The system file record that the trace-summary and recovered-block requests carry behind a
// 16-bit byte count, as a whole trace record without sync word.

// A file record with every text empty and every number 0.
SystemFileMessage emptySystemFileRecord();

// Appends the count and the record. A record whose texts or size its length fields cannot
// state throws std::length_error and appends nothing.
void appendSystemFileRecord(std::vector<uint8_t>& payload, const SystemFileMessage& record);

// Reads the record whose count stands at offset in the payload (the caller has checked that
// the count and the bytes it announces are there). Payloads of the older layout carry the
// record itself at offset, without a count; such a payload is brought to the current layout
// by inserting the count, so that writing the request again gives the current form.
// A record of another message ID leaves record unchanged and counts as read; a record too
// short for its message ID, or a file record that does not decode, gives false.
bool readSystemFileRecord(std::vector<uint8_t>& payload, size_t offset, std::optional<SystemFileMessage>& record);
