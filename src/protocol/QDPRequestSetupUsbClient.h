#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPRequestTemplates.h"

// Switches the logger's USB client interface and carries two texts for it
// (QDPID_SETUP_USBCLIENT).
//
// Payload (texts behind two-byte big-endian lengths):
//    0  1  enable: 1 on, anything else off
//    1  .  text1, then text2
// The value and text1 are required; a text2 that is not there whole stays empty.
class QDPRequestSetupUsbClient : public Simple1MessageRequest<QDPMessageBase::QDPID_SETUP_USBCLIENT, uint8_t> {
  using Base = Simple1MessageRequest<QDPMessageBase::QDPID_SETUP_USBCLIENT, uint8_t>;

 public:
  // A text over 65535 bytes, or a payload over the record's limit, throws std::length_error.
  template <std::integral A>
  QDPRequestSetupUsbClient(A enable, const std::string& text1, const std::string& text2)
      : Base(static_cast<uint8_t>(enable),
             PayloadCapacity{1 + qdp_request_detail::prefixedTextSize(2, text1) +
                             qdp_request_detail::prefixedTextSize(2, text2)}),
        text1_(text1),
        text2_(text2) {
    encodeTexts();
  }
  QDPRequestSetupUsbClient(const uint8_t* data, size_t length);
  QDPRequestSetupUsbClient(const QDPRequestSetupUsbClient& other);
  ~QDPRequestSetupUsbClient() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  uint8_t getEnable() const { return getValue1(); }
  const std::string& getText1() const { return text1_; }
  const std::string& getText2() const { return text2_; }

 private:
  void encodeTexts();

  std::string text1_;
  std::string text2_;
};
