#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPMessageResponse.h"

// How a logger takes its address; a value outside the table is kept as received.
enum dhcpMode_t : int32_t {
  DHCP_OFF = 0,
  DHCP_CLIENT = 1,
  DHCP_SERVER = 2,
  DHCP_QLX_IP_AUTOCONF = 3,
  DHCP_CONFIG_ERROR = 4,
};

// "DHCP off", "DHCP client", "DHCP server", "QLX IP autoconf", "DHCP configuration error";
// nothing for any other value.
std::ostream& printDhcpMode(std::ostream& os, int32_t mode);

// Answer to QDPID_GET_NETWORK_CONFIG: the logger's two IP settings.
//
// Payload of status OK (big-endian):
//   1      dhcpMode
//   2 + L  ip0, mask0, ip1, mask1: each behind a 16-bit length
//
// Only status OK is decoded. An empty payload is invalid; the mode is kept whatever follows.
// The four texts are taken only together: when any of them is cut off, all four stay empty and
// the response is invalid.
class QDPResponseGetNetworkConfig : public QDPMessageResponse {
 public:
  QDPResponseGetNetworkConfig(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the encoded members as payload; throws as encodePayload does.
  QDPResponseGetNetworkConfig(dhcpMode_t dhcpMode, std::string ip0, std::string mask0, std::string ip1,
                              std::string mask1);
  QDPResponseGetNetworkConfig(const QDPResponseGetNetworkConfig& other);
  ~QDPResponseGetNetworkConfig() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  dhcpMode_t getDhcpMode() const { return dhcpMode_; }
  const std::string& getIp0() const { return ip0_; }
  const std::string& getMask0() const { return mask0_; }
  const std::string& getIp1() const { return ip1_; }
  const std::string& getMask1() const { return mask1_; }

  // Appends the mode byte and the four texts to the stored payload, which is not cleared
  // first. A text over 65535 bytes or a payload too long for the record throws
  // std::length_error and appends nothing.
  void encodePayload();

 private:
  dhcpMode_t dhcpMode_ = DHCP_OFF;
  std::string ip0_;
  std::string mask0_;
  std::string ip1_;
  std::string mask1_;
};

// Common response line, then for status OK "[DHCP client][IP0=a/b] [IP1=c/d]".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetNetworkConfig& response);
