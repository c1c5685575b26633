#include "streaming/SourceChannelNames.h"

#include <cstring>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "common/ChannelMapping.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/most/MOST150TraceCutEthernetMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MostMessageType.h"
#include "conversion/text/MessageCast.h"
#include "messages/can/CANExtTraceMessage.h"
#include "streaming/StreamingFilterSet.h"

namespace {

// The bus names of the logger's bus types as the names carry them.
const char* busName(int32_t bus) {
  static const char* const kNames[] = {"Unknown bus", "CAN",    "Serial",  "MOST25",  "FlexRay",
                                       "LIN",         "Ethernet", "Camera", "MOST150", "MOST50",
                                       "Analog",      "CCP_XCP", "GPIO",    "GPS",     "ECL",
                                       "COMPLEXFILTER", "TTY",   "QRZ",     "LoggerIntern", "ETH SPY"};
  return bus >= 0 && bus < static_cast<int32_t>(std::size(kNames)) ? kNames[bus] : kNames[0];
}

uint8_t mapped(const ChannelMapping& mapping, int32_t bus, uint8_t channel) {
  if (mapping.getMappings().empty()) return channel;
  ChannelMapping::Entry entry{};
  return mapping.findMapping(static_cast<busid_t>(bus), channel, entry) ? entry.target : channel;
}

// A value without a name: "<unknown: 0x" and the value in decimal digits, as the enumeration
// texts of the message lines write it.
std::string unknownText(int64_t value) { return fmt::format(FMT_COMPILE("<unknown: 0x{}>"), value); }

std::string directionText(int32_t direction) {
  switch (direction) {
    case 0: return "PortDirUnknown";
    case 1: return "In ";
    case 2: return "Out";
    default: return unknownText(direction);
  }
}

std::string channelName(const char* prefix, uint8_t channel) {
  return fmt::format(FMT_COMPILE("{}{:03d}"), prefix, channel);
}

std::string mostName(const char* prefix, uint8_t kind, const MessageBase& message, bool most150) {
  uint16_t source = 0;
  uint16_t target = 0;
  switch (kind) {
    case MOSTMSG_CTRL:
      mostMessageAddresses(message, source, target);
      return fmt::format(FMT_COMPILE("{}ctrl{:04X}-{:04X}"), prefix, source, target);
    case MOSTMSG_DATA:
    case MOSTMSG_CUT_DATA:
      mostMessageAddresses(message, source, target);
      return fmt::format(FMT_COMPILE("{}data{:04X}-{:04X}"), prefix, source, target);
    case MOSTMSG_STATUS: return std::string(prefix) + "stat";
    default: break;
  }
  if (!most150) return prefix;
  switch (kind) {
    case MOSTMSG_ETHERNET:
    case MOSTMSG_CUT_ETHERNET: {
      uint64_t address = 0;
      if (const auto* eth = dynamic_cast<const MOST150TraceEthernetMessage*>(&message))
        address = eth->getTargetAddress();
      else if (const auto* cut = dynamic_cast<const MOST150TraceCutEthernetMessage*>(&message))
        address = cut->getTargetAddress();
      return "m150eth -" + std::to_string(address);
    }
    case MOSTMSG_SYNC: return "m150stream";
    case MOSTMSG_SYNC_ALLOC: return "m150streamalloc";
    default: return prefix;
  }
}

std::string xcpName(const XCP_Message& xcp) {
  const auto& id = xcp.getPacket().getIdentificationField();
  std::string name = "xcp" + std::to_string(xcp.getEcuIndex());
  // The packet kind from direction and identifier, as the message decides it, without its
  // warning lines (one per call would flood the log of a stream).
  const uint32_t direction = xcp.getDirection();
  if (direction == static_cast<uint32_t>(xcp::direction_t::TX)) {
    if (id.pid < 0xC0) return name + "inv";
    const uint8_t code = id.pid;
    const char* group = "inv";
    if (code >= 241) group = "std";
    else if (code >= 236) group = "cal";
    else if (code >= 228) group = "pag";
    else if ((code >= 211 && code <= 227) || code == 199) group = "daq";
    else if (code >= 200 && code <= 210) group = "pgm";
    return name + "cmd" + group;
  }
  if (direction != static_cast<uint32_t>(xcp::direction_t::RX)) return name + "inv";
  switch (id.pid) {
    case 0xFF: return name + "res";
    case 0xFE: return name + "err";
    case 0xFD: return name + "ev";
    case 0xFC: return name + "serv";
    default: break;
  }
  const uint32_t odt = id.getType() == static_cast<uint32_t>(xcp::identificationType_t::ABSOLUTE_ODT_NUMBER)
                           ? static_cast<uint32_t>(static_cast<uint8_t>(id.pid - id.secondByte))
                           : id.pid;
  return name + "daqodt" + std::to_string(id.getDaq()) + std::to_string(odt);
}

template <typename Ports>
std::string inputName(const char* prefix, int32_t bus, const Ports& ports, const ChannelMapping& mapping) {
  if (ports.empty()) return channelName(prefix, mapped(mapping, bus, 0)) + directionText(0);
  const auto& first = ports.front();
  uint16_t port = 0;
  if constexpr (requires { first.portNumber; })
    port = first.portNumber;
  else
    port = first.port;
  return channelName(prefix, mapped(mapping, bus, static_cast<uint8_t>(port))) +
         directionText(static_cast<int32_t>(first.direction));
}

// Writers of the names of the busiest kinds, at p with room enough; each returns the end.
char* putDecimal(char* p, uint32_t value, int width) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < width; ++i) *p++ = '0';
  while (count > 0) *p++ = digits[--count];
  return p;
}

// A channel number: always three digits.
char* putChannel(char* p, uint8_t channel) {
  p[0] = static_cast<char>('0' + channel / 100);
  p[1] = static_cast<char>('0' + channel / 10 % 10);
  p[2] = static_cast<char>('0' + channel % 10);
  return p + 3;
}

// At least two digits; most frame IDs and every cycle take the short way.
char* putTwoDigits(char* p, uint32_t value) {
  if (value >= 100) return putDecimal(p, value, 2);
  p[0] = static_cast<char>('0' + value / 10);
  p[1] = static_cast<char>('0' + value % 10);
  return p + 2;
}

char* putSigned(char* p, int32_t value) {
  if (value >= 0 && value < 10) {
    *p = static_cast<char>('0' + value);
    return p + 1;
  }
  if (value < 0) {
    *p++ = '-';
    return putDecimal(p, 0u - static_cast<uint32_t>(value), 0);
  }
  return putDecimal(p, static_cast<uint32_t>(value), 0);
}

char* putHex(char* p, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  int count = 8;
  while (count > digits && ((value >> ((count - 1) * 4)) & 0xF) == 0) --count;
  for (int i = count - 1; i >= 0; --i) *p++ = kHex[(value >> (i * 4)) & 0xF];
  return p;
}

// A prefix known when compiled: copied as a block.
template <size_t N>
char* putPrefix(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// Eight hex digits, as a CAN identifier always takes (it has at most 29 bits).
char* putHex8(char* p, uint32_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 7; i >= 0; --i) p[7 - i] = kHex[(value >> (i * 4)) & 0xF];
  return p + 8;
}


}  // namespace

namespace {

// The name of a record of the busiest kinds from its fields; messageId is a constant where the
// caller knows the kind, so that only one dispatch on it remains per record.
[[gnu::always_inline]] inline size_t writeName(char* out, uint16_t messageId, uint8_t channel, uint32_t first,
                                               int32_t second, const ChannelMapping& mapping) {
  // The longest of these: "flex255" with two 5-digit numbers, "can255" with a sign, 10 digits
  // and 8 hex digits; "eth255" with 5 digits and a signed number.
  char* p = out;
  switch (messageId) {
    case MSGID_CAN_EXT:
      p = putChannel(putPrefix(p, "can"), mapped(mapping, BUSID_CAN, channel));
      p = putHex8(putSigned(p, second), first);
      break;
    case MSGID_LIN:
      p = putChannel(putPrefix(p, "lin"), mapped(mapping, BUSID_LIN, channel));
      p = putHex(p, first & 0x3Fu, 4);
      break;
    case MSGID_FLEXRAY_EXT:
      p = putChannel(putPrefix(p, "flex"), mapped(mapping, BUSID_FLEXRAY, channel));
      p = putTwoDigits(putTwoDigits(p, first), static_cast<uint32_t>(second));
      break;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      p = putChannel(putPrefix(p, "eth"), mapped(mapping, BUSID_ETHERNET, channel));
      p = putSigned(putDecimal(p, messageId, 0), second);
      break;
    default: return 0;
  }
  *p = '\0';
  return static_cast<size_t>(p - out);
}

}  // namespace

size_t writeSourceChannelName(char* out, const SourceNameFields& fields, const ChannelMapping& mapping) {
  return writeName(out, fields.messageId, fields.channel, fields.first, fields.second, mapping);
}

bool setSourceChannelName(std::string& out, const SourceNameFields& fields, const ChannelMapping& mapping) {
  char text[kSourceNameRoom];
  const size_t length = writeSourceChannelName(text, fields, mapping);
  if (length == 0) return false;
  out.assign(text, length);
  return true;
}

size_t writeSourceChannelName(char* out, const MessageBase& message, const ChannelMapping& mapping) {
  // The fields straight from the message into the name, in one dispatch on its kind. DLT
  // records are named otherwise: their name ends in their ECU identifier.
  switch (message.getMessageId()) {
    case MSGID_CAN_EXT:
      if (const auto* can = messageAs<CANTraceMessageBase, CANExtTraceMessage>(message))
        return writeName(out, MSGID_CAN_EXT, can->getChannel(), can->getId(), can->getCanMessageType(), mapping);
      return 0;
    case MSGID_LIN:
      if (const auto* lin = messageAs<LINTraceMessage>(message))
        return writeName(out, MSGID_LIN, lin->getChannel(), lin->getLinId(), 0, mapping);
      return 0;
    case MSGID_FLEXRAY_EXT:
      if (const auto* flexRay = messageAs<FlexRayExtTraceMessage>(message))
        return writeName(out, MSGID_FLEXRAY_EXT, flexRay->getChannel(), flexRay->getFrameId(),
                         static_cast<int32_t>(flexRay->getCycle()), mapping);
      return 0;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      if (const auto* eth = messageAs<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(message)) {
        if (eth->getProtocol() == ETHPROTO_DLT) return 0;
        const int32_t protocol = static_cast<int32_t>(eth->getProtocol());
        return message.getMessageId() == MSGID_ETHERNET_RX
                   ? writeName(out, MSGID_ETHERNET_RX, eth->getChannel(), 0, protocol, mapping)
                   : writeName(out, MSGID_ETHERNET_TX, eth->getChannel(), 0, protocol, mapping);
      }
      return 0;
    default: return 0;
  }
}

void setSourceChannelName(std::string& out, const MessageBase& message, const ChannelMapping& mapping) {
  char text[kSourceNameRoom];
  const size_t length = writeSourceChannelName(text, message, mapping);
  if (length != 0) {
    out.assign(text, length);
    return;
  }
  out = getSourceChannelName(message, mapping);
}

std::string getSourceChannelName(const MessageBase& message, const ChannelMapping& mapping) {
  switch (message.getMessageId()) {
    case MSGID_CAN_EXT:
      if (const auto* can = dynamic_cast<const CANTraceMessageBase*>(&message))
        return fmt::format(FMT_COMPILE("can{:03d}{}{:08X}"), mapped(mapping, BUSID_CAN, can->getChannel()),
                           can->getCanMessageType(), can->getId());
      return {};
    case MSGID_SERIAL:
      if (const auto* serial = dynamic_cast<const SerialDataTraceMessage*>(&message)) {
        static const char* const kProtocols[] = {"None", "Mask Client", "Generic Logger", "DLT VRN"};
        const int32_t protocol = serial->getProtocol();
        return channelName("serial", mapped(mapping, BUSID_SERIAL, serial->getChannel())) +
               (protocol >= 0 && protocol < 4 ? kProtocols[protocol] : "<INVALID>");
      }
      return {};
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      if (const auto* eth = dynamic_cast<const EthernetTraceMessage*>(&message))
        // Only DLT records carry an ECU identifier; the others' is a placeholder of the message.
        return channelName("eth", mapped(mapping, BUSID_ETHERNET, eth->getChannel())) +
               std::to_string(message.getMessageId()) + std::to_string(static_cast<int32_t>(eth->getProtocol())) +
               (eth->getProtocol() == ETHPROTO_DLT ? eth->getEcuId() : std::string());
      return {};
    case MSGID_LIN:
      if (const auto* lin = dynamic_cast<const LINTraceMessage*>(&message))
        return fmt::format(FMT_COMPILE("lin{:03d}{:04X}"), mapped(mapping, BUSID_LIN, lin->getChannel()),
                           lin->getLinId() & 0x3Fu);
      return {};
    case MSGID_MII:
      if (const auto* mii = dynamic_cast<const MIITraceMessage*>(&message))
        return channelName("mii", mapped(mapping, BUSID_MII, mii->getChannel()));
      return {};
    case MSGID_MOST150:
      if (const auto* most = dynamic_cast<const MOST150TraceMessageBase*>(&message))
        return mostName("m150", most->getMostMessageType(), message, true);
      return {};
    case MSGID_MOST25:
      if (const auto* most = dynamic_cast<const MOST25TraceMessageBase*>(&message))
        return mostName("m25", most->getMostMessageType(), message, false);
      return {};
    case MSGID_ANALOG:
      if (const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message))
        return inputName("analog", BUSID_ANALOG, analog->getPorts(), mapping);
      return {};
    case MSGID_GPIO:
      if (const auto* gpio = dynamic_cast<const GpioTraceMessage*>(&message))
        return inputName("gpio", BUSID_GPIO, gpio->getPorts(), mapping);
      return {};
    case MSGID_FLEXRAY_EXT:
      if (const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&message))
        return fmt::format(FMT_COMPILE("flex{:03d}{:02d}{:02d}"), mapped(mapping, BUSID_FLEXRAY, flexRay->getChannel()),
                           flexRay->getFrameId(), flexRay->getCycle());
      return {};
    case MSGID_GPS: return "gps";
    case MSGID_CCP_CRO:
      if (const auto* ccp = dynamic_cast<const CCP_CRO_Message*>(&message))
        return "ccpcro" + std::to_string(ccp->getEcuChannel());
      return {};
    case MSGID_XCP:
      if (const auto* xcp = dynamic_cast<const XCP_Message*>(&message)) return xcpName(*xcp);
      return {};
    case MSGID_ECU_LOG:
      if (const auto* log = dynamic_cast<const EcuLogMessage*>(&message)) {
        static const char* const kKinds[] = {"INFO", "ERROR", "WARNING", "TX", "RX"};
        const int32_t kind = log->getLogType();
        return "eculog" + std::to_string(log->getChannel()) + (kind >= 0 && kind < 5 ? kKinds[kind] : unknownText(kind));
      }
      return {};
    case MSGID_PHY_STATUS:
      if (const auto* phy = dynamic_cast<const PhyStatusMessage*>(&message))
        return channelName("phyStat", mapped(mapping, phy->getBusType(), phy->getChannel()));
      return {};
    case MSGID_SYSTEMMESSAGE: return "sys";
    case MSGID_CONFIGURATIONDATA: return "sysc";
    case MSGID_DATALOGGINGSTOPPED: return "stopL";
    case MSGID_DATALOGGINGSTARTED: return "startL";
    case MSGID_STARTUP: return "st";
    case MSGID_TRIGGERCLEAR: return "tc";
    case MSGID_TESTTOOLS: return "ttsdk";
    case MSGID_METAINFO: return "meta";
    case MSGID_ENDOFFILE: return "eof";
    case MSGID_BUSLOAD:
      if (const auto* load = dynamic_cast<const BusLoadMessage*>(&message))
        return "_busload" + std::to_string(load->getSource());
      return {};
    case MSGID_BUSLOADEXT:
      if (const auto* load = dynamic_cast<const BusLoadExtMessage*>(&message))
        return std::string("_busload") + busName(load->getBus()) +
               fmt::format(FMT_COMPILE("{:03d}"), mapped(mapping, load->getBus(), load->getChannel()));
      return {};
    case MSGID_INVALID: return "inv";
    default: return {};
  }
}
