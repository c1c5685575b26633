#pragma once

#include <cstdint>
#include <vector>

#include "common/ChannelStartOffsets.h"

// Renumbering of a cluster member's raw records into the cluster's channel numbering, done by
// the trace-file reader on the raw bytes before anything decodes them (and only when the
// member's offsets are set). Most records change one byte; container and XCP records are
// decoded, changed and encoded again.

// The amount that a first channel number adds: n - 1, and 0 for n = 0.
int32_t channelOffsetDelta(int32_t firstChannel);

// Renumbers one record in place. raw holds one record from its length word on, optionally
// behind the sync word 0x55 0xAA (which is kept). Leading bytes 0x55 0xAA are taken for the sync
// word unless raw is exactly one record without it whose length word is 0x55AA. Only bytes
// within the record's length word are changed; any bytes behind it stay as they are. All byte
// changes wrap modulo 256, port numbers modulo 65536; records too short for the bytes named and
// IDs without a channel stay unchanged.
//
// XCP records are decoded, renumbered and encoded again. Container records are renumbered as
// bytes: the channel bytes of their packed Ethernet and MII records and their channel list
// change, everything else stays byte for byte; a compressed payload is compressed again when a
// packed record changed, so the record's length may change. raw is replaced by the new record
// (the sync word kept): callers re-read the size and data pointer afterwards. For a container,
// channelList is refilled with its renumbered channel numbers. A record that does not decode,
// or a container that cannot be unpacked or packed again, stays unchanged, with a warning in
// the client log.
void applyChannelOffsets(std::vector<uint8_t>& raw, std::vector<uint8_t>& channelList,
                         const ChannelStartOffsets& offsets);
