#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "messages/ccpxcp/XCP_Message.h"

class TransportBase;

namespace ccp_xcp {

class CANFDTransport;
class CANTransport;
class DeviceConfigBase;

// One XCP command of a sequence: the packet (PID and data) with the transport's bytes in front
// of it and behind it, which setTransportSpecificStuff fills for the device's transport.
struct CTO {
  CTO() { init(); }
  void init();
  bool operator==(const CTO& other) const = default;

  size_t getDataSize() const { return data.size(); }

  // Fills header and tail for the device's transport: XCP on CAN (MAX_CTO 8, fill bytes up to
  // 8 when the transport asks for it), XCP on CAN FD (MAX_CTO at most 64, fill bytes up to the
  // frame length the transport requires) or XCP on Ethernet (LEN and CTR). False, with an error
  // line, for any other transport or an unfit MAX_CTO; header and tail then stay as they were.
  bool setTransportSpecificStuff(const TransportBase* transport, const DeviceConfigBase* device);
  bool setXCPoverCANSettings(uint8_t maxCto, const CANTransport* can);
  bool setXCPoverCANFDSettings(uint8_t maxCto, const CANFDTransport* canfd);
  bool setXCPoverEthernetSettings();

  uint16_t number;  // position in the sequence, its key there
  XCP_Message::cmdCode_t pid;
  std::vector<uint8_t> data;    // packet bytes after the PID
  std::vector<uint8_t> header;  // transport bytes before the packet
  std::vector<uint8_t> tail;    // transport bytes after the packet (fill bytes)
};

// "[DEBUG] ccp_xcp::CTO", "number = ", "pid = 0x" in hexadecimal and the hex dumps of header,
// data and tail, each line ended.
std::ostream& operator<<(std::ostream& os, const CTO& cto);

}  // namespace ccp_xcp
