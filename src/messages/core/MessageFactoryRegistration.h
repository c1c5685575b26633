#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Registers the parse factory of every message ID that the message layer decodes, then
// switches the invalid-message mode on. Run by library start-up (and again by a client
// operation: a repeated run changes nothing, since the first factory of an ID stays).
void registerAllMessageFactories();

// Registers the factories of the given IDs only, from the same table; returns the IDs that have
// no factory in it. For a library that decodes a chosen set of records and leaves every other ID
// to become an invalid message. The invalid-message mode is not changed.
std::vector<uint16_t> registerMessageFactories(std::span<const uint16_t> messageIds);
