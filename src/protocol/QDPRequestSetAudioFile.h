#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPRequestTemplates.h"

// Two times and two texts for an audio file of the logger (QDPID_SET_AUDIO_FILE).
//
// Payload:
//    0     4   time1, seconds since 1970 UTC
//    4     4   time2, seconds since 1970 UTC
//    8     2   L1
//   10     L1  text1
//   10+L1  2   L2 (optional)
//   12+L1  L2  text2
class QDPRequestSetAudioFile : public Simple2MessageRequest<QDPMessageBase::QDPID_SET_AUDIO_FILE, uint32_t, uint32_t> {
  using Base = Simple2MessageRequest<QDPMessageBase::QDPID_SET_AUDIO_FILE, uint32_t, uint32_t>;

 public:
  // Writes both texts, the second one also when empty. A text over 65535 bytes throws
  // std::length_error.
  QDPRequestSetAudioFile(uint32_t time1, uint32_t time2, const std::string& text1, const std::string& text2);
  QDPRequestSetAudioFile(const uint8_t* data, size_t length);
  QDPRequestSetAudioFile(const QDPRequestSetAudioFile& other);
  ~QDPRequestSetAudioFile() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  uint32_t getTime1() const { return getValue1(); }
  uint32_t getTime2() const { return getValue2(); }
  const std::string& getText1() const { return text1_; }
  const std::string& getText2() const { return text2_; }

 private:
  std::string text1_;
  std::string text2_;
};
