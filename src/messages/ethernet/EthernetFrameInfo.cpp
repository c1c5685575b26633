#include "messages/ethernet/EthernetFrameInfo.h"

#include <cstring>

#include "messages/core/BigEndian.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kEtherTypeIPv4 = 0x0800;
constexpr size_t kIPv4FixedHeader = 20;
constexpr size_t kTcpDataOffsetByte = 12;
constexpr size_t kUdpHeader = 8;

void writeDotted(std::ostream& os, uint32_t address) {
  uint8_t bytes[4];
  std::memcpy(bytes, &address, 4);
  os << std::dec << unsigned{bytes[0]} << '.' << unsigned{bytes[1]} << '.' << unsigned{bytes[2]} << '.'
     << unsigned{bytes[3]};
}
}  // namespace

bool EthernetFrameInfo::parse(const uint8_t* frame, size_t size, EthernetFrameInfo& info) {
  // Every test below is "the bytes up to here lie within the frame"; positions only grow, so
  // none of the sums can wrap.
  if (frame == nullptr || size < 14) return false;
  info.dMAC.loadBytes(frame, MacAddress::size);
  info.sMAC.loadBytes(frame + 6, MacAddress::size);

  uint16_t etherType = readUInt16BE(frame + 12);
  size_t h = 14;
  if (etherType == kEtherTypeVlan) {
    if (size < 18) return false;
    info.vlan = true;
    info.vId = readUInt16BE(frame + 14) & 0x0FFF;
    etherType = readUInt16BE(frame + 16);
    h = 18;
  } else {
    info.vlan = false;
    info.vId = 0;
  }
  if (etherType != kEtherTypeIPv4) return false;

  if (size < h + kIPv4FixedHeader) return false;
  info.ipProto = frame[h + 9];
  std::memcpy(&info.sIP, frame + h + 12, 4);
  std::memcpy(&info.dIP, frame + h + 16, 4);
  const size_t t = h + 4 * size_t{static_cast<uint8_t>(frame[h] & 0x0F)};

  if (size < t + 4) return false;
  info.sP = readUInt16BE(frame + t);
  info.dP = readUInt16BE(frame + t + 2);

  size_t payload = 0;
  switch (info.ipProto) {
    case 6:
      if (size < t + kTcpDataOffsetByte + 1) return false;
      payload = t + 4 * size_t{static_cast<uint8_t>(frame[t + kTcpDataOffsetByte] >> 4)};
      break;
    case 17:
      payload = t + kUdpHeader;
      break;
    case 0:
      payload = t;
      break;
    default:
      return false;
  }
  if (payload > size) return false;
  info.offset = payload;
  info.p0 = size >= payload + 4 ? readUInt32BE(frame + payload) : 0;
  info.p1 = size >= payload + 8 ? readUInt32BE(frame + payload + 4) : 0;
  return true;
}

std::ostream& operator<<(std::ostream& os, const EthernetFrameInfo& info) {
  StreamFormatGuard guard(os);
  const std::ios_base::fmtflags base = os.flags() & std::ios_base::basefield;
  os << "sMAC=" << info.sMAC << ",dMAC=" << info.dMAC << ",sIP=";
  writeDotted(os, info.sIP);
  os << ",dIP=";
  writeDotted(os, info.dIP);
  os.setf(base, std::ios_base::basefield);
  os << ",sP=" << info.sP << ",dP=" << info.dP << ",ipProto=" << unsigned{info.ipProto} << ",vlan=" << std::boolalpha
     << info.vlan << ",vId=" << info.vId << ",offset=" << info.offset << ",p0=" << std::hex << info.p0
     << ",p1=" << info.p1;
  return os;
}
