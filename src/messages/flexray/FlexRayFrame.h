#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

// One FlexRay frame as the bus carries it: indicator bits, 11-bit frame ID, payload length in
// 16-bit words, 11-bit header CRC, 6-bit cycle count, payload words and the 24-bit frame CRC.
// The recorded CRCs are kept as they were seen; computeHeaderCrc and computeFrameCrc give the
// values a correct frame would carry.
//
// The stored payload length is what the header CRC covers and what a record writes back; the
// words held are what the payload is. Built with words, the two agree.
class FlexRayFrame {
 public:
  // Indicator bits.
  static constexpr uint8_t kPayloadPreamble = 0x08;
  static constexpr uint8_t kNullFrame = 0x04;
  static constexpr uint8_t kSyncFrame = 0x02;
  static constexpr uint8_t kStartupFrame = 0x01;

  // All fields zero, no words, CRC bytes zero.
  FlexRayFrame();
  // Every number is masked to its width on the bus. Words are taken only when the pointer is
  // set and the masked length is not 0; the 3 CRC bytes (most significant first) are zero when
  // the pointer is null.
  FlexRayFrame(uint8_t indicators, uint16_t frameId, uint8_t payloadLength, uint16_t headerCrc, uint8_t cycle,
               const uint16_t* words, const uint8_t* trailerCrc);
  // The frame as that constructor makes it, in the room this one has.
  void assign(uint8_t indicators, uint16_t frameId, uint8_t payloadLength, uint16_t headerCrc, uint8_t cycle,
              const uint16_t* words, const uint8_t* trailerCrc);

  uint8_t getIndicators() const { return indicators_; }
  uint16_t getFrameId() const { return frameId_; }
  // The number of words held, not the stored field (getStoredPayloadLength).
  uint8_t getPayloadLength() const { return static_cast<uint8_t>(words_.size()); }
  uint8_t getStoredPayloadLength() const { return payloadLength_; }
  uint16_t getHeaderCrc() const { return headerCrc_; }
  uint8_t getCycle() const { return cycle_; }
  const std::vector<uint16_t>& getWords() const { return words_; }
  size_t getPayloadByteCount() const { return payloadBytes_.size(); }
  // Each word's high byte, then its low byte.
  const std::vector<uint8_t>& getPayloadBytes() const { return payloadBytes_; }
  // Always 3 bytes, most significant first.
  const std::vector<uint8_t>& getTrailerCrc() const { return trailerCrc_; }
  // The frame part's size in a record: 10 + 2 bytes per word held.
  size_t getSize() const { return 10 + 2 * words_.size(); }

  // The 11-bit header CRC (polynomial 0x385, initial value 0x01A) over the sync and startup
  // indicators, the frame ID and the stored payload length.
  uint16_t computeHeaderCrc() const;
  // The 24-bit frame CRC (polynomial 0x5D6DCB) over the 5 header bytes and the payload as
  // they travel on the bus; it starts from 0xFEDCBA on channel A (bit 0 of the channel byte
  // clear) and 0xABCDEF on channel B. The header's length field here is the words held.
  uint32_t computeFrameCrc(uint8_t channel) const;

  // Same recorded fields, words and CRC bytes; the stored payload length is not compared.
  bool sameContent(const FlexRayFrame& other) const;

 private:
  std::vector<uint16_t> words_;
  uint8_t indicators_ = 0;
  uint16_t frameId_ = 0;
  uint8_t payloadLength_ = 0;
  uint16_t headerCrc_ = 0;
  uint8_t cycle_ = 0;
  std::vector<uint8_t> trailerCrc_;
  std::vector<uint8_t> payloadBytes_;
};

// "indicators=... , frame=..., payload length=..., hCRC=0x...., cycle=...", the payload words
// and " tCRC=0x" with the CRC bytes; hexadecimal digits lower case. The stream's format is as
// before afterwards.
std::ostream& operator<<(std::ostream& os, const FlexRayFrame& frame);
