#include "messages/flexray/FlexRayFrame.h"

#include <iomanip>

#include "messages/core/StreamFormatGuard.h"

FlexRayFrame::FlexRayFrame() : trailerCrc_(3, 0) {}

FlexRayFrame::FlexRayFrame(uint8_t indicators, uint16_t frameId, uint8_t payloadLength, uint16_t headerCrc,
                           uint8_t cycle, const uint16_t* words, const uint8_t* trailerCrc) {
  assign(indicators, frameId, payloadLength, headerCrc, cycle, words, trailerCrc);
}

void FlexRayFrame::assign(uint8_t indicators, uint16_t frameId, uint8_t payloadLength, uint16_t headerCrc,
                          uint8_t cycle, const uint16_t* words, const uint8_t* trailerCrc) {
  indicators_ = indicators & 0x0F;
  frameId_ = frameId & 0x7FF;
  payloadLength_ = payloadLength & 0x7F;
  headerCrc_ = headerCrc & 0x7FF;
  cycle_ = cycle & 0x3F;
  // Cleared, not released: a frame filled again keeps the room it has.
  words_.clear();
  payloadBytes_.clear();
  if (words != nullptr && payloadLength_ != 0) {
    words_.assign(words, words + payloadLength_);
    payloadBytes_.reserve(2 * words_.size());
    for (uint16_t word : words_) {
      payloadBytes_.push_back(static_cast<uint8_t>(word >> 8));
      payloadBytes_.push_back(static_cast<uint8_t>(word));
    }
  }
  if (trailerCrc != nullptr) {
    trailerCrc_.assign(trailerCrc, trailerCrc + 3);
  } else {
    trailerCrc_.assign(3, 0);
  }
}

uint16_t FlexRayFrame::computeHeaderCrc() const {
  constexpr uint32_t kPolynomial = 0x385;
  // The 20 covered bits, most significant first: sync, startup, frame ID, payload length.
  const uint32_t bits = (uint32_t{(indicators_ >> 1) & 1u} << 19) | (uint32_t{indicators_ & 1u} << 18) |
                        (uint32_t{frameId_} << 7) | payloadLength_;
  uint32_t crc = 0x01A;
  for (int i = 19; i >= 0; --i) {
    const uint32_t in = (bits >> i) & 1u;
    const uint32_t top = (crc >> 10) & 1u;
    crc = (crc << 1) & 0x7FF;
    if (in != top) crc ^= kPolynomial;
  }
  return static_cast<uint16_t>(crc);
}

uint32_t FlexRayFrame::computeFrameCrc(uint8_t channel) const {
  constexpr uint32_t kPolynomial = 0x5D6DCB;
  uint32_t crc = (channel & 1u) == 0 ? 0xFEDCBA : 0xABCDEF;
  auto feed = [&crc](uint8_t byte) {
    crc ^= uint32_t{byte} << 16;
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x800000u) != 0 ? (crc << 1) ^ kPolynomial : crc << 1;
    }
    crc &= 0xFFFFFF;
  };
  feed(static_cast<uint8_t>((indicators_ << 3) | ((frameId_ >> 8) & 7)));
  feed(static_cast<uint8_t>(frameId_));
  feed(static_cast<uint8_t>((words_.size() << 1) | ((headerCrc_ >> 10) & 1)));
  feed(static_cast<uint8_t>(headerCrc_ >> 2));
  feed(static_cast<uint8_t>(((headerCrc_ & 3) << 6) | (cycle_ & 0x3F)));
  for (uint16_t word : words_) {
    feed(static_cast<uint8_t>(word >> 8));
    feed(static_cast<uint8_t>(word));
  }
  return crc;
}

bool FlexRayFrame::sameContent(const FlexRayFrame& other) const {
  return indicators_ == other.indicators_ && frameId_ == other.frameId_ && headerCrc_ == other.headerCrc_ &&
         cycle_ == other.cycle_ && words_ == other.words_ && trailerCrc_ == other.trailerCrc_;
}

std::ostream& operator<<(std::ostream& os, const FlexRayFrame& frame) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed | std::ios_base::right);
  os.fill('0');
  os << "indicators=" << unsigned{frame.getIndicators()} << ", frame=" << frame.getFrameId()
     << ", payload length=" << unsigned{frame.getPayloadLength()} << ", hCRC=0x" << std::hex << std::setw(4)
     << frame.getHeaderCrc() << std::dec << ", cycle=" << unsigned{frame.getCycle()};
  if (frame.getWords().empty()) {
    os << ",";
  } else {
    os << ", payload (hex): " << std::hex;
    for (uint16_t word : frame.getWords()) os << std::setw(4) << word << ",";
  }
  os << " tCRC=0x" << std::hex;
  for (uint8_t byte : frame.getTrailerCrc()) os << std::setw(2) << unsigned{byte};
  return os;
}
