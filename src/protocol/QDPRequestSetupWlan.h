#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPRequestTemplates.h"

// Switches the logger's WLAN and sets its mode, network name, address, mask and password
// (QDPID_SETUP_WLAN). The password never appears in a text form.
//
// Payload (texts behind two-byte big-endian lengths):
//    0  1  enable: 1 on, anything else off
//    1  1  opMode: 0 unknown, 1 managed, 2 master
//    2  .  ssid, then ip, mask and pw
// The two values and the ssid are required; a later text that is not there whole stays empty,
// and so do the ones after it.
class QDPRequestSetupWlan : public Simple2MessageRequest<QDPMessageBase::QDPID_SETUP_WLAN, uint8_t, uint8_t> {
  using Base = Simple2MessageRequest<QDPMessageBase::QDPID_SETUP_WLAN, uint8_t, uint8_t>;

 public:
  // A text over 65535 bytes, or a payload over the record's limit, throws std::length_error.
  template <std::integral A, std::integral B>
  QDPRequestSetupWlan(A enable, B opMode, const std::string& ssid, const std::string& ip, const std::string& mask,
                      const std::string& pw)
      : Base(enable, opMode,
             PayloadCapacity{2 + qdp_request_detail::prefixedTextSize(2, ssid) +
                             qdp_request_detail::prefixedTextSize(2, ip) + qdp_request_detail::prefixedTextSize(2, mask) +
                             qdp_request_detail::prefixedTextSize(2, pw)}),
        ssid_(ssid),
        ip_(ip),
        mask_(mask),
        pw_(pw) {
    encodeTexts();
  }
  QDPRequestSetupWlan(const uint8_t* data, size_t length);
  QDPRequestSetupWlan(const QDPRequestSetupWlan& other);
  ~QDPRequestSetupWlan() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  uint8_t getEnable() const { return getValue1(); }
  uint8_t getOpMode() const { return getValue2(); }
  const std::string& getSsid() const { return ssid_; }
  const std::string& getIp() const { return ip_; }
  const std::string& getMask() const { return mask_; }
  const std::string& getPw() const { return pw_; }

 private:
  void encodeTexts();

  std::string ssid_;
  std::string ip_;
  std::string mask_;
  std::string pw_;
};
