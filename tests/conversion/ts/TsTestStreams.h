#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"

// Test input of the transport-stream writers, made from the layouts, not from the writers:
// a transport stream of one program (ISO/IEC 13818-1), the bytes a MOST150 stream channel
// carries for it, and the MOST150 records that interleave such channels.
namespace tstest {

using Bytes = std::vector<uint8_t>;

// A program of one private data stream: a PAT packet, a PMT packet, then one PES packet per
// transport packet, each filling its packet (170 data bytes), with PTS firstPts + k * 3600.
// The data bytes start with the PES number and run through every byte value, 0xFD included.
struct Program {
  uint16_t pid;
  size_t pesCount;
  uint64_t firstPts;
  uint8_t seed;
};
constexpr uint16_t kPmtPid = 0x1000;
constexpr size_t kPesDataBytes = 170;

std::vector<Bytes> programPackets(const Program& program);
// The packets one after the other: the file a writer should produce for them.
Bytes concat(const std::vector<Bytes>& packets);

// What the stream channel carries for the packets: `lead` first, then per packet the marker
// 0xFD, size - 188 bytes of the stream's own packet header, the 188-byte transport packet, and
// `gap` zero bytes.
Bytes frameStream(const std::vector<Bytes>& packets, size_t size, size_t gap, const Bytes& lead = {});

struct StreamChannel {
  uint16_t label;
  uint8_t width;
  Bytes bytes;
};

// Stream data records (kind 3) that carry the channels' bytes frame by frame, framesPerRecord
// frames each, with time stamps start, start + step, ...; a channel whose bytes have run out
// is filled up with zero bytes.
std::vector<MOST150TraceSyncMessage> interleave(const std::vector<StreamChannel>& channels, size_t framesPerRecord,
                                                uint64_t start, uint64_t step);

// One stream data record of the given channel list (label, width) and data bytes.
MOST150TraceSyncMessage syncRecord(uint64_t timeStamp, const std::vector<std::pair<uint16_t, uint8_t>>& channels,
                                   const Bytes& data);
// A stream allocation record (kind 32).
MOST150TraceSyncAllocMessage allocRecord(uint64_t timeStamp, uint8_t state, uint16_t label, uint16_t width);

// The whole record (length word first) of a message, as a recording holds it.
Bytes recordBytes(const MessageBase& message);

// The lines tests/support/tsread.py prints for a file holding, in this order, the PAT and PMT
// of a program and the PES packets of the given numbers.
std::vector<std::string> readerLines(const Program& program, const std::vector<size_t>& pesNumbers);
// The "pts,size" lines ffprobe prints for the same PES packets.
std::vector<std::string> probeLines(const Program& program, const std::vector<size_t>& pesNumbers);

// The lines of a file read by tests/support/tsread.py; the reader's exit status in *status.
std::vector<std::string> readWithPython(const std::string& file, int* status);
// The packet lines ffprobe prints and, in *errors, what it says at warning level; empty when
// ffprobe is not installed (*found false).
std::vector<std::string> readWithProbe(const std::string& file, bool* found, std::string* errors);

}  // namespace tstest
