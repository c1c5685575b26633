#pragma once

#include <cstdint>
#include <set>

class MessageArray;
class MessageBase;
class RdbTraceBlock;

// The per-bus channel columns of a trace block that the client writes itself (sorted sets,
// NML sorting, recovered blocks), so that the channel queries find its channels like those of
// a block the logger wrote.
//
// A writer keeps one key set per block: it adds the keys of every record it writes, in any
// order, fills the finished block's columns from the set and clears the set for the next block.

// The keys of one raw record: the Ethernet channels a container lists (255 marks an unused
// entry), one key per port of an analog or GPIO record, none for PHY status, else the record's
// own channel key (-1 included: it fills no column). Keys carry the record's module index.
void collectChannelKeys(std::set<uint64_t>& keys, const MessageArray& record);

// Whether a record of that ID has exactly its own channel key, MessageArray::getChannelKey
// (not a container, analog or GPIO ports, or PHY status).
bool channelSummaryHasOneKey(uint16_t id);

// The same for a decoded message, with the message's module index as mainboard number.
void collectChannelKeys(std::set<uint64_t>& keys, const MessageBase& message);

// Resets the block's 20 per-bus columns and its two GPS texts to "n/a", then writes for each bus
// with keys its entries in text order joined by ", ": channel numbers of at least two digits,
// MOST traffic kinds by name. Mainboard numbers are ignored, so one channel of several loggers
// of a cluster is one entry. Buses without a column (camera, MOST50, ...) add nothing.
void fillChannelDataColumns(const std::set<uint64_t>& keys, RdbTraceBlock& block);
