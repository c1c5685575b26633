#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "device/base/LocalInterface.h"

// Turns one discovery reply datagram into logger entries.
//
// Datagram: two bytes that are not examined (where the ping has its sync word), then one
// identification record (message ID 0x8025) from its length word on. A reply of the cluster
// kind (WLAN_QLX) stands for the loggers of its cluster: it gives one entry per listed
// neighbour and none for itself. Texts are taken as the logger sends them.
class LoggerReplyDecoder {
 public:
  enum class Result {
    Accepted,          // zero or more entries appended
    TooShort,          // fewer bytes than the two leading ones and a record header
    NotIdentification, // a record of another message ID
    Undecodable,       // an identification record that does not decode (kind, lengths)
    OutsideSubnets,    // neither in a local subnet nor a known gateway reporting itself
  };

  struct Context {
    std::vector<LocalInterface> interfaces;
    // Loggers behind a gateway lie outside every local subnet; such a reply is accepted when
    // it comes from a known gateway and reports that gateway's own address.
    std::function<bool(const std::string& address)> isGatewayAddress;
  };

  static Result decode(const uint8_t* datagram, size_t size, const std::string& senderAddress,
                       const Context& context, std::vector<LoggerConnectionInfo>& entries);

  static const char* resultText(Result result);

  // The cluster network number of a mainboard number text: its leading decimal digits read as
  // an unsigned 32-bit number and stored with the same bits in the signed field. 0 (no
  // cluster) when there are no digits, the number does not fit 32 bits, or it would read as
  // the "unset" value -1.
  static int32_t networkIdFromMainboardNumber(const std::string& mainboardNumber);
  // A logger belongs to a cluster when its network number is set and not 0.
  static bool isQlxMember(const LoggerConnectionInfo& entry);
  // The member position read as the signed value it stands for (255 is -1, unset).
  static int32_t memberPosition(const LoggerConnectionInfo& entry);
};
