/*
 * Encodes, decodes and prints the audio-file request. The base class handles the two times in the
 * first 8 bytes; the constructors here append or read the two texts behind them, each with a
 * two-byte length. Encoding writes both texts, while decoding also accepts a payload that ends
 * after the first.
 */
#include "protocol/QDPRequestSetAudioFile.h"

#include "protocol/PayloadValues.h"
#include "protocol/QDPDateTimeText.h"
#include "protocol/QDPPayloadCursor.h"

QDPRequestSetAudioFile::QDPRequestSetAudioFile(uint32_t time1, uint32_t time2, const std::string& text1,
                                               const std::string& text2)
    : Base(time1, time2,
           PayloadCapacity{8 + qdp_request_detail::prefixedTextSize(2, text1) +
                           qdp_request_detail::prefixedTextSize(2, text2)}),
      text1_(text1),
      text2_(text2) {
  appendString16(payload(), text1_);
  appendString16(payload(), text2_);
  // Each length prefix bounds its own text only, so the sum is checked once both are encoded.
  checkEncodedPayloadSize();
}

QDPRequestSetAudioFile::QDPRequestSetAudioFile(const uint8_t* data, size_t length) : Base(data, length) {
  QDPPayloadCursor in(getPayloadBytes(), 8);
  // The 10 bytes are both times and L1.
  if (getPayloadSize() < 10 || !in.readPrefixedText<2>(text1_)) {
    setInvalid();
    return;
  }
  // The second text is optional: one that is not there whole stays empty.
  in.readPrefixedText<2>(text2_);
}

QDPRequestSetAudioFile::QDPRequestSetAudioFile(const QDPRequestSetAudioFile& other) = default;
QDPRequestSetAudioFile::~QDPRequestSetAudioFile() = default;

std::unique_ptr<MessageBase> QDPRequestSetAudioFile::clone() const {
  return std::make_unique<QDPRequestSetAudioFile>(*this);
}

std::ostream& QDPRequestSetAudioFile::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[" << text1_ << ",";
    writeQdpDateTime(os, getTime1());
    os << ",";
    writeQdpDateTime(os, getTime2());
    // An empty text2 shows as a pair of quotes, so its place in the line stays visible.
    os << "," << (text2_.empty() ? "\"\"" : text2_) << "]";
  });
}
