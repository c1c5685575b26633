#include "support/MixedRecording.h"

#include <cstdio>
#include <optional>
#include <random>

#include "device/base/ChannelTypeCodes.h"
#include "formats/text/WriterTestSupport.h"
#include "messages/core/MessageIds.h"
#include "support/TraceRecords.h"

namespace mixedrec {

namespace {

const SourceInfo kSources[kSourceCount] = {
    {CH_CAN, 0},     {CH_CAN, 1},         {CH_LIN, 0},    {CH_FLEXRAY, 0},    {CH_ETHERNET, 100},
    {CH_ETHERNET, 101}, {CH_SERIAL, 2},   {CH_MOST25_CTRL, 0}, {CH_GPS, 0},   {CH_SERIAL, 3},
    {CH_SERIAL, 4},  {CH_ETHERNET, 102},  {CH_ANALOG_IN, 0},  {CH_DIGITAL_IN, 0}};

bool isProtocol(int s) { return s == kTraceClient || s == kDlt || s == kEsoTrace; }

// The bus sources the generator draws from.
std::vector<Source> drawnSources(const Options& options) {
  std::vector<Source> sources;
  for (int s = 0; s < kGps; ++s)
    if (options.rawEthernet || s != kEthernet) sources.push_back(static_cast<Source>(s));
  if (options.protocols) sources.insert(sources.end(), {kTraceClient, kDlt, kEsoTrace});
  return sources;
}

void be16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v >> 8));
  b.push_back(static_cast<char>(v));
}

void be32(std::string& b, uint32_t v) {
  be16(b, static_cast<uint16_t>(v >> 16));
  be16(b, static_cast<uint16_t>(v));
}

std::string nmea(const std::string& body) {
  uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<uint8_t>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

std::string document(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " xmlns:qdng=\"urn:q\">" + body + "</" + root + ">";
}

// ---- LIN -----------------------------------------------------------------------------------

// The protected identifier of a frame identifier (LIN 2.x): P0 = ID0^ID1^ID2^ID4 in bit 6,
// P1 = !(ID1^ID3^ID4^ID5) in bit 7.
uint8_t linProtectedId(uint8_t id) {
  const auto bit = [id](int n) { return (id >> n) & 1; };
  const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
  const int p1 = 1 ^ bit(1) ^ bit(3) ^ bit(4) ^ bit(5);
  return static_cast<uint8_t>((id & 0x3F) | p0 << 6 | p1 << 7);
}

// The checksum byte: the inverted sum with carry of the data bytes, after the protected
// identifier for the enhanced checksum (LIN 2.x), without it for the classic one (LIN 1.x and
// the diagnostic frames 0x3C and 0x3D).
uint8_t linChecksum(const std::vector<uint8_t>& data, std::optional<uint8_t> protectedId) {
  unsigned sum = protectedId.value_or(0);
  for (const uint8_t b : data) {
    sum += b;
    if (sum > 0xFF) sum -= 0xFF;
  }
  return static_cast<uint8_t>(~sum);
}

// ---- FlexRay -------------------------------------------------------------------------------

// The 11-bit header CRC (polynomial 0x385, initial value 0x1A) over the sync and startup
// indicators, the frame id and the payload length, most significant bit first.
uint16_t flexRayHeaderCrc(uint8_t indicators, uint16_t frameId, uint8_t words) {
  const uint32_t input =
      ((indicators >> 1) & 1u) << 19 | (indicators & 1u) << 18 | (frameId & 0x7FFu) << 7 | (words & 0x7Fu);
  uint16_t crc = 0x1A;
  for (int bit = 19; bit >= 0; --bit) {
    const bool in = (input >> bit) & 1;
    const bool top = (crc >> 10) & 1;
    crc = static_cast<uint16_t>((crc << 1) & 0x7FF);
    if (in != top) crc ^= 0x385;
  }
  return crc;
}

// The 24-bit frame CRC (polynomial 0x5D6DCB; initial value 0xFEDCBA on channel A, 0xABCDEF on
// B) over the five header bytes as they go on the bus and the payload.
uint32_t flexRayFrameCrc(uint8_t indicators, uint16_t frameId, uint8_t words, uint16_t headerCrc, uint8_t cycle,
                         const std::vector<uint8_t>& payload, bool channelB) {
  std::vector<uint8_t> bytes = {
      static_cast<uint8_t>((indicators & 0x0F) << 3 | ((frameId >> 8) & 7)), static_cast<uint8_t>(frameId),
      static_cast<uint8_t>((words & 0x7F) << 1 | ((headerCrc >> 10) & 1)), static_cast<uint8_t>(headerCrc >> 2),
      static_cast<uint8_t>((headerCrc & 3) << 6 | (cycle & 0x3F))};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  uint32_t crc = channelB ? 0xABCDEF : 0xFEDCBA;
  for (const uint8_t b : bytes) {
    crc ^= static_cast<uint32_t>(b) << 16;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x800000) != 0 ? (crc << 1) ^ 0x5D6DCB : crc << 1;
  }
  return crc & 0xFFFFFF;
}

// ---- Ethernet ------------------------------------------------------------------------------

// The one's-complement sum of 16-bit words that IPv4, UDP and UDP over IPv6 check with.
uint32_t onesSum(const std::vector<uint8_t>& bytes, size_t from, size_t to, uint32_t sum = 0) {
  for (size_t i = from; i < to; i += 2) sum += static_cast<uint32_t>(bytes[i]) << 8 | (i + 1 < to ? bytes[i + 1] : 0);
  return sum;
}

uint16_t folded(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

void append16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void append32(std::vector<uint8_t>& b, uint32_t v) {
  append16(b, static_cast<uint16_t>(v >> 16));
  append16(b, static_cast<uint16_t>(v));
}

// The ports of service-oriented communication between the ECUs: service discovery and the
// services themselves.
constexpr uint16_t kServiceDiscoveryPort = 30490;
constexpr uint16_t kServicePort = 30501;

// A SOME/IP message: message id (service, method or event), length of what follows it,
// request id (client, session), protocol version 1, interface version, message type, return
// code 0.
std::vector<uint8_t> someIp(uint16_t service, uint16_t method, uint16_t client, uint16_t session, uint8_t type,
                            const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> message;
  append16(message, service);
  append16(message, method);
  append32(message, static_cast<uint32_t>(8 + payload.size()));
  append16(message, client);
  append16(message, session);
  message.insert(message.end(), {1, 1, type, 0});
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

// A service discovery message offering one service instance at an IPv4 endpoint: flags
// (reboot, unicast), the entries (one offer: type 1, option indexes, service, instance, major
// version, TTL, minor version) and the options (one IPv4 endpoint: address, UDP, port).
std::vector<uint8_t> offerService(uint16_t service, uint16_t instance, const uint8_t (&address)[4], uint16_t session) {
  std::vector<uint8_t> sd = {0xC0, 0, 0, 0};
  append32(sd, 16);
  sd.insert(sd.end(), {0x01, 0x00, 0x00, 0x10});
  append16(sd, service);
  append16(sd, instance);
  sd.insert(sd.end(), {0x01, 0x00, 0x00, 0x03});  // major version 1, TTL 3 s
  append32(sd, 0);
  append32(sd, 12);
  append16(sd, 9);
  sd.insert(sd.end(), {0x04, 0x00});
  sd.insert(sd.end(), address, address + 4);
  sd.insert(sd.end(), {0x00, 0x11});
  append16(sd, kServicePort);
  return someIp(0xFFFF, 0x8100, 0x0000, session, 0x02, sd);
}

// The Ethernet frame of a UDP datagram: MAC header (with an 802.1Q tag when vlan is not 0),
// IPv4 (version 4, header of 20 bytes, don't fragment, TTL 64) or IPv6 (hop limit 64) with
// their checksums, UDP with its length and checksum.
std::vector<uint8_t> udpFrame(const uint8_t (&destinationMac)[6], const uint8_t (&sourceMac)[6], uint16_t vlan,
                              const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
                              uint16_t port, uint16_t ipId, const std::vector<uint8_t>& payload) {
  const bool v6 = source.size() == 16;
  std::vector<uint8_t> frame(destinationMac, destinationMac + 6);
  frame.insert(frame.end(), sourceMac, sourceMac + 6);
  if (vlan != 0) {
    append16(frame, 0x8100);
    append16(frame, static_cast<uint16_t>(3 << 13 | vlan));  // priority 3
  }
  append16(frame, v6 ? 0x86DD : 0x0800);
  const size_t ip = frame.size();
  const uint16_t udpLength = static_cast<uint16_t>(8 + payload.size());
  if (v6) {
    frame.insert(frame.end(), {0x60, 0, 0, 0});
    append16(frame, udpLength);
    frame.insert(frame.end(), {17, 64});
  } else {
    frame.insert(frame.end(), {0x45, 0});
    append16(frame, static_cast<uint16_t>(20 + udpLength));
    append16(frame, ipId);
    frame.insert(frame.end(), {0x40, 0, 64, 17, 0, 0});
  }
  frame.insert(frame.end(), source.begin(), source.end());
  frame.insert(frame.end(), destination.begin(), destination.end());
  if (!v6) put16(frame, ip + 10, folded(onesSum(frame, ip, frame.size())));
  const size_t udp = frame.size();
  append16(frame, port);
  append16(frame, port);
  append16(frame, udpLength);
  append16(frame, 0);
  frame.insert(frame.end(), payload.begin(), payload.end());
  // The pseudo header: both addresses, protocol 17 and the UDP length.
  const size_t addresses = udp - 2 * source.size();
  uint32_t pseudo = onesSum(frame, addresses, udp) + 17 + udpLength;
  uint16_t checksum = folded(onesSum(frame, udp, frame.size(), pseudo));
  if (checksum == 0) checksum = 0xFFFF;  // 0 would say "no checksum"
  put16(frame, udp + 6, checksum);
  return frame;
}

// A frame of the vehicle network: SOME/IP events and requests between ECUs over IPv4 (some on a
// VLAN) or IPv6, and service discovery offers to its multicast group, of about `size` bytes.
std::vector<uint8_t> vehicleFrame(std::mt19937& rng, size_t size, uint32_t& session) {
  static const uint8_t kMacs[4][6] = {{0x02, 0, 0, 0, 0, 0x11}, {0x02, 0, 0, 0, 0, 0x12},
                                      {0x02, 0, 0, 0, 0, 0x13}, {0x02, 0, 0, 0, 0, 0x14}};
  static const uint8_t kDiscoveryMac[6] = {0x01, 0x00, 0x5E, 0x60, 0xE0, 0xF5};  // 224.224.224.245
  static const uint16_t kServices[] = {0x1001, 0x1002, 0x2001, 0x3001};
  // Session ids run on from where a logger that has been up a while finds them.
  const uint16_t sessionId = static_cast<uint16_t>(0x0400 + session++ % 0xF000);
  const unsigned from = rng() % 4;
  const unsigned to = (from + 1 + rng() % 3) % 4;
  const unsigned kind = rng() % 20;
  const uint16_t service = kServices[from];
  if (kind == 0) {
    const uint8_t address[4] = {10, 0, 1, static_cast<uint8_t>(11 + from)};
    return udpFrame(kDiscoveryMac, kMacs[from], 0, {10, 0, 1, static_cast<uint8_t>(11 + from)}, {224, 224, 224, 245},
                    kServiceDiscoveryPort, sessionId, offerService(service, 1, address, sessionId));
  }
  const bool v6 = kind <= 4;
  const uint16_t vlan = !v6 && kind <= 9 ? 20 : 0;
  const size_t headers = 14 + (vlan != 0 ? 4 : 0) + (v6 ? 40 : 20) + 8 + 16;
  std::vector<uint8_t> data(size > headers ? size - headers : 1 + rng() % 8);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  // Events (notifications, event ids from 0x8800) from the service's ECU, or a request of a
  // method of the service.
  const bool event = rng() % 4 != 0;
  const std::vector<uint8_t> message =
      event ? someIp(service, static_cast<uint16_t>(0x8801 + rng() % 8), 0x0000, sessionId, 0x02, data)
            : someIp(service, static_cast<uint16_t>(0x0001 + rng() % 8), static_cast<uint16_t>(0x0100 + to), sessionId,
                     0x00, data);
  // 10.0.1.x, or the link-local IPv6 address of the ECU's MAC.
  const auto address = [v6](unsigned ecu) {
    const auto last = static_cast<uint8_t>(0x11 + ecu);
    if (!v6) return std::vector<uint8_t>{10, 0, 1, static_cast<uint8_t>(11 + ecu)};
    return std::vector<uint8_t>{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE, 0, 0, last};
  };
  return udpFrame(kMacs[to], kMacs[from], vlan, address(from), address(to), kServicePort, sessionId, message);
}

}  // namespace

const SourceInfo& sourceInfo(Source source) { return kSources[source]; }

std::vector<Source> sourcesOf(const Options& options) {
  std::vector<Source> sources;
  for (int s = 0; s < kSourceCount; ++s)
    if ((options.inputs || (s != kAnalog && s != kDigital)) && (options.rawEthernet || s != kEthernet) &&
        (options.protocols || !isProtocol(s)))
      sources.push_back(static_cast<Source>(s));
  return sources;
}

std::string hexOf(const std::vector<uint8_t>& bytes, bool upper) {
  std::string text;
  char b[3];
  for (const uint8_t v : bytes) {
    std::snprintf(b, sizeof b, upper ? "%02X" : "%02x", v);
    text += b;
  }
  return text;
}

std::map<std::string, std::string> configurationFiles(const Options& options) {
  std::vector<std::string> files = {"General.xml", "HighSpeedCAN.xml", "LIN.xml", "FlexRay.xml",
                                    "Serial.xml",  "MOST25.xml",       "GPS.xml"};
  if (options.inputs) files.insert(files.end(), {"Analog.xml", "DigitalIn.xml"});
  std::string index;
  for (const std::string& name : files)
    index += "<ConfigurationFile><instance>" + name + "</instance></ConfigurationFile>";
  std::map<std::string, std::string> config = {
      {"DeviceConfiguration.xml", document("qdng:Configuration", index)},
      {"FirmwareConfiguration.xml",
       document("qdng:Configuration",
                "<XSDVersion>3.1</XSDVersion><ConfigurationFile><instance>Ethernet.xml</instance></ConfigurationFile>")},
      {"General.xml",
       document("qdng:GeneralConfiguration", "<General><name>Bench car</name><timeZone>UTC0</timeZone></General>")},
      {"HighSpeedCAN.xml", document("qdng:HighSpeedCAN",
                                    "<Channel><channelID>0</channelID><name>Powertrain</name></Channel>"
                                    "<Channel><channelID>1</channelID><name>Chassis</name></Channel>")},
      {"LIN.xml", document("qdng:LIN", "<Channel><channelID>0</channelID><name>Doors</name></Channel>")},
      {"FlexRay.xml", document("qdng:FlexRay", "<Channel><channelID>0</channelID><name>Backbone</name></Channel>")},
      {"Serial.xml",
       document("qdng:Serial",
                "<Channel><channelID>2</channelID><name>Console</name><protocol>Raw</protocol></Channel>" +
                    std::string(options.protocols
                                    ? "<Channel><channelID>3</channelID><name>Tracer</name><protocol>TraceClient</protocol>"
                                      "</Channel><Channel><channelID>4</channelID><name>Gateway</name><protocol>DLT"
                                      "</protocol></Channel>"
                                    : ""))},
      {"MOST25.xml", document("qdng:MOST25", "<Channel><channelID>0</channelID><name>Ring</name></Channel>")},
      {"GPS.xml", document("qdng:GPSConfiguration", "<channelID>0</channelID><name>Receiver</name>")},
      {"Ethernet.xml",
       document("qdng:FPGAE",
                "<EthernetSocket><ethernetChannel>100</ethernetChannel><name>Port</name></EthernetSocket>"
                "<EthernetSocket><ethernetChannel>101</ethernetChannel><name>Spy</name></EthernetSocket>" +
                    std::string(options.protocols ? "<EthernetSocket><ethernetChannel>102</ethernetChannel><name>EsoLink"
                                                    "</name></EthernetSocket>"
                                                  : ""))},
  };
  if (options.inputs) {
    config["Analog.xml"] = document("qdng:Analog", "<Channel><channelID>0</channelID><name>Supply</name></Channel>");
    config["DigitalIn.xml"] =
        document("qdng:DigitalIn", "<Channel><channelID>0</channelID><name>Ignition</name></Channel>");
  }
  return config;
}

std::vector<Item> recording(const Options& options) {
  std::mt19937 rng(options.seed);
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(options.count));
  uint64_t t = options.start + 1000;
  int markers = 0, fixes = 0;
  uint32_t entries = 0, dltCounter = 0, ethernetSessions = 0;
  const std::vector<Source> drawn = drawnSources(options);
  for (int i = 0; i < options.count; ++i) {
    t += 1 + rng() % 4000;
    Item& item = items.emplace_back();
    item.time = t;
    if (i % 150 == 149) {
      item.source = kMarker;
      item.id = static_cast<uint32_t>(++markers);
      item.json = tracerecords::markerRecord(t, markers);
      continue;
    }
    if (i % 50 == 0) {
      item.source = kGps;
    } else if (options.inputs && i % 50 == 20) {
      item.source = kAnalog;
    } else if (options.inputs && i % 50 == 40) {
      item.source = kDigital;
    } else {
      item.source = drawn[rng() % drawn.size()];
    }
    const uint8_t channel = kSources[item.source].index;
    std::string payload;
    switch (item.source) {
      case kCan:
      case kCanFd: {
        static const size_t kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
        const bool fd = item.source == kCanFd;
        item.extended = rng() % 3 == 0;
        item.id = static_cast<uint32_t>(rng() % (item.extended ? 0x20000000 : 0x800));
        item.data.resize(fd ? kFdSizes[rng() % 7] : rng() % 9);
        for (uint8_t& b : item.data) b = static_cast<uint8_t>(rng());
        item.json = R"({"kind": "can", "time": )" + std::to_string(t) + R"(, "channel": )" + std::to_string(channel) +
                    R"(, "can_id": )" + std::to_string(item.id) + R"(, "data": ")" + hexOf(item.data, false) +
                    R"(", "fd": )" + (fd ? "true" : "false") + R"(, "extended": )" +
                    (item.extended ? "true" : "false") + "}";
        break;
      }
      case kLin: {
        // A frame of a LIN 2.x cluster at 19200 Bd: signal frames 0 to 59 with the enhanced
        // checksum, and now and then a diagnostic request (0x3C) or response (0x3D) of eight
        // bytes with the classic one. One frame in a hundred has a wrong checksum and one in a
        // hundred a damaged protected identifier.
        const unsigned draw = rng() % 100;
        const bool diagnostic = draw >= 95;
        item.id = diagnostic ? (draw % 2 == 0 ? 0x3C : 0x3D) : static_cast<uint32_t>(rng() % 60);
        std::vector<uint8_t> data(diagnostic ? 8 : 1 + rng() % 8);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        uint8_t protectedId = linProtectedId(static_cast<uint8_t>(item.id));
        uint8_t checksum = linChecksum(data, diagnostic ? std::nullopt : std::optional<uint8_t>(protectedId));
        if (draw == 0) {
          checksum ^= 0x5A;
          item.fault = Fault::kLinChecksum;
        } else if (draw == 1) {
          protectedId ^= 0x80;
          item.fault = Fault::kLinParity;
        }
        item.data = data;
        item.data.push_back(checksum);
        // Bit time, frame time (header and response with a one-bit space), break, delimiter
        // and header (break, delimiter, sync and identifier fields: 34 bits), in µs.
        const uint16_t bit = 52, header = 34 * bit;
        payload = {static_cast<char>(channel), 0};
        for (uint16_t v : {bit, static_cast<uint16_t>(header + bit * (1 + 10 * item.data.size())),
                           static_cast<uint16_t>(13 * bit), bit, header})
          be16(payload, v);
        payload.push_back(static_cast<char>(protectedId));
        payload.push_back(static_cast<char>(item.data.size()));
        payload += std::string(item.data.begin(), item.data.end());
        item.json = tracerecords::rawRecord(t, MSGID_LIN, payload);
        break;
      }
      case kFlexRay: {
        // A frame on channel A of a 5 ms cycle: slots 1 to 60 in the static segment (1 and 2 the
        // sync and startup frames of the cold-start nodes), 61 to 100 in the dynamic one; two
        // payload words. One frame in a hundred has a wrong header CRC and one in a hundred a
        // wrong frame CRC.
        const unsigned draw = rng() % 100;
        const uint16_t slot = static_cast<uint16_t>(1 + rng() % 100);
        item.id = slot;
        const uint8_t indicators = static_cast<uint8_t>(4 /* not a null frame */ | (slot <= 2 ? 3 : 0));
        const uint8_t words = 2;
        const uint8_t cycle = static_cast<uint8_t>(t / 5000 % 64);
        item.data.resize(2 * words);
        for (uint8_t& b : item.data) b = static_cast<uint8_t>(rng());
        uint16_t headerCrc = flexRayHeaderCrc(indicators, slot, words);
        uint32_t frameCrc = flexRayFrameCrc(indicators, slot, words, headerCrc, cycle, item.data, false);
        if (draw == 0) {
          headerCrc ^= 0x001;
          frameCrc = flexRayFrameCrc(indicators, slot, words, headerCrc, cycle, item.data, false);
          item.fault = Fault::kFlexRayHeaderCrc;
        } else if (draw == 1) {
          frameCrc ^= 0x000100;
          item.fault = Fault::kFlexRayFrameCrc;
        }
        payload = {static_cast<char>(slot <= 60 ? 16 /* static */ : 17 /* dynamic */), 0 /* channel A */};
        be16(payload, static_cast<uint16_t>(5 + item.data.size() + 3));  // the frame's bytes
        payload.push_back(static_cast<char>(indicators));
        be16(payload, slot);
        payload.push_back(static_cast<char>(words));
        be16(payload, headerCrc);
        payload.push_back(static_cast<char>(cycle));
        payload += std::string(item.data.begin(), item.data.end());
        for (int shift = 16; shift >= 0; shift -= 8) payload.push_back(static_cast<char>(frameCrc >> shift));
        item.json = tracerecords::rawRecord(t, MSGID_FLEXRAY_EXT, payload);
        break;
      }
      case kEthernet:
      case kEthernetSpy: {
        // A frame of 60 to 259 bytes of the vehicle network; on the socket port as received
        // (raw), on the other as the wire carried it (spy mode).
        item.data = vehicleFrame(rng, 60 + rng() % 200, ethernetSessions);
        payload = {static_cast<char>(channel),
                   static_cast<char>(item.source == kEthernet ? 1 /* raw */ : 5 /* spy */)};
        item.json =
            tracerecords::rawRecord(t, MSGID_ETHERNET_RX, payload + std::string(item.data.begin(), item.data.end()));
        break;
      }
      case kSerial: {
        const std::string line = "I/boot: step " + std::to_string(rng() % 10000) + " ok\r\n";
        item.data.assign(line.begin(), line.end());
        payload = {static_cast<char>(channel), 0, 0};
        be16(payload, static_cast<uint16_t>(line.size()));
        item.json = tracerecords::rawRecord(t, MSGID_SERIAL, payload + line);
        break;
      }
      case kMost25: {
        // Control frame: kind 0, rtype, target (little-endian), length word, source, data, CRC,
        // acknowledge.
        payload = std::string(4, '\0');
        payload.push_back(static_cast<char>(rng() % 16));
        const uint16_t target = static_cast<uint16_t>(0x180 + rng() % 16);
        payload.push_back(static_cast<char>(target & 0xFF));
        payload.push_back(static_cast<char>(target >> 8));
        payload.push_back(0);
        be16(payload, 17 + 7);
        payload.push_back(0);
        be16(payload, static_cast<uint16_t>(0x100 + rng() % 16));
        for (int k = 0; k < 17; ++k) payload.push_back(static_cast<char>(rng()));
        be16(payload, static_cast<uint16_t>(rng()));
        payload.push_back(0);
        payload.push_back(0);
        item.json = tracerecords::rawRecord(t, MSGID_MOST25, payload);
        break;
      }
      case kTraceClient: {
        item.entry = static_cast<uint8_t>(rng() % 0x80);
        item.id = ++entries;
        item.first = "mod" + std::to_string(rng() % 100);
        item.second = "value " + std::to_string(rng() % 100000);
        const std::string frame = writertest::traceClientFrame(item.entry, item.id, item.first, item.second);
        item.data.assign(frame.begin(), frame.end());
        payload = {static_cast<char>(channel), 1 /* trace client */, 0};
        be16(payload, static_cast<uint16_t>(frame.size()));
        item.json = tracerecords::rawRecord(t, MSGID_SERIAL, payload + frame);
        break;
      }
      case kDlt: {
        // A DLT message behind the serial header, with the ECU id the logger records before it.
        item.ecu = "SECU";
        item.apid = "SAPP";
        item.text = "message " + std::to_string(dltCounter) + std::string(rng() % 60, 'x');
        const std::string bytes =
            std::string("DLS\x01", 4) + writertest::dltMessage(item.apid, item.text, static_cast<uint8_t>(dltCounter++));
        item.data.assign(bytes.begin(), bytes.end());
        payload = {static_cast<char>(channel), 3 /* DLT */, 0};
        be16(payload, static_cast<uint16_t>(bytes.size() + 4));
        item.json = tracerecords::rawRecord(t, MSGID_SERIAL, payload + item.ecu + bytes);
        break;
      }
      case kEsoTrace: {
        // Whatever bytes the source sent, cut where the logger happened to receive them.
        for (size_t n = 1 + rng() % 300; n > 0; --n) item.data.push_back(static_cast<uint8_t>(rng()));
        payload = {static_cast<char>(channel), 6 /* EsoTrace */};
        item.json =
            tracerecords::rawRecord(t, MSGID_ETHERNET_RX, payload + std::string(item.data.begin(), item.data.end()));
        break;
      }
      case kAnalog: {
        // One input port: port number, error flags and direction (in), value, exponent (mV),
        // unit (volt).
        const int32_t millivolts = 11000 + static_cast<int32_t>(rng() % 3000);
        item.data = {static_cast<uint8_t>(millivolts >> 8), static_cast<uint8_t>(millivolts)};
        be16(payload, channel);
        payload.push_back(1);
        be32(payload, static_cast<uint32_t>(millivolts));
        payload.push_back(static_cast<char>(-3));
        payload.push_back(2);
        item.json = tracerecords::rawRecord(t, MSGID_ANALOG, payload);
        break;
      }
      case kDigital: {
        // One input port: port number, direction (in), mask, levels.
        const uint16_t levels = static_cast<uint16_t>(rng() % 16);
        item.data = {static_cast<uint8_t>(levels)};
        be16(payload, channel);
        payload.push_back(1);
        be16(payload, 0x000F);
        be16(payload, levels);
        item.json = tracerecords::rawRecord(t, MSGID_GPIO, payload);
        break;
      }
      case kGps: {
        unsigned latMin = rng() % 600000, lonMin = rng() % 600000;
        if (options.track) {
          // Heading north-east at a steady pace.
          latMin = static_cast<unsigned>(100000 + fixes * 7) % 600000;
          lonMin = static_cast<unsigned>(200000 + fixes * 11) % 600000;
        }
        item.latitude = 48 + latMin / 10000.0 / 60.0;
        item.longitude = 11 + lonMin / 10000.0 / 60.0;
        char body[160];
        const unsigned s = static_cast<unsigned>(80000 + fixes++) % 86400;
        std::snprintf(body, sizeof body,
                      "GPRMC,%02u%02u%02u.00,A,48%02u.%04u,N,011%02u.%04u,E,31.7,84.2,141123,,,A", s / 3600,
                      s / 60 % 60, s % 60, latMin / 10000, latMin % 10000, lonMin / 10000, lonMin % 10000);
        std::string text = nmea(body);
        std::snprintf(body, sizeof body,
                      "GPGGA,%02u%02u%02u.00,48%02u.%04u,N,011%02u.%04u,E,1,09,0.9,512.3,M,47.1,M,,", s / 3600,
                      s / 60 % 60, s % 60, latMin / 10000, latMin % 10000, lonMin / 10000, lonMin % 10000);
        item.json = tracerecords::rawRecord(t, MSGID_GPS, text + nmea(body));
        break;
      }
      default:
        break;
    }
  }
  return items;
}

}  // namespace mixedrec
