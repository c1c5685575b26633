#pragma once

// Container records built byte by byte, and the record fixtures of every registered record type
// that container tests pack: the records of the record-factory fuzz corpus (the message tests'
// round-trip fixtures and hand-made streams) that decode to their own class, plus records whose
// writers are known not to give back every recorded byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "messages/core/BigEndian.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MostMessageType.h"
#include "messages/core/TraceRecord.h"
#include "messages/containers/XMatchProCompressor.h"

namespace msgtest {

// The fields of a container record; the payload is given as stored (compressed or not).
struct ContainerFields {
  uint16_t pId = 0xFFFF;
  uint8_t count = 0;
  uint8_t compression = 0;
  uint64_t lastMsgTime = 0;
  uint16_t blockSize = 0;
  Bytes channels;
  Bytes fill;  // bytes between the channel list and the payload
  Bytes payload;
  uint16_t flagWord = 0;
  uint64_t timeStamp = 1;
  bool withSync = false;
};

inline Bytes buildContainer(const ContainerFields& f) {
  Bytes p;
  append16(p, f.pId);
  append8(p, f.count);
  append8(p, f.compression);
  append64(p, f.lastMsgTime);
  append16(p, f.blockSize);
  append8(p, static_cast<uint8_t>(f.channels.size()));
  p.insert(p.end(), f.channels.begin(), f.channels.end());
  p.insert(p.end(), f.fill.begin(), f.fill.end());
  p.insert(p.end(), f.payload.begin(), f.payload.end());
  return buildRecord(MSGID_CONTAINER, f.timeStamp, p, f.flagWord, f.withSync);
}

// Records (length word first) behind sync words, one after the other.
inline Bytes packRecords(const std::vector<Bytes>& records) {
  Bytes block;
  for (const Bytes& r : records) {
    append16(block, kRecordSyncWord);
    block.insert(block.end(), r.begin(), r.end());
  }
  return block;
}

inline Bytes compressBlock(const Bytes& block) {
  Bytes out;
  XMatchProCompressor compressor(ContainerMessage::kDictionarySize, block.size());
  EXPECT_EQ(compressor.process(block.data(), block.data() + block.size(), out), XMatchPro::NO_ERROR);
  return out;
}

// A container holding the records, as the logger packs them: count, pId, block size and time
// stamps from the records, the payload compressed or not.
inline ContainerFields containerOf(const std::vector<Bytes>& records, bool compressed, Bytes channels = {}) {
  ContainerFields f;
  const Bytes block = packRecords(records);
  f.count = static_cast<uint8_t>(records.size());
  f.compression = compressed ? 1 : 0;
  f.blockSize = static_cast<uint16_t>(block.size());
  f.channels = std::move(channels);
  f.payload = compressed ? compressBlock(block) : block;
  if (!records.empty()) {
    f.pId = readUInt16BE(records.front().data() + 2);
    f.timeStamp = readRecordTimeStamp(records.front().data());
    f.lastMsgTime = readRecordTimeStamp(records.back().data());
  }
  return f;
}

// A MOST25 control record with the trailer words 1111 2222 that the logger appends, and a GPS
// record of a combined receiver: their classes write neither the trailer words nor the
// receiver's talker code back.
inline Bytes most25ControlWithTrailer(uint64_t timeStamp = 0x0102030405060708) {
  const Bytes payload{MOSTMSG_CTRL, 2, 0, 0, 5, 0x34, 0x12, 0, 0, 9, 0, 0, 7, 0x10, 0x20, 0x33, 0x44, 0, 0x55,
                      0x11, 0x11, 0x22, 0x22};
  return buildRecord(MSGID_MOST25, timeStamp, payload, 0x0102);
}

inline Bytes gpsCombinedReceiver(uint64_t timeStamp = 0x0102030405060709) {
  Bytes payload;
  appendText(payload, "$GNRMC,1,A");
  return buildRecord(MSGID_GPS, timeStamp, payload);
}

inline Bytes ethernetRecord(uint16_t id, uint8_t channel, uint64_t timeStamp = 0x010203040506070A) {
  // Channel, then a frame of bytes that no decoder reads as a channel.
  Bytes payload{channel, 0, 0, 0, 14, 0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 0xCA, 0xFE, 0xBA, 0xBE, 0, 2, 0x08, 0x00};
  return buildRecord(id, timeStamp, payload, 0x0001);
}

// Records of the IDs whose tests keep no fixture in the corpus, and the two above. Several are
// written back differently by their classes (flag bits dropped, reserved bytes added).
inline std::vector<Bytes> handMadeRecords() {
  auto text = [](Bytes& b, const std::string& s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    appendText(b, s);
  };
  Bytes identification{0, 3};
  append32(identification, 0x00012345);
  identification.insert(identification.end(), {2, 1, 0x03});
  for (const char* t : {"5.0.4", "192.168.1.10", "logger-7", "alice", "SN1", "10.0.0.1"}) text(identification, t);
  Bytes fileTime;
  append64(fileTime, 1000000);
  const uint64_t t = 0x0102030405060700;
  return {
      most25ControlWithTrailer(),
      gpsCombinedReceiver(),
      buildRecord(MSGID_CCP_DTO, t + 1, {0x10, 0x08, 0x00, 0, 0, 0x07, 0xE1, 0xFF, 0x00, 0x05, 1, 2, 3, 4, 5, 0, 0}, 0x0102),
      buildRecord(MSGID_CCP_DTO, t + 2, {0x21, 0x5F, 0x07, 0x00, 0x00}),  // an error frame with stray state bits
      buildRecord(MSGID_XCP, t + 3, {2, 2, 0, 0, 5, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0x00, 0, 0, 0, 0x07, 0xE0, 0, 0}, 0x1234),
      buildRecord(MSGID_SHUTDOWN, t + 4, {1, 0xFF}, 0x0003),  // flag bits its class does not keep
      buildRecord(MSGID_SHUTDOWN, t + 5, {2}),                // without the flags byte
      buildRecord(MSGID_FILETIME, t + 6, fileTime, 0x0010),
      buildRecord(MSGID_ENDOFFILE, t + 7, {0, 0, 0x1A, 0x2B}, 0x0001),
      buildRecord(MSGID_LOGGER_IDENTIFICATION, t + 8, identification),
      // A record that was kept undecoded: the ID it came with, then its payload.
      buildRecord(MSGID_INVALID, t + 9, {0x12, 0x34, 0xAA, 0xBB, 0xCC}),
  };
}

// The records of the saved record-factory corpus by message ID: each file is a stream of records,
// framed with the sync word when its first byte is odd. Only records that decode to their own
// class are kept (not InvalidMessage, not a container), at most perId of each ID.
inline std::map<uint16_t, std::vector<Bytes>> corpusRecordsById(size_t perId = 4) {
  registerFactoriesForTest();
  std::map<uint16_t, std::vector<Bytes>> byId;
  for (const auto& entry : std::filesystem::directory_iterator(KRNX_RECORD_CORPUS_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) continue;
    const bool withSync = (data[0] & 1) != 0;
    size_t pos = 1;
    while (pos < data.size()) {
      if (withSync) {
        if (data.size() - pos < 2 || readUInt16BE(data.data() + pos) != kRecordSyncWord) break;
        pos += 2;
      }
      if (data.size() - pos < kRecordHeaderBytes) break;
      const size_t extent = size_t(readUInt16BE(data.data() + pos)) + 2;
      if (extent < kRecordHeaderBytes || extent > data.size() - pos) break;
      const Bytes record(data.begin() + pos, data.begin() + pos + extent);
      pos += extent;
      const uint16_t id = readUInt16BE(record.data() + 2);
      std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
      if (!m || dynamic_cast<const InvalidMessage*>(m.get()) || id == MSGID_CONTAINER) continue;
      std::vector<Bytes>& kept = byId[id];
      if (kept.size() < perId && std::find(kept.begin(), kept.end(), record) == kept.end()) kept.push_back(record);
    }
  }
  for (const Bytes& r : handMadeRecords()) byId[readUInt16BE(r.data() + 2)].push_back(r);
  return byId;
}

// Every ID with a registered factory, the container's own aside.
inline std::vector<uint16_t> registeredRecordIds() {
  registerFactoriesForTest();
  std::vector<uint16_t> ids;
  for (uint32_t id = 0; id <= 0xFFFF; ++id)
    if (id != MSGID_CONTAINER && findMessageFactory(static_cast<uint16_t>(id)) != nullptr)
      ids.push_back(static_cast<uint16_t>(id));
  return ids;
}

}  // namespace msgtest
