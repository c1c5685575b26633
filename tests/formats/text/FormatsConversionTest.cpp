#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

// Every registered text and raw format end to end: a mixed recording (CAN, CAN FD, LIN,
// FlexRay, Ethernet, serial lines, trace-client, DLT and EsoTrace streams, a terminal, MOST25,
// MOST150, GPS, markers and logger texts) is written by the independent trace file writer,
// downloaded from the simulated logger into an offline data set, merged by the sequencer and
// converted by the writer manager into one file per format, through the real writers behind
// their wrappers. Two conversions run side by side over the same messages: one with the
// client's defaults and one with the settings that reach single formats switched on (markers
// as MOST pseudo frames, six fraction digits, a tester's name). Each final file is read by its
// independent reader (tests/support, dlt-convert) and compared with what the recording holds
// for the channels the format was given.
namespace FormatsConversionTest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using writertest::dltMessage;
using writertest::readWithDltConvert;
using writertest::traceClientFrame;
using writertest::readWithPython;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20240715;
// Zone of the conversion: the readers read UTC.
constexpr const char* kZone = "UTC0";

// ---- the recording

enum Source {
  kCan1,
  kCan2,  // CAN FD among classic frames
  kLin1,
  kFlexRay1,
  kEth1,     // raw frames, received and sent
  kEth2,     // DLT messages
  kSerial1,  // plain text lines, some opening with 0xAA or 0xBB
  kSerial2,  // trace-client frames
  kSerial3,  // DLT messages behind the serial header
  kTty1,     // modem dialogue
  kMost25,   // control frames after one status record
  kMost150,  // control frames
  kGps,
  kEsoEth,     // an EsoTrace source on Ethernet
  kEsoSerial,  // an EsoTrace source on a serial line
  kSourceCount,
  kMarker = 100,
  kSystem = 101,
};

struct SourceInfo {
  int32_t chType;
  uint8_t index;
  const char* name;  // the channel's name in the logger, which a single-channel file takes
};

const SourceInfo kSourceInfo[kSourceCount] = {
    {CH_CAN, 0, "Powertrain"},   {CH_CAN, 1, "Chassis"},           {CH_LIN, 0, "Doors"},
    {CH_FLEXRAY, 0, "Backbone"}, {CH_ETHERNET, 0, "Infotainment"}, {CH_ETHERNET, 1, "Diagnosis"},
    {CH_SERIAL, 0, "Console"},   {CH_SERIAL, 1, "Tracer"},         {CH_SERIAL, 2, "Gateway"},
    {CH_TTY, 0, "Modem"},        {CH_MOST25_CTRL, 0, "Ring25"},    {CH_MOST150_CTRL, 0, "Ring150"},
    {CH_GPS, 0, "Receiver"},     {CH_ETHERNET, 2, "EsoLink"},      {CH_SERIAL, 3, "Eso Debug"}};

// One record of the recording with what it means.
struct Item {
  uint64_t time = 0;
  int source = 0;
  std::string json;   // the record as the independent writer takes it
  std::string bytes;  // serial, terminal, Ethernet and EsoTrace bytes as recorded
  bool sent = false;  // Ethernet: a sent frame
  uint32_t id = 0;    // CAN and LIN identifier, FlexRay slot, marker number, trace-client entry number
  Bytes data;         // CAN, LIN and MOST control data
  bool fd = false;
  std::vector<uint16_t> words;  // FlexRay payload
  uint8_t cycle = 0;
  uint16_t headerCrc = 0;
  uint16_t mostSource = 0, mostTarget = 0, mostCrc = 0;
  uint8_t rtype = 0, ack = 0;
  bool status = false;             // MOST25 status record
  std::vector<std::string> lines;  // serial and terminal lines (with their CR LF)
  std::string ecu, apid, text;     // DLT message; GPS sentence; system text
  uint8_t entry = 0;               // trace-client entry byte
  std::string first, second;       // trace-client texts
};

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(kDigits[static_cast<uint8_t>(c) & 15]);
  }
  return out;
}
std::string hex(const Bytes& bytes) { return hex(std::string(bytes.begin(), bytes.end())); }

void be16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v >> 8));
  b.push_back(static_cast<char>(v));
}
void le16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v));
  b.push_back(static_cast<char>(v >> 8));
}
using offlineset::rawRecord;

std::string jsonText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

class Recording {
 public:
  explicit Recording(uint32_t seed) : rng_(seed) {
    t_ = T0 + 1000;
    // Every channel speaks before the first marker and after the last one.
    for (int s = 0; s < kSourceCount; ++s) add(s);
    for (int i = 0; i < 2400; ++i) {
      if (i == 600 || i == 1200 || i == 1800) {
        marker();
      } else if (i % 300 == 150) {
        system();
      } else {
        add(static_cast<int>(rng_() % kSourceCount));
      }
    }
    for (int s = 0; s < kSourceCount; ++s) add(s);
  }

  const std::vector<Item>& items() const { return items_; }

  // Items of the given sources (and the markers), in recording order.
  std::vector<const Item*> of(const std::vector<int>& sources) const {
    std::vector<const Item*> out;
    for (const Item& item : items_)
      if (std::find(sources.begin(), sources.end(), item.source) != sources.end()) out.push_back(&item);
    return out;
  }

 private:
  Item& next(int source) {
    t_ += 1 + rng_() % 4000;
    Item& item = items_.emplace_back();
    item.time = t_;
    item.source = source;
    return item;
  }
  std::string randomBytes(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(rng_()));
    return out;
  }
  Bytes randomData(size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(rng_()));
    return out;
  }
  // Bytes of a line that hold no CR or LF.
  std::string lineBytes(size_t n) {
    std::string out;
    while (out.size() < n) {
      const auto c = static_cast<char>(rng_());
      if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
  }

  void marker() {
    Item& item = next(kMarker);
    item.id = ++markers_;
    item.json = seqtest::markerRecord(item.time, static_cast<int>(item.id));
  }

  void system() {
    Item& item = next(kSystem);
    item.text = "logging step " + std::to_string(items_.size());
    item.json = R"({"kind": "system", "time": )" + std::to_string(item.time) + R"(, "subtype": 0, "text": ")" +
                item.text + R"("})";
  }

  void add(int source) {
    Item& item = next(source);
    const uint8_t channel = kSourceInfo[source].index;
    std::string payload;
    switch (source) {
      case kCan1:
      case kCan2: {
        static const size_t kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
        item.fd = source == kCan2 && rng_() % 2 == 0;
        item.id = static_cast<uint32_t>(rng_() % 0x800);
        item.data = randomData(item.fd ? kFdSizes[rng_() % 7] : rng_() % 9);
        item.json = seqtest::canRecord(item.time, channel, item.id, hex(item.data), item.fd);
        return;
      }
      case kLin1:
        item.id = static_cast<uint32_t>(rng_() % 60);
        item.data = randomData(1 + rng_() % 8);
        payload = {static_cast<char>(channel), 0};
        for (uint16_t v : {52, 1234, 700, 50, 2000}) be16(payload, v);
        payload.push_back(static_cast<char>(item.id));
        payload.push_back(static_cast<char>(item.data.size()));
        payload += std::string(item.data.begin(), item.data.end());
        item.json = rawRecord(item.time, MSGID_LIN, payload);
        return;
      case kFlexRay1:
        item.id = static_cast<uint32_t>(1 + rng_() % 100);
        item.cycle = static_cast<uint8_t>(rng_() % 64);
        item.headerCrc = static_cast<uint16_t>(rng_() % 0x800);
        for (size_t w = rng_() % 9; w > 0; --w) item.words.push_back(static_cast<uint16_t>(rng_()));
        payload = {16 /* static segment */, 0};
        be16(payload, 0);
        payload.push_back(2);
        be16(payload, static_cast<uint16_t>(item.id));
        payload.push_back(static_cast<char>(item.words.size()));
        be16(payload, item.headerCrc);
        payload.push_back(static_cast<char>(item.cycle));
        for (uint16_t word : item.words) be16(payload, word);
        payload += "\x12\x34\x56";
        item.json = rawRecord(item.time, MSGID_FLEXRAY_EXT, payload);
        return;
      case kEth1: {
        item.sent = rng_() % 4 == 0;
        item.bytes = std::string("\x02\x00\x00\x00\x00\x01", 6) + std::string("\x02\x00\x00\x00\x00\x02", 6) +
                     std::string("\x08\x00", 2) + randomBytes(46 + rng_() % 200);
        payload = {static_cast<char>(channel), 1 /* raw */};
        item.json = rawRecord(item.time, item.sent ? MSGID_ETHERNET_TX : MSGID_ETHERNET_RX, payload + item.bytes);
        return;
      }
      case kEth2:
      case kSerial3: {
        const bool serial = source == kSerial3;
        item.ecu = serial ? "SECU" : "EECU";
        item.apid = serial ? "SAPP" : "EAPP";
        item.text = item.apid + " message " + std::to_string(dltCounter_) + std::string(rng_() % 80, 'x');
        const std::string message = dltMessage(item.apid, item.text, static_cast<uint8_t>(dltCounter_++));
        item.bytes = (serial ? std::string("DLS\x01", 4) : std::string()) + message;
        if (serial) {
          payload = {static_cast<char>(channel), 3 /* DLT */, 0};
          be16(payload, static_cast<uint16_t>(item.bytes.size() + 4));
          item.json = rawRecord(item.time, MSGID_SERIAL, payload + item.ecu + item.bytes);
        } else {
          payload = {static_cast<char>(channel), 3 /* DLT */};
          item.json = rawRecord(item.time, MSGID_ETHERNET_RX, payload + item.ecu + item.bytes);
        }
        return;
      }
      case kSerial1:
      case kTty1: {
        static const char* const kModem[] = {"AT+CSQ", "+CSQ: 23,99", "OK", "AT+COPS?", "+COPS: 0,0,\"net\",7"};
        for (size_t n = 1 + rng_() % 3; n > 0; --n) {
          std::string line;
          if (source == kTty1) {
            line = kModem[rng_() % 5];
          } else if (rng_() % 4 == 0) {
            line = std::string(1, rng_() % 2 == 0 ? '\xAA' : '\xBB') + lineBytes(4 + rng_() % 20);
          } else {
            line = "I/boot: step " + std::to_string(rng_() % 10000) + " ok";
          }
          item.lines.push_back(line + "\r\n");
          item.bytes += line + "\r\n";
        }
        if (source == kTty1) {
          payload = {static_cast<char>(channel), 0};
          be16(payload, static_cast<uint16_t>(item.bytes.size()));
          item.json = rawRecord(item.time, MSGID_TTY, payload + item.bytes);
        } else {
          payload = {static_cast<char>(channel), 0, 0};
          be16(payload, static_cast<uint16_t>(item.bytes.size()));
          item.json = rawRecord(item.time, MSGID_SERIAL, payload + item.bytes);
        }
        return;
      }
      case kSerial2:
        item.entry = static_cast<uint8_t>(rng_() % 0x80);
        item.id = ++traceClientNumber_;
        item.first = "mod" + std::to_string(rng_() % 100);
        item.second = "value " + std::to_string(rng_() % 100000);
        item.bytes = traceClientFrame(item.entry, item.id, item.first, item.second);
        payload = {static_cast<char>(channel), 1 /* trace client */, 0};
        be16(payload, static_cast<uint16_t>(item.bytes.size()));
        item.json = rawRecord(item.time, MSGID_SERIAL, payload + item.bytes);
        return;
      case kMost25:
        if (!most25Status_) {
          // Light on and locked, MPR 3, SBC 5.
          most25Status_ = true;
          item.status = true;
          item.json = rawRecord(item.time, MSGID_MOST25,
                                std::string("\xF0\x00\x00\x00\x00\x0C\x03\x05\x03", 9) + std::string(7, '\0'));
          return;
        }
        item.mostSource = static_cast<uint16_t>(0x100 + rng_() % 16);
        item.mostTarget = static_cast<uint16_t>(0x180 + rng_() % 16);
        item.rtype = static_cast<uint8_t>(rng_() % 16);
        item.data = randomData(17);
        item.mostCrc = static_cast<uint16_t>(rng_());
        // Control frame: kind 0, then rtype, target (little-endian), length word data + 7,
        // source, data, CRC, acknowledge byte.
        payload = std::string(4, '\0');
        payload.push_back(static_cast<char>(item.rtype));
        le16(payload, item.mostTarget);
        payload.push_back(0);
        be16(payload, static_cast<uint16_t>(item.data.size() + 7));
        payload.push_back(0);
        be16(payload, item.mostSource);
        payload += std::string(item.data.begin(), item.data.end());
        be16(payload, item.mostCrc);
        payload.push_back(0);
        payload.push_back(static_cast<char>(item.ack));
        item.json = rawRecord(item.time, MSGID_MOST25, payload);
        return;
      case kMost150:
        item.mostSource = static_cast<uint16_t>(0x200 + rng_() % 16);
        item.mostTarget = static_cast<uint16_t>(0x280 + rng_() % 16);
        item.data = randomData(4 + rng_() % 12);
        item.mostCrc = static_cast<uint16_t>(rng_());
        // Control frame of a locked ring: frame length, reserved, priority, target
        // (little-endian), pre-acknowledge, length word data + 7, packet, source, data, CRC,
        // acknowledge byte.
        payload = {0, 3, 0, 0};
        be16(payload, static_cast<uint16_t>(item.data.size() + 12));
        be16(payload, 0);
        payload.push_back(1);
        le16(payload, item.mostTarget);
        payload.push_back(0);
        be16(payload, static_cast<uint16_t>(item.data.size() + 7));
        payload.push_back(0);
        be16(payload, item.mostSource);
        payload += std::string(item.data.begin(), item.data.end());
        be16(payload, item.mostCrc);
        payload.push_back(0);
        item.json = rawRecord(item.time, MSGID_MOST150, payload);
        return;
      case kEsoEth:
      case kEsoSerial:
        // Whatever bytes the source sent, cut where the logger happened to receive them.
        item.bytes = randomBytes(1 + rng_() % 300);
        if (source == kEsoEth) {
          item.sent = rng_() % 8 == 0;
          payload = {static_cast<char>(channel), 6 /* EsoTrace */};
          item.json = rawRecord(item.time, item.sent ? MSGID_ETHERNET_TX : MSGID_ETHERNET_RX, payload + item.bytes);
        } else {
          payload = {static_cast<char>(channel), 4 /* EsoTrace */, 0};
          be16(payload, static_cast<uint16_t>(item.bytes.size()));
          item.json = rawRecord(item.time, MSGID_SERIAL, payload + item.bytes);
        }
        return;
      case kGps:
        item.text = "$GPRMC,221320.00,A,4807.038,N,01131.000,E,0.0,0.0,141123,,,A*6C\r\n";
        item.json = rawRecord(item.time, MSGID_GPS, item.text);
        return;
    }
  }

  std::mt19937_64 rng_;
  uint64_t t_ = 0;
  uint32_t markers_ = 0;
  uint32_t dltCounter_ = 0;
  uint32_t traceClientNumber_ = 0;
  bool most25Status_ = false;
  std::vector<Item> items_;
};

uint16_t messageIdOf(const Item& item) {
  switch (item.source) {
    case kCan1:
    case kCan2:
      return MSGID_CAN_EXT;
    case kLin1:
      return MSGID_LIN;
    case kFlexRay1:
      return MSGID_FLEXRAY_EXT;
    case kEth1:
    case kEsoEth:
      return item.sent ? MSGID_ETHERNET_TX : MSGID_ETHERNET_RX;
    case kEth2:
      return MSGID_ETHERNET_RX;
    case kSerial1:
    case kSerial2:
    case kSerial3:
    case kEsoSerial:
      return MSGID_SERIAL;
    case kTty1:
      return MSGID_TTY;
    case kMost25:
      return MSGID_MOST25;
    case kMost150:
      return MSGID_MOST150;
    case kGps:
      return MSGID_GPS;
    case kMarker:
      return MSGID_MARKER;
    default:
      return MSGID_SYSTEMMESSAGE;
  }
}

// ---- what the readers should print

// The UTC calendar parts of a time stamp.
std::tm utc(uint64_t micros) {
  const auto seconds = static_cast<time_t>(micros / 1000000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return parts;
}

std::string fileNameTime(uint64_t micros) {
  const std::tm parts = utc(micros);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &parts);
  return text;
}

uint64_t floorTo(uint64_t micros, uint64_t unit) { return micros / unit * unit; }

std::string twoHex(uint8_t v) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", v);
  return text;
}

std::string spacedHex(const Bytes& data) {
  std::string out;
  for (const uint8_t b : data) out += " " + twoHex(b);
  return out;
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

std::string stripCrLf(const std::string& line) { return line.substr(0, line.size() - 2); }

// Maker's ASCII: a header, then per message its time, its tag and the start of its fields;
// fields are compared as far as the expected text goes. The time has the digits asked for,
// but the header, Ethernet and marker lines keep four.
std::vector<std::string> expectQdasc(const std::vector<const Item*>& items, int digits) {
  std::vector<std::string> out;
  out.push_back("header " + std::to_string(floorTo(items.front()->time, 100)) +
                " Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2");
  for (const Item* item : items) {
    std::string tag;
    std::string fields;
    const std::string number = std::to_string(kSourceInfo[item->source % kSourceCount].index + 1);
    switch (item->source) {
      case kCan1:
      case kCan2: {
        char head[32];
        std::snprintf(head, sizeof head, "Rx   %03x  %zu", static_cast<unsigned>(item->id), item->data.size());
        tag = "CAN #" + number;
        fields = head + spacedHex(item->data);
        break;
      }
      case kLin1: {
        char head[160];
        std::snprintf(head, sizeof head,
                      "[status=0, bitTime=   52, frameTime= 1234, breakTime=  700, delimiterTime=   50, "
                      "headerTime= 2000, linId=%3u, len=%zu]",
                      static_cast<unsigned>(item->id), item->data.size());
        tag = "LIN #" + number;
        fields = head + spacedHex(item->data);
        break;
      }
      case kFlexRay1: {
        char head[128];
        std::snprintf(head, sizeof head,
                      "status= Frame Data , bits=2, slot=%u, len=%zu, hCRC=0x%04x, cycle=%u, payload: ",
                      static_cast<unsigned>(item->id), item->words.size(), static_cast<unsigned>(item->headerCrc),
                      static_cast<unsigned>(item->cycle));
        tag = "FLEXRAY #1A";
        fields = head;
        for (size_t w = 0; w < item->words.size(); ++w) {
          char word[8];
          std::snprintf(word, sizeof word, "%s%04x", w == 0 ? "" : ", ", static_cast<unsigned>(item->words[w]));
          fields += word;
        }
        break;
      }
      case kEth1:
      case kEsoEth:
        tag = "ETHERNET #" + number;
        fields = std::string(item->sent ? "TX" : "RX") + (item->source == kEth1 ? " [RAW] -" : " [EsoTrace] -") +
                 spacedHex(Bytes(item->bytes.begin(), item->bytes.end()));
        break;
      case kEth2:
        tag = "ETHERNET #" + number;
        fields = "RX [DLT] - ecuID=" + item->ecu + "," + spacedHex(Bytes(item->bytes.begin(), item->bytes.end()));
        break;
      case kSerial1:
      case kSerial2:
      case kSerial3:
      case kEsoSerial:
        tag = "SERIAL #" + number;
        break;
      case kTty1:
        tag = "TTY #" + number;
        break;
      case kMost25:
        tag = item->status ? "MOST STATUS" : "MOST CTRL";
        break;
      case kMost150:
        tag = "M150 CTRL";
        break;
      case kGps:
        tag = "GPS";
        fields = "$GPRMC,221320.00";
        break;
      case kMarker:
        tag = "MARKER";
        fields = "#" + std::to_string(item->id);
        break;
    }
    const bool fourDigits =
        item->source == kEth1 || item->source == kEth2 || item->source == kEsoEth || item->source == kMarker;
    const int shown = fourDigits ? 4 : digits;
    const uint64_t unit = shown == 4 ? 100 : 1;
    out.push_back("line " + std::to_string(out.size()) + " " + std::to_string(floorTo(item->time, unit)) + " " +
                  std::to_string(shown) + " " + tag + "\t" + fields);
  }
  return out;
}

// The reader's lines cut to the length of the expected ones where fields are compared by their
// start.
void cutToExpected(std::vector<std::string>& read, const std::vector<std::string>& expected) {
  for (size_t i = 0; i < read.size() && i < expected.size(); ++i)
    if (expected[i].find('\t') != std::string::npos && read[i].size() > expected[i].size())
      read[i].resize(expected[i].size());
}

// CANCorder: the frames and markers with their time after the first record's whole second.
std::vector<std::string> expectCanCorder(const std::vector<const Item*>& items) {
  std::vector<std::string> out;
  out.push_back("count " + std::to_string(items.size()));
  const uint64_t base = floorTo(items.front()->time, 1000000);
  bool post = false;
  for (const Item* item : items) {
    const std::string at = std::to_string(floorTo(item->time - base, 100));
    if (item->source == kMarker) {
      out.push_back("marker " + at);
      post = true;
      continue;
    }
    char ident[16];
    std::snprintf(ident, sizeof ident, "%x", static_cast<unsigned>(item->id));
    out.push_back("frame " + at + " " + std::to_string(kSourceInfo[item->source].index + 1) + " Rx " +
                  (post ? "Post " : "Pre ") + ident + " " + (item->data.empty() ? "-" : hex(item->data)));
  }
  return out;
}

std::vector<std::string> keepLines(const std::vector<std::string>& lines, const std::vector<std::string>& heads) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    for (const std::string& head : heads)
      if (startsWith(line, head)) {
        out.push_back(line);
        break;
      }
  return out;
}

// Serial debug: one line per device line with the time of its record (four digits), markers.
std::vector<std::string> expectSerialDebug(const std::vector<const Item*>& items) {
  std::vector<std::string> out;
  for (const Item* item : items) {
    const std::string at = std::to_string(floorTo(item->time, 100));
    if (item->source == kMarker) {
      out.push_back("marker " + at + " " + std::to_string(item->id));
      continue;
    }
    const std::string kind = item->source == kTty1 ? "TTY" : "SERIAL";
    for (const std::string& line : item->lines)
      out.push_back("line " + at + " " + kind + " " + std::to_string(kSourceInfo[item->source].index + 1) + " " +
                    hex(stripCrLf(line)));
  }
  return out;
}

// Serial trace analyser: numbered lines in tenths of a second, marker separators.
std::vector<std::string> expectSta(const std::vector<const Item*>& items) {
  std::vector<std::string> out;
  for (const Item* item : items) {
    const std::string at = std::to_string(floorTo(item->time, 100000));
    if (item->source == kMarker) {
      out.push_back(std::to_string(out.size()) + " " + at + " marker " + std::to_string(item->id));
      continue;
    }
    for (const std::string& line : item->lines)
      out.push_back(std::to_string(out.size()) + " " + at + " " + hex(stripCrLf(line)));
  }
  return out;
}

// APN: the stream's lines, those opening with 0xAA or 0xBB behind their record's time.
std::vector<std::string> expectApn(const std::vector<const Item*>& items) {
  std::vector<std::string> out;
  for (const Item* item : items) {
    if (item->source == kMarker) continue;
    for (const std::string& line : item->lines) {
      const auto lead = static_cast<uint8_t>(line[0]);
      out.push_back(lead == 0xAA || lead == 0xBB
                        ? "stamped " + std::to_string(floorTo(item->time, 100)) + " " + hex(line)
                        : "plain " + hex(line));
    }
  }
  return out;
}

// Trace client: one entry per frame.
std::vector<std::string> expectTraceClient(const std::vector<const Item*>& items) {
  std::vector<std::string> out;
  for (const Item* item : items)
    if (item->source != kMarker)
      out.push_back("entry " + std::to_string(item->entry) + " " + std::to_string(item->id) + " " + hex(item->first) +
                    " " + hex(item->second));
  return out;
}

// Raw Ethernet: the frames one after the other.
std::vector<std::string> expectEthRaw(const std::vector<const Item*>& items) {
  std::vector<std::string> out;
  for (const Item* item : items) {
    if (item->source == kMarker) continue;
    const std::string& f = item->bytes;
    const auto mac = [&f](size_t at) {
      std::string text;
      for (size_t i = 0; i < 6; ++i) text += (i ? ":" : "") + twoHex(static_cast<uint8_t>(f[at + i]));
      return text;
    };
    out.push_back("frame " + std::to_string(out.size()) + " " + std::to_string(f.size()) + " " + mac(0) + " " + mac(6) +
                  " 0800 " + hex(f));
  }
  return out;
}

// The MOST pseudo-message settings of the conversion with options.
constexpr uint16_t kPseudoSource = 0x0110;
constexpr uint16_t kPseudoTarget = 0x0220;
constexpr uint32_t kPseudoBlock = 0x1F3;  // only its low byte fits the frame
constexpr uint32_t kPseudoFunction = 0x0A5;

// The control data of a marker's pseudo frame, of the given length: the function block, 0, the
// function in the upper twelve bits of a big-endian word, the operation 2 and the marker
// number, low byte first; zeros after.
Bytes pseudoData(uint32_t marker, size_t length) {
  const uint32_t function = kPseudoFunction << 4;
  Bytes data = {static_cast<uint8_t>(kPseudoBlock), 0, static_cast<uint8_t>(function >> 8),
                static_cast<uint8_t>(function),     2, static_cast<uint8_t>(marker),
                static_cast<uint8_t>(marker >> 8)};
  data.resize(length, 0);
  return data;
}

// OP2: the ring status of the first record, then every control frame with its milliseconds
// since the UTC midnight of the file's first record; with pseudo frames, each marker as a
// control frame of the configured addresses.
std::vector<std::string> expectOp2(const std::vector<const Item*>& items, bool pseudo) {
  std::vector<std::string> out;
  const uint64_t midnight = floorTo(items.front()->time, 86400ULL * 1000000);
  uint32_t number = 0;
  for (const Item* item : items) {
    const std::string ms = std::to_string((item->time - midnight) / 1000);
    if (item->status) {
      out.push_back("light " + std::to_string(++number) + " " + ms + " code=81");
      out.push_back("mpr " + std::to_string(++number) + " " + ms + " code=81 value=03");
      out.push_back("sbc " + std::to_string(++number) + " " + ms + " code=81 value=05");
    } else if (item->source == kMost25) {
      char fields[96];
      std::snprintf(fields, sizeof fields, " source=%04x target=%04x rtype=%02x data=", item->mostSource,
                    item->mostTarget, item->rtype);
      char tail[32];
      std::snprintf(tail, sizeof tail, " crc=%04x tx=%02x", item->mostCrc, item->ack);
      out.push_back("ctrl " + std::to_string(++number) + " " + ms + fields + hex(item->data) + tail);
    } else if (item->source == kMarker && pseudo) {
      char fields[64];
      std::snprintf(fields, sizeof fields, " source=%04x target=%04x rtype=00 data=", kPseudoSource, kPseudoTarget);
      out.push_back("ctrl " + std::to_string(++number) + " " + ms + fields + hex(pseudoData(item->id, 17)) +
                    " crc=0000 tx=00");
    }
  }
  return out;
}

// MOST image: the control frames of both rings (time and bus code left out; checked by the
// reader against the index); with pseudo frames, each marker as a control frame of the ring
// heard last.
std::vector<std::string> expectImgControl(const std::vector<const Item*>& items, bool pseudo) {
  std::vector<std::string> out;
  int lastRing = 0;
  for (const Item* item : items) {
    if (item->source == kMost25 || item->source == kMost150) lastRing = item->source;
    char text[160];
    if (item->source == kMarker && pseudo && lastRing == kMost25) {
      std::snprintf(text, sizeof text, "m25ctrl src=%04x tgt=%04x rtype=00 data=%s crc=0000 ack=00", kPseudoSource,
                    kPseudoTarget, hex(pseudoData(item->id, 17)).c_str());
      out.push_back(text);
    } else if (item->source == kMarker && pseudo && lastRing == kMost150) {
      std::snprintf(text, sizeof text, "m150ctrl tgt=%04x src=%04x crc=0000 data=%s", kPseudoTarget, kPseudoSource,
                    hex(pseudoData(item->id, 7)).c_str());
      out.push_back(text);
    }
    if (item->source == kMost25 && !item->status) {
      std::snprintf(text, sizeof text, "m25ctrl src=%04x tgt=%04x rtype=%02x data=%s crc=%04x ack=%02x",
                    item->mostSource, item->mostTarget, item->rtype, hex(item->data).c_str(), item->mostCrc, item->ack);
      out.push_back(text);
    } else if (item->source == kMost150) {
      std::snprintf(text, sizeof text, "m150ctrl tgt=%04x src=%04x crc=%04x data=%s", item->mostTarget,
                    item->mostSource, item->mostCrc, hex(item->data).c_str());
      out.push_back(text);
    }
  }
  return out;
}

// The reader's control lines in the form above: the time and bus tokens dropped, and of a
// MOST150 frame only the fields compared.
std::vector<std::string> imgControlLines(const std::vector<std::string>& read) {
  std::vector<std::string> out;
  for (const std::string& line : read) {
    std::istringstream in(line);
    std::string type, time, bus;
    in >> type >> time >> bus;
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (type == "m25ctrl") {
      std::string text = type;
      for (const std::string& f : fields) text += " " + f;
      out.push_back(text);
    } else if (type == "m150ctrl") {
      std::string text = type;
      for (const char* name : {"tgt=", "src=", "crc=", "data="})
        for (const std::string& f : fields)
          if (startsWith(f, name)) text += " " + f;
      out.push_back(text);
    } else if (type == "error") {
      out.push_back(line);
    }
  }
  return out;
}

// ---- the conversion

// The two conversions of the recording: the client's defaults, and the settings that reach
// single formats switched on.
enum Settings { kDefaults, kSwitchedOn, kSettingsCount };

struct SettingsInfo {
  const char* folder;  // the conversion's target folder
  std::string tester;  // the client's name of the tester, which joins the file names
  bool microseconds;   // six fraction digits of time stamps
  bool mostPseudo;     // markers as MOST pseudo frames
};

const SettingsInfo kSettingsInfo[kSettingsCount] = {{"Converted", "", false, false},
                                                    {"ConvertedWithOptions", "Test Driver", true, true}};

// One format of a conversion: the channels it gets, the part of its file name the channels
// make, and how its file is read and what the reader must print.
struct FormatCase {
  const char* format;
  Settings settings;
  std::vector<int> sources;
  std::string channelPart;
  std::string extension;  // the ending of its file names
  // The reader's lines for the final file, and the lines expected from the recording.
  std::function<std::vector<std::string>(const testsupport::TempDir&, const std::string&, const Recording&)> read;
  std::function<std::vector<std::string>(const Recording&, const std::vector<const Item*>&)> expect;
};

// The files a case leaves in its conversion's folder, relative to it, the one its reader reads
// first: the time part names the first and last message written, number is the file's position
// among the conversion's writers.
std::vector<std::string> outputFiles(const FormatCase& c, uint64_t first, uint64_t last, size_t number) {
  const std::string& tester = kSettingsInfo[c.settings].tester;
  const std::string times = fileNameTime(first) + "_" + fileNameTime(last);
  if (c.format == std::string("ESO_TRACE")) {
    // The writer moves its one data file into a folder of the stream, beside the side file;
    // its name takes the tester with blanks as "_".
    std::string owner = tester;
    std::replace(owner.begin(), owner.end(), ' ', '_');
    const std::string folder =
        "[ESO_" + c.channelPart + "]" + (owner.empty() ? "" : "_" + owner) + "_" + times + "_Marker_1_to_3/";
    return {folder + "JSON_" + times + ".json", folder + times + c.extension};
  }
  char numberText[8];
  std::snprintf(numberText, sizeof numberText, "#%02zu-1_", number);
  return {"Trace_Logger" + (tester.empty() ? "" : "_" + tester) + "_" + times + "_" + numberText + c.channelPart +
          "_Marker_1_2_3" + c.extension};
}

std::vector<std::string> expectDlt(const std::vector<const Item*>& items) {
  std::vector<std::string> out;
  for (const Item* item : items) {
    if (item->source == kMarker) continue;
    const std::tm t = utc(item->time);
    char when[64];
    std::snprintf(when, sizeof when, "%04d/%02d/%02d %02d:%02d:%02d.%06u", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(item->time % 1000000));
    out.push_back(std::string(when) + " " + item->ecu + " " + item->apid + " [" + item->text + "]");
  }
  return out;
}

// VE-Rer: the serial stream and the received and sent frames, each as one stream; the marks
// of the comment stream.
std::vector<std::string> expectGnlog(const std::vector<const Item*>& items) {
  std::string serial, received, sent;
  std::vector<std::string> marks;
  for (const Item* item : items) {
    if (item->source == kMarker) marks.push_back("mark " + std::to_string(item->id));
    if (item->source == kSerial1) serial += item->bytes;
    if (item->source == kEth1) (item->sent ? sent : received) += item->bytes;
  }
  std::vector<std::string> out = {"stream 30 " + hex(received), "stream 32 " + hex(serial), "stream 33 " + hex(sent)};
  out.insert(out.end(), marks.begin(), marks.end());
  return out;
}

std::vector<std::string> gnlogStreams(const std::vector<std::string>& read) {
  std::vector<std::string> out;
  for (const std::string& line : read)
    if (startsWith(line, "stream 30 ") || startsWith(line, "stream 32 ") || startsWith(line, "stream 33 "))
      out.push_back(line);
  std::sort(out.begin(), out.end());
  for (const std::string& line : read)
    if (startsWith(line, "mark ") || startsWith(line, "error") || startsWith(line, "status")) out.push_back(line);
  return out;
}

// ASCII-hex: the bytes per channel in record order, each line stamped with the time of a record
// that went into it.
std::vector<std::string> aschexSummary(const std::vector<std::string>& read, const Recording& recording) {
  std::set<uint64_t> times;
  for (const Item* item : recording.of({kSerial1})) times.insert(floorTo(item->time, 100));
  std::string bytes;
  std::vector<std::string> out;
  for (const std::string& line : read) {
    std::istringstream in(line);
    std::string word, channel, hexText;
    uint64_t at = 0;
    if (!(in >> word >> at >> channel >> hexText) || word != "line" || channel != "1" || times.count(at) == 0) {
      out.push_back(line);
      continue;
    }
    bytes += hexText;
  }
  out.push_back("bytes " + bytes);
  return out;
}

std::vector<std::string> expectAschex(const std::vector<const Item*>& items) {
  std::string bytes;
  for (const Item* item : items) bytes += hex(item->bytes);
  return {"bytes " + bytes};
}

std::vector<std::string> rawBytes(const std::string& file) { return {"bytes " + hex(testsupport::readFile(file))}; }

std::vector<std::string> expectRaw(const std::vector<const Item*>& items) {
  std::string bytes;
  for (const Item* item : items) bytes += hex(item->bytes);
  return {"bytes " + bytes};
}

// UTC with milliseconds and "Z", as the Eso trace side file writes times of the zone UTC.
std::string isoMillis(uint64_t micros) {
  const std::tm t = utc(micros);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(micros % 1000000 / 1000));
  return text;
}

// Eso trace: the stream's side file with the data files it describes. Each record's bytes are a
// chunk, one right after another one by its milliseconds since then (at least 1); a marker
// counts once the stream has data. No source is named, so no connection comes or goes and the
// stream counts as cut at both ends.
std::vector<std::string> expectEso(const std::vector<const Item*>& items, const std::string& owner) {
  std::vector<const Item*> events;
  uint64_t size = 0;
  for (const Item* item : items) {
    if (item->source == kMarker && events.empty()) continue;
    events.push_back(item);
    size += item->bytes.size();
  }
  std::vector<std::string> out = {
      "logger Harvold Ostrelin GmbH|FERROWYN Lito|SN-4711|4.2.0|" + owner,
      "session " + isoMillis(events.front()->time) + " " + isoMillis(events.back()->time) + " true true |",
      "source  null", "files 1 0 " + std::to_string(size)};
  uint64_t offset = 0;
  const Item* previous = nullptr;
  for (const Item* item : events) {
    const std::string at = std::to_string(offset);
    if (item->source == kMarker) {
      out.push_back("marker " + isoMillis(item->time) + " " + at + " " + std::to_string(item->id));
    } else {
      const std::string when = previous != nullptr && previous->source != kMarker
                                   ? "+" + std::to_string(std::max<uint64_t>(1, (item->time - previous->time) / 1000))
                                   : isoMillis(item->time);
      out.push_back("data " + when + " " + at + " " + std::to_string(item->bytes.size()) + " " + hex(item->bytes));
      offset += item->bytes.size();
    }
    previous = item;
  }
  return out;
}

// A format whose reader's lines are compared as they stand.
decltype(FormatCase::read) readerOf(const char* script) {
  return [script](const testsupport::TempDir& dir, const std::string& file, const Recording&) {
    return readWithPython(dir, script, file);
  };
}

const std::vector<FormatCase>& formatCases() {
  using testsupport::TempDir;
  static const std::vector<int> kAllSources = {kCan1,    kCan2, kLin1,   kFlexRay1, kEth1, kEth2,   kSerial1,  kSerial2,
                                               kSerial3, kTty1, kMost25, kMost150,  kGps,  kEsoEth, kEsoSerial};
  static const std::vector<FormatCase> cases = {
      {"QDASC", kDefaults, kAllSources, "MULTI", ".txt",
       readerOf(KRNX_QDASCREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectQdasc(items, 4); }},
      {"CANCORDER",
       kDefaults,
       {kCan1, kCan2},
       "CAN",
       "_CANCORDER.asc",
       [](const TempDir& dir, const std::string& file, const Recording&) {
         return keepLines(readWithPython(dir, KRNX_CANCORDERREAD_SCRIPT, file),
                          {"count", "marker", "frame", "error", "status"});
       },
       [](const Recording&, const std::vector<const Item*>& items) { return expectCanCorder(items); }},
      {"APN",
       kDefaults,
       {kSerial1},
       "Console",
       "_APN.txt",
       readerOf(KRNX_APNREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectApn(items); }},
      {"ASCHEX",
       kDefaults,
       {kSerial1},
       "Console",
       ".txt",
       [](const TempDir& dir, const std::string& file, const Recording& recording) {
         return aschexSummary(readWithPython(dir, KRNX_ASCHEXREAD_SCRIPT, file), recording);
       },
       [](const Recording&, const std::vector<const Item*>& items) {
         std::vector<const Item*> data;
         for (const Item* item : items)
           if (item->source != kMarker) data.push_back(item);
         return expectAschex(data);
       }},
      {"DLT_VRN",
       kDefaults,
       {kSerial3, kEth2},
       "MULTI",
       ".dlt",
       [](const TempDir& dir, const std::string& file, const Recording&) { return readWithDltConvert(dir, file); },
       [](const Recording&, const std::vector<const Item*>& items) { return expectDlt(items); }},
      {"SERIAL_DEBUG",
       kDefaults,
       {kSerial1, kTty1},
       "MULTI",
       ".txt",
       readerOf(KRNX_SERIALDEBUGREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectSerialDebug(items); }},
      {"STA",
       kDefaults,
       {kSerial1},
       "Console",
       ".txt",
       readerOf(KRNX_STAREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectSta(items); }},
      {"TCLOG",
       kDefaults,
       {kSerial2},
       "Tracer",
       "_TC.trc",
       readerOf(KRNX_TCLOGREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectTraceClient(items); }},
      {"TCLOG_TS",
       kDefaults,
       {kSerial2},
       "Tracer",
       "_TC.trc",
       readerOf(KRNX_TCLOGREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectTraceClient(items); }},
      // One channel per file.
      {"RAW_SERIAL",
       kDefaults,
       {kSerial1},
       "Console",
       "_RAW.txt",
       [](const TempDir&, const std::string& file, const Recording&) { return rawBytes(file); },
       [](const Recording&, const std::vector<const Item*>& items) { return expectRaw(items); }},
      {"RAW_SERIAL",
       kDefaults,
       {kTty1},
       "Modem",
       "_RAW.txt",
       [](const TempDir&, const std::string& file, const Recording&) { return rawBytes(file); },
       [](const Recording&, const std::vector<const Item*>& items) { return expectRaw(items); }},
      {"QXDM_RAW_SERIAL",
       kDefaults,
       {kTty1},
       "Modem",
       ".qmdl",
       [](const TempDir&, const std::string& file, const Recording&) { return rawBytes(file); },
       [](const Recording&, const std::vector<const Item*>& items) { return expectRaw(items); }},
      {"GNLOG",
       kDefaults,
       {kSerial1, kEth1},
       "MULTI",
       "_GNLog.23aa",
       [](const TempDir& dir, const std::string& file, const Recording&) {
         return gnlogStreams(readWithPython(dir, KRNX_GNLOGREAD_SCRIPT, file));
       },
       [](const Recording&, const std::vector<const Item*>& items) { return expectGnlog(items); }},
      {"RAW_ETHERNET",
       kDefaults,
       {kEth1},
       "Infotainment",
       ".raw",
       [](const TempDir& dir, const std::string& file, const Recording& recording) {
         std::string lengths;
         for (const Item* item : recording.of({kEth1})) lengths += " " + std::to_string(item->bytes.size());
         return readWithPython(dir, KRNX_ETHRAWREAD_SCRIPT, file, lengths);
       },
       [](const Recording&, const std::vector<const Item*>& items) { return expectEthRaw(items); }},
      {"OP2",
       kDefaults,
       {kMost25},
       "Ring25",
       ".op2",
       readerOf(KRNX_OP2READ_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectOp2(items, false); }},
      {"IMG",
       kDefaults,
       {kMost25, kMost150},
       "MULTI",
       ".img",
       [](const TempDir& dir, const std::string& file, const Recording&) {
         return imgControlLines(readWithPython(dir, KRNX_IMGREAD_SCRIPT, file));
       },
       [](const Recording&, const std::vector<const Item*>& items) { return expectImgControl(items, false); }},
      {"ESO_TRACE",
       kDefaults,
       {kEsoEth},
       "EsoLink",
       ".esotrace",
       readerOf(KRNX_ESOTRACEREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectEso(items, ""); }},
      // The conversion with options: what changes in the formats that take them.
      {"QDASC", kSwitchedOn, kAllSources, "MULTI", ".txt",
       readerOf(KRNX_QDASCREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectQdasc(items, 6); }},
      {"OP2",
       kSwitchedOn,
       {kMost25},
       "Ring25",
       ".op2",
       readerOf(KRNX_OP2READ_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) { return expectOp2(items, true); }},
      {"IMG",
       kSwitchedOn,
       {kMost25, kMost150},
       "MULTI",
       ".img",
       [](const TempDir& dir, const std::string& file, const Recording&) {
         return imgControlLines(readWithPython(dir, KRNX_IMGREAD_SCRIPT, file));
       },
       [](const Recording&, const std::vector<const Item*>& items) { return expectImgControl(items, true); }},
      {"ESO_TRACE",
       kSwitchedOn,
       {kEsoSerial},
       "Eso Debug",
       ".esotrace",
       readerOf(KRNX_ESOTRACEREAD_SCRIPT),
       [](const Recording&, const std::vector<const Item*>& items) {
         return expectEso(items, kSettingsInfo[kSwitchedOn].tester);
       }},
  };
  return cases;
}

using FormatsConversion = offlineset::ConversionOfSet;

// One conversion of the recording: its writers, its target folder and the cases it holds.
struct Conversion {
  std::string target;
  std::vector<size_t> cases;  // positions in formatCases()
  offlineset::Conversion writers;
};

TEST_F(FormatsConversion, EveryFormatConvertsADownloadedSetAndReadsBack) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  ASSERT_TRUE(testsupport::haveProgram("dlt-convert")) << "dlt-tools is not installed (scripts/setup.sh)";
  const Recording recording(kSeed);
  // The recording in two trace blocks of one module on the simulated logger.
  const std::vector<Item>& items = recording.items();
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload(
      offlineset::twoBlocks(items, items.size() / 2, [](const Item& item) { return item.json; }), "mix", &blocks));

  // Per conversion one file per format, shared by the format's channels. The logger as the
  // manager sees it: its name and the recording's channels with their names.
  testsupport::LoggerImage image;
  image.version_ = "4.2.0";
  for (const SourceInfo& s : kSourceInfo) image.addChannel(s.chType, s.index, s.name);
  const std::vector<FormatCase>& cases = formatCases();
  Conversion conversions[kSettingsCount];
  for (int k = 0; k < kSettingsCount; ++k) {
    const SettingsInfo& info = kSettingsInfo[k];
    Conversion& conversion = conversions[k];
    ConversionSet set;
    for (size_t f = 0; f < cases.size(); ++f) {
      if (cases[f].settings != k) continue;
      conversion.cases.push_back(f);
      for (const int s : cases[f].sources)
        set.addChannel(kSourceInfo[s].chType, kSourceInfo[s].index, cases[f].format, static_cast<int32_t>(f + 1), 1, 0,
                       false, 0);
    }
    ASSERT_TRUE(set.validate(image));
    set.addTimeSpan(items.front().time, items.back().time, 0);

    ClientPropertiesWrapper settings;
    settings.setConvertedFilesInSubDirsActive(0);
    settings.setFileTimeSpansLikeSelection(0);
    settings.setMarkerNumbersInFileNames(1);
    settings.setNameOfTester(info.tester.c_str());
    if (info.mostPseudo)
      settings.setMOSTPseudoMsgProperties(1, kPseudoSource, kPseudoTarget, static_cast<int32_t>(kPseudoBlock),
                                          static_cast<int32_t>(kPseudoFunction));
    conversion.target = dir_.file(info.folder);
    conversion.writers.reports.withTimes = true;
    conversion.writers.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
    conversion.writers.manager->setMicrosecondTimeStamps(info.microseconds);
    ASSERT_NO_FATAL_FAILURE(conversion.writers.createFiles(set, conversion.target, kZone));
    ConversionFileContainer& wrappers = conversion.writers.files();
    std::vector<std::string> made;
    for (size_t p = 0; p < wrappers.size(); ++p) made.push_back(wrappers.at(p)->getFormatInfo().getId());
    ASSERT_EQ(wrappers.size(), conversion.cases.size()) << ::testing::PrintToString(made);
  }

  std::map<uint16_t, size_t> delivered;
  replay(blocks, [&](std::unique_ptr<MessageBase> message) {
    // The end record of each block comes out as well; the writers pass it over.
    if (message->getMessageId() != MSGID_ENDOFFILE) ++delivered[message->getMessageId()];
    for (Conversion& conversion : conversions) conversion.writers.write(*message);
  });
  ASSERT_FALSE(HasFatalFailure());
  // Every record of the recording came back from the set.
  std::map<uint16_t, size_t> recorded;
  for (const Item& item : recording.items()) ++recorded[messageIdOf(item)];
  EXPECT_EQ(delivered, recorded);

  // Per case: its wrapper's final name and file number.
  std::vector<std::string> finalNames(cases.size());
  std::vector<size_t> numbers(cases.size(), 0);
  for (Conversion& conversion : conversions) {
    ConversionFileContainer& wrappers = conversion.writers.files();
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(conversion.writers.finish(&names));
    for (size_t p = 0; p < wrappers.size(); ++p) {
      ConversionFileWrapper* wrapper = wrappers.at(p);
      std::set<std::pair<int32_t, uint8_t>> channels;
      for (const Channel& channel : wrapper->getChannels()) channels.insert({channel.getChType(), channel.getIndex()});
      for (const size_t f : conversion.cases) {
        std::set<std::pair<int32_t, uint8_t>> wanted;
        for (const int s : cases[f].sources) wanted.insert({kSourceInfo[s].chType, kSourceInfo[s].index});
        if (cases[f].format == std::string(wrapper->getFormatInfo().getId()) && channels == wanted) {
          finalNames[f] = names[p];
          numbers[f] = p + 1;
        }
      }
    }
    // Every message the recording holds for a format was written: nothing was refused.
    EXPECT_EQ(conversion.writers.reports.invalid, std::vector<std::string>{});
    // The writers go: the Eso trace writer finishes its stream, moves its file into the
    // stream's folder and writes the side file.
    conversion.writers.manager.reset();
  }

  std::set<std::string> expectedFiles[kSettingsCount];
  for (size_t f = 0; f < cases.size(); ++f) {
    const FormatCase& c = cases[f];
    SCOPED_TRACE(c.format + std::string(" of ") + kSourceInfo[c.sources.front()].name +
                 (c.settings == kSwitchedOn ? " with options" : ""));
    std::vector<int> withMarkers = c.sources;
    withMarkers.push_back(kMarker);
    const std::vector<const Item*> items = recording.of(withMarkers);
    const std::vector<const Item*> data = recording.of(c.sources);
    ASSERT_FALSE(finalNames[f].empty()) << "no file";

    // The names: first and last message written, the file number, the channels, the markers.
    const std::string& target = conversions[c.settings].target;
    const std::vector<std::string> files = outputFiles(c, data.front()->time, data.back()->time, numbers[f]);
    expectedFiles[c.settings].insert(files.begin(), files.end());
    if (c.format != std::string("ESO_TRACE")) {
      EXPECT_EQ(finalNames[f], target + "/" + files.front());
    }

    std::vector<std::string> expected = c.expect(recording, items);
    std::vector<std::string> read = c.read(dir_, target + "/" + files.front(), recording);
    cutToExpected(read, expected);
    size_t i = 0;
    while (i < read.size() && i < expected.size() && read[i] == expected[i]) ++i;
    EXPECT_TRUE(i == read.size() && i == expected.size())
        << "first difference at line " << i << " of " << read.size() << " read, " << expected.size()
        << " expected:\n  read:     " << (i < read.size() ? read[i].substr(0, 400) : "<none>")
        << "\n  expected: " << (i < expected.size() ? expected[i].substr(0, 400) : "<none>");
  }

  // Nothing else in the target folders: no temporary file is left.
  for (int k = 0; k < kSettingsCount; ++k) {
    std::set<std::string> present;
    for (const std::string& path : testsupport::treeOf(conversions[k].target))
      if (fs::is_regular_file(fs::path(conversions[k].target) / path)) present.insert(path);
    EXPECT_EQ(present, expectedFiles[k]) << kSettingsInfo[k].folder;
  }
}

}  // namespace FormatsConversionTest
