#include "support/MixedRecording.h"

#include <cstdio>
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
  uint32_t entries = 0, dltCounter = 0;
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
      case kLin:
        item.id = static_cast<uint32_t>(rng() % 60);
        item.data.resize(1 + rng() % 8);
        for (uint8_t& b : item.data) b = static_cast<uint8_t>(rng());
        payload = {static_cast<char>(channel), 0};
        for (uint16_t v : {52, 1234, 700, 50, 2000}) be16(payload, v);
        payload.push_back(static_cast<char>(item.id));
        payload.push_back(static_cast<char>(item.data.size()));
        payload += std::string(item.data.begin(), item.data.end());
        item.json = tracerecords::rawRecord(t, MSGID_LIN, payload);
        break;
      case kFlexRay:
        item.id = static_cast<uint32_t>(1 + rng() % 100);
        payload = {16 /* static segment */, 0 /* channel A */};
        be16(payload, 0);
        payload.push_back(4 /* not a null frame */);
        be16(payload, static_cast<uint16_t>(item.id));
        payload.push_back(2 /* words */);
        be16(payload, static_cast<uint16_t>(rng() % 0x800));
        payload.push_back(static_cast<char>(rng() % 64));
        for (int w = 0; w < 4; ++w) payload.push_back(static_cast<char>(rng()));
        payload += "\x12\x34\x56";
        item.json = tracerecords::rawRecord(t, MSGID_FLEXRAY_EXT, payload);
        break;
      case kEthernet:
      case kEthernetSpy: {
        // A frame: destination, source, type IPv4, then 46 to 245 bytes; on the socket port as
        // received (raw), on the other as the wire carried it (spy mode).
        item.data = {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 8, 0};
        for (size_t n = 46 + rng() % 200; n > 0; --n) item.data.push_back(static_cast<uint8_t>(rng()));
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
