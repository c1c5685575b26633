// Channel renumbering of container records. Byte 0 picks the delta d of the FPGA Ethernet first
// channel number (1 to 256), byte 1 the form of the input:
//   bit 0  0: a container is built from the records that follow; 1: the rest is one raw record
//   bit 1  built container: payload compressed (when its block has at least 4 bytes)
//   bit 2  the record starts with the sync word (a raw record without it whose own first bytes
//          are 0x55 0xAA is read behind a sync word, as it is no whole record of length 0x55AA)
//   bit 3  built container: 0xFF fill behind the channel list
//   bits 4-7  built container: number of channel numbers that follow byte 1
// A built container's records follow as [kind, n, 10 + n bytes: flag word, time stamp, payload],
// the kind choosing the message ID (Ethernet RX and TX, MII, CAN, MOST25, GPS, LIN, container,
// XCP, an unknown ID).
//
// Properties: renumbering by d changes exactly the channel bytes of the packed Ethernet and MII
// records and the channel list, and every other byte of the container stays (a built container
// is compared with the same container built from the renumbered records; it may be left as it
// is only when the compressed stream packed again would unpack to other records); renumbering
// back by 256 - d gives the input again (apart from channel numbers that d took to 255, which
// stays 255); on any raw record, the bytes behind its length word stay; on a raw container
// record, renumbering back and forth again reproduces the first result, and the records that
// unpack from it are those of the input with the channel bytes moved.
//
// Seeds (corpus/channel_renumbering): built containers of Ethernet, MII, MOST25 and GPS records,
// plain and compressed, with and without fill and sync word, and raw container records from the
// renumbering tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/ChannelStartOffsets.h"
#include "messages/core/BigEndian.h"
#include "messages/core/ChannelOffsetRenumbering.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/core/TraceRecord.h"
#include "messages/containers/XMatchProCompressor.h"
#include "messages/containers/XMatchProDecompressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kChannelListOffset = kRecordHeaderBytes + ContainerMessage::kFixedPayloadBytes;
constexpr uint16_t kKinds[] = {MSGID_ETHERNET_RX, MSGID_ETHERNET_TX, MSGID_MII, MSGID_CAN_EXT, MSGID_MOST25,
                               MSGID_GPS,         MSGID_LIN,         MSGID_CONTAINER, MSGID_XCP, 0x7777};

// Names the property that failed, then aborts so that libFuzzer keeps the input.
void require(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "property of line %u failed\n", line);
  std::abort();
}

void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

ChannelStartOffsets fpgaEthernet(uint32_t delta) {
  ChannelStartOffsets offsets;
  offsets.setEthernetFPGAEOffset(static_cast<int32_t>(delta + 1));
  return offsets;
}

// Renumbers raw by delta; returns the channel list handed back.
Bytes renumber(Bytes& raw, uint32_t delta) {
  Bytes channels;
  applyChannelOffsets(raw, channels, fpgaEthernet(delta));
  return channels;
}

uint8_t shiftedChannel(uint8_t channel, uint32_t delta) {
  return channel == 255 ? 255 : static_cast<uint8_t>(channel + delta);
}

// The model of what renumbering does to one packed record.
Bytes shiftedRecord(Bytes record, uint32_t delta) {
  if (record.size() < 4) return record;
  const uint16_t id = readUInt16BE(record.data() + 2);
  const size_t at = id == MSGID_MII ? 16 : 14;
  if ((id == MSGID_ETHERNET_RX || id == MSGID_ETHERNET_TX || id == MSGID_MII) && at < record.size())
    record[at] = static_cast<uint8_t>(record[at] + delta);
  return record;
}

struct Built {
  Bytes channels;
  std::vector<Bytes> records;  // length word first
  bool compressed = false;
  bool withSync = false;
  bool fill = false;
};

Bytes compress(const Bytes& block) {
  Bytes out;
  XMatchProCompressor compressor(ContainerMessage::kDictionarySize, block.size());
  require(compressor.process(block.data(), block.data() + block.size(), out) == XMatchPro::NO_ERROR);
  return out;
}

// The container record as the logger writes it. Fill is written when asked for, and whenever the
// payload starts with what a reader takes for fill.
Bytes build(const Built& b, bool* hadFill = nullptr) {
  Bytes block;
  for (const Bytes& r : b.records) {
    put16(block, kRecordSyncWord);
    block.insert(block.end(), r.begin(), r.end());
  }
  const bool compressed = b.compressed && block.size() >= 4;
  const Bytes payload = compressed ? compress(block) : block;
  const size_t fillSize = 3 - b.channels.size() % 4;
  bool fill = b.fill && fillSize > 0;
  if (!fill && fillSize > 0 && payload.size() >= fillSize &&
      std::all_of(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(fillSize),
                  [](uint8_t x) { return x == 0xFF; }))
    fill = true;
  if (hadFill != nullptr) *hadFill = fill;

  Bytes p;
  put16(p, b.records.empty() ? 0xFFFF : readUInt16BE(b.records.front().data() + 2));
  p.push_back(static_cast<uint8_t>(b.records.size()));
  p.push_back(compressed ? 1 : 0);
  p.insert(p.end(), 8, 0x42);  // last time stamp
  put16(p, static_cast<uint16_t>(block.size()));
  p.push_back(static_cast<uint8_t>(b.channels.size()));
  p.insert(p.end(), b.channels.begin(), b.channels.end());
  if (fill) p.insert(p.end(), fillSize, 0xFF);
  p.insert(p.end(), payload.begin(), payload.end());

  Bytes out;
  if (b.withSync) put16(out, kRecordSyncWord);
  put16(out, static_cast<uint16_t>(12 + p.size()));
  put16(out, MSGID_CONTAINER);
  put16(out, 0x0F0F);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(0x10 + i));
  out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The records that a reader unpacks from a container record (length word first), or false.
bool unpackedRecords(const Bytes& record, std::vector<Bytes>& out) {
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  const auto* c = dynamic_cast<const ContainerMessage*>(m.get());
  if (c == nullptr) return false;
  Bytes bytes = c->getPayload();
  if (c->isCompressed()) {
    Bytes decoded;
    XMatchProDecompressor decompressor(ContainerMessage::kDictionarySize, c->getBlockSize());
    decompressor.setOutputLimit(uint64_t(c->getBlockSize()) + 64);
    decompressor.process(bytes.data(), bytes.data() + bytes.size(), decoded);
    bytes = decoded;
  }
  size_t pos = 0;
  while (out.size() < (c->getNumOfMsg() & 0xFF) && bytes.size() - pos > 16) {
    if (readUInt16BE(bytes.data() + pos) != kRecordSyncWord) return false;
    const size_t size = size_t(readUInt16BE(bytes.data() + pos + 2)) + 2;
    if (size > bytes.size() - pos - 2) return false;
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                     bytes.begin() + static_cast<std::ptrdiff_t>(pos + 2 + size));
    pos += 2 + size;
  }
  return true;
}

void checkBuilt(const uint8_t* data, size_t size, uint32_t delta, uint8_t form) {
  Built b;
  b.compressed = (form & 2) != 0;
  b.withSync = (form & 4) != 0;
  b.fill = (form & 8) != 0;
  size_t pos = 0;
  const size_t channelCount = std::min<size_t>(form >> 4, size);
  b.channels.assign(data, data + channelCount);
  pos = channelCount;
  size_t blockSize = 0;
  while (size - pos >= 2 && b.records.size() < ContainerMessage::kMaxMessages) {
    const uint16_t id = kKinds[data[pos] % (sizeof kKinds / sizeof kKinds[0])];
    const size_t n = std::min<size_t>(data[pos + 1] + 10u, size - pos - 2);
    pos += 2;
    // A compressed block may grow; the record's length word must still hold it.
    if (blockSize + n + 6 > 48000) break;
    Bytes r;
    put16(r, static_cast<uint16_t>(n + 2));
    put16(r, id);
    r.insert(r.end(), data + pos, data + pos + n);
    pos += n;
    blockSize += r.size() + 2;
    b.records.push_back(std::move(r));
  }

  bool hadFill = false;
  const Bytes input = build(b, &hadFill);

  // Forwards: exactly the model's changes.
  Built forward = b;
  forward.fill = hadFill;
  for (uint8_t& c : forward.channels) c = shiftedChannel(c, delta);
  for (Bytes& r : forward.records) r = shiftedRecord(r, delta);
  bool forwardFill = false;
  const Bytes expected = build(forward, &forwardFill);
  Bytes raw = input;
  const Bytes channels = renumber(raw, delta);
  if (raw == input && raw != expected) {
    // Refused: only right when the renumbered stream would unpack to other records. What a
    // compressed stream decodes to behind its block decides whether a short last record is
    // split off, and that differs from stream to stream.
    const size_t base = b.withSync ? 2 : 0;
    std::vector<Bytes> before;
    std::vector<Bytes> after;
    const bool beforeWhole = unpackedRecords(Bytes(input.begin() + base, input.end()), before);
    const bool afterWhole = unpackedRecords(Bytes(expected.begin() + base, expected.end()), after);
    require(b.compressed && (beforeWhole != afterWhole || before.size() != after.size()));
    return;
  }
  require(raw == expected);
  require(channels == forward.channels);

  // And back.
  const uint32_t inverse = 256 - delta % 256;
  Built backward = b;
  backward.fill = forwardFill;
  for (size_t i = 0; i < backward.channels.size(); ++i)
    backward.channels[i] = shiftedChannel(forward.channels[i], inverse);
  const Bytes back = build(backward);
  renumber(raw, inverse);
  require(raw == back);
  if (forwardFill == hadFill && backward.channels == b.channels) require(raw == input);
}

// The bytes behind the end that the record's length word gives.
Bytes behindRecord(const Bytes& raw, size_t base) {
  const size_t end = std::min(raw.size(), base + size_t(readUInt16BE(raw.data() + base)) + 2);
  return Bytes(raw.begin() + static_cast<std::ptrdiff_t>(end), raw.end());
}

void checkRaw(const uint8_t* data, size_t size, uint32_t delta, bool withSync) {
  Bytes input;
  if (withSync) put16(input, kRecordSyncWord);
  input.insert(input.end(), data, data + size);
  const size_t base = withSync ? 2 : 0;
  const bool isContainer = size >= 4 && readUInt16BE(data + 2) == MSGID_CONTAINER;

  Bytes first = input;
  const Bytes channels = renumber(first, delta);
  // Where the record starts is known here only behind the sync word added, or when its first
  // bytes are no sync word.
  if (size >= 2 && (withSync || readUInt16BE(data) != kRecordSyncWord))
    require(behindRecord(first, base) == behindRecord(input, base));
  if (!isContainer) return;
  if (first == input) return;  // not renumbered (or a delta that changes no byte)

  // Everything before the channel list stays; the records unpack to the input's, renumbered.
  require(first.size() >= base + kChannelListOffset + channels.size());
  require(std::equal(input.begin() + static_cast<std::ptrdiff_t>(base + 2),
                     input.begin() + static_cast<std::ptrdiff_t>(base + kChannelListOffset),
                     first.begin() + static_cast<std::ptrdiff_t>(base + 2)));
  require(std::equal(channels.begin(), channels.end(),
                     first.begin() + static_cast<std::ptrdiff_t>(base + kChannelListOffset)));
  const size_t extent = size_t(readUInt16BE(first.data() + base)) + 2;
  require(extent <= first.size() - base);
  const Bytes inRecord(input.begin() + static_cast<std::ptrdiff_t>(base), input.end());
  const Bytes outRecord(first.begin() + static_cast<std::ptrdiff_t>(base),
                        first.begin() + static_cast<std::ptrdiff_t>(base + extent));
  std::vector<Bytes> before;
  std::vector<Bytes> after;
  require(unpackedRecords(inRecord, before));
  require(unpackedRecords(outRecord, after));
  require(before.size() == after.size());
  for (size_t i = 0; i < before.size(); ++i) require(shiftedRecord(before[i], delta) == after[i]);

  // Back and forth again gives the first result.
  Bytes again = first;
  renumber(again, 256 - delta % 256);
  renumber(again, delta);
  require(again == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (registerAllMessageFactories(), true);
  (void)registered;
  if (size < 2) return 0;
  const uint32_t delta = 1u + data[0];
  const uint8_t form = data[1];
  if (form & 1) {
    checkRaw(data + 2, size - 2, delta, (form & 4) != 0);
  } else {
    checkBuilt(data + 2, size - 2, delta, form);
  }
  return 0;
}
