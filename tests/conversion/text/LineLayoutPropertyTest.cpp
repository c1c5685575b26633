// The fixed columns of every kind of line, over records with random field values: each line
// begins with its time column (the formatter's decimals or always four, by kind), two blanks, the
// kind's tag and the bar where the layout puts them; no line holds a NUL, and only kinds that copy
// a record's text unchanged may hold a line end, and the formatter says so for every line that
// holds one (callers that show a line as one line look for line ends only then). The seed is
// printed with every failure and can be set through KRNX_LAYOUT_SEED to replay a run.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/text/MessageTextFormatter.h"
#include "conversion/text/MostRecordPayloads.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"

namespace linelayout_test {

using msgtest::append16;
using msgtest::append32;
using msgtest::append64;
using msgtest::append8;
using msgtest::Bytes;
using Rng = std::mt19937_64;

// Records per kind and run.
constexpr int kSamples = 300;

uint32_t below(Rng& rng, uint32_t n) { return static_cast<uint32_t>(rng() % n); }
uint8_t anyByte(Rng& rng) { return static_cast<uint8_t>(rng()); }
uint16_t anyWord(Rng& rng) { return static_cast<uint16_t>(rng()); }

// n bytes from lowest to highest, inclusive.
Bytes randomBytes(Rng& rng, size_t n, uint8_t lowest = 0, uint8_t highest = 255) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(lowest + below(rng, highest - lowest + 1U));
  return out;
}

void appendBytes(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A four-byte DLT ECU name of any bytes but NUL, with the line ends made frequent: the lines copy
// it as it is.
Bytes ecuNameWithLineEnds(Rng& rng) {
  Bytes name = randomBytes(rng, 4, 1, 255);
  for (auto& b : name) {
    if (below(rng, 3) == 0) b = below(rng, 2) == 0 ? '\n' : '\r';
  }
  return name;
}

// One random record of a kind: its payload and what its line shows between the time column and
// the fields (two blanks, the tag, the bar), and for kinds whose fields open with fixed words,
// those words. With exact set the line is nothing more.
struct Sample {
  Bytes payload;
  std::string head;
  bool mayHoldLineEnd = false;
  bool exact = false;
};

enum class TimeColumn { FormatterDecimals, FourDecimals };

struct LayoutKind {
  const char* name;
  uint16_t messageId;
  TimeColumn time;
  Sample (*generate)(Rng& rng);
};

// ---- the kinds' records and heads

Sample canFrame(Rng& rng) {
  static constexpr uint8_t kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
  const uint8_t channel = anyByte(rng);
  const uint8_t kind = static_cast<uint8_t>(below(rng, 4));
  // The error code in the low nibble beside the bit-rate switch and error state bits.
  const uint8_t state = static_cast<uint8_t>(below(rng, 16) | (below(rng, 4) << 6));
  Sample s;
  s.payload = {channel, kind, state};
  bool extended = false;
  if (kind == 1) {
    s.payload.insert(s.payload.end(), {0, 0, 0});
  } else {
    const uint8_t length = kLengths[below(rng, std::size(kLengths))];
    extended = below(rng, 2) == 1;
    const bool fd = length > 8 || below(rng, 2) == 1;
    const uint32_t id = static_cast<uint32_t>(rng()) & (extended ? 0x1FFFFFFFU : 0x7FFU);
    s.payload.push_back(length);
    append32(s.payload, id | (extended ? 0x80000000U : 0) | (fd ? 0x40000000U : 0));
    appendBytes(s.payload, randomBytes(rng, length));
  }
  s.head = extended ? fmt::format("  CANExt #{:<4}| EXTENDED ", channel + 1) : fmt::format("  CAN #{:<7}| ", channel + 1);
  return s;
}

Sample linFrame(Rng& rng) {
  const uint8_t channel = anyByte(rng);
  const uint8_t status = anyByte(rng);
  Sample s;
  s.payload = {channel, status};
  if ((status & 1U) != 0) {
    // Wake-up: bit time and pulse, the frame fields zero.
    append16(s.payload, anyWord(rng));
    append16(s.payload, anyWord(rng));
    s.payload.insert(s.payload.end(), 8, 0);
  } else {
    for (int i = 0; i < 5; ++i) append16(s.payload, anyWord(rng));
    const uint8_t length = static_cast<uint8_t>(below(rng, 9));
    s.payload.push_back(anyByte(rng));
    s.payload.push_back(length);
    appendBytes(s.payload, randomBytes(rng, length));
  }
  s.head = fmt::format("  LIN #{}      | ", channel + 1);
  return s;
}

Sample flexRayFrame(Rng& rng) {
  static constexpr uint8_t kKinds[] = {0, 1, 2, 3, 4, 5, 16, 17, 18};
  const uint8_t kind = kKinds[below(rng, std::size(kKinds))];
  const uint8_t channelByte = anyByte(rng);
  Sample s;
  s.payload = {kind, channelByte};
  if (kind == 18) {
    // Undecodable: a count of valid bytes, two leading bytes, the raw frame.
    append16(s.payload, anyWord(rng));
    appendBytes(s.payload, randomBytes(rng, 2 + below(rng, 40)));
  } else {
    const uint8_t words = static_cast<uint8_t>(below(rng, 33));
    append16(s.payload, 0);
    s.payload.push_back(static_cast<uint8_t>(below(rng, 32)));
    append16(s.payload, static_cast<uint16_t>(below(rng, 2048)));
    s.payload.push_back(words);
    append16(s.payload, static_cast<uint16_t>(below(rng, 2048)));
    s.payload.push_back(static_cast<uint8_t>(below(rng, 64)));
    appendBytes(s.payload, randomBytes(rng, 2U * words + 3U));
  }
  s.head = fmt::format("  FLEXRAY #{}{} | ", (channelByte >> 1) + 1, (channelByte & 1U) != 0 ? 'B' : 'A');
  return s;
}

Sample ethernetFrame(Rng& rng) {
  const uint8_t channel = anyByte(rng);
  const uint8_t protocol = static_cast<uint8_t>(below(rng, 10));
  // Sent records carry at least one byte.
  const Bytes frame = randomBytes(rng, 1 + below(rng, 200));
  Sample s;
  s.payload = {channel, protocol};
  if (protocol == 3) {
    // DLT: the ECU's four-character name, copied into the line as it is.
    appendBytes(s.payload, ecuNameWithLineEnds(rng));
    s.mayHoldLineEnd = true;
  } else if (protocol == 8) {
    s.payload.insert(s.payload.end(), {0, 0, 0, anyByte(rng)});
    append16(s.payload, static_cast<uint16_t>(frame.size()));
  }
  appendBytes(s.payload, frame);
  s.head = fmt::format("  ETHERNET #{} | ", channel + 1);
  return s;
}

Sample spyFrame(Rng& rng) {
  const uint8_t channel = anyByte(rng);
  const Bytes frame = randomBytes(rng, below(rng, 200));
  Sample s;
  append16(s.payload, anyWord(rng));
  s.payload.insert(s.payload.end(), {channel, 0, static_cast<uint8_t>(below(rng, 2)), 0x7F, 0, 0, 0, 0x3C});
  append16(s.payload, static_cast<uint16_t>(frame.size()));
  appendBytes(s.payload, frame);
  s.head = fmt::format("  ETH SPY #{} | ", channel + 1);
  return s;
}

Sample gpsSentences(Rng& rng) {
  static constexpr const char* kCodes[] = {"$GPRMC,", "$GPGGA,", "$GPVTG,", "$GPGSA,", "$GNGSV,"};
  Sample s;
  const uint32_t first = below(rng, std::size(kCodes));
  const uint32_t count = 1 + below(rng, 3);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string code = kCodes[(first + i) % std::size(kCodes)];
    s.payload.insert(s.payload.end(), code.begin(), code.end());
    appendBytes(s.payload, randomBytes(rng, below(rng, 70), 0x20, 0x7E));
    // Carriage returns before the line feed: the line keeps what its two-character cut leaves.
    s.payload.insert(s.payload.end(), below(rng, 4), '\r');
    s.payload.push_back('\n');
  }
  s.head = "  GPS         | ";
  s.mayHoldLineEnd = true;
  return s;
}

Sample analogPorts(Rng& rng) {
  static constexpr int8_t kExponents[] = {-24, -9, -8, -7, -6, -3, -1, 0, 1, 2, 3, 5, 6, 24, 127, -128};
  Sample s;
  const uint32_t ports = 1 + below(rng, 4);
  for (uint32_t i = 0; i < ports; ++i) {
    append16(s.payload, anyWord(rng));
    append8(s.payload, static_cast<uint8_t>(below(rng, 16) << 4 | below(rng, 3)));
    append32(s.payload, static_cast<uint32_t>(rng()));
    append8(s.payload, static_cast<uint8_t>(kExponents[below(rng, std::size(kExponents))]));
    append8(s.payload, static_cast<uint8_t>(below(rng, 4)));
  }
  s.head = "  ANALOG DATA | ";
  return s;
}

Sample gpioPorts(Rng& rng) {
  Sample s;
  const uint32_t ports = 1 + below(rng, 4);
  for (uint32_t i = 0; i < ports; ++i) {
    append16(s.payload, anyWord(rng));
    append8(s.payload, static_cast<uint8_t>(below(rng, 3)));
    append16(s.payload, anyWord(rng));
    append16(s.payload, anyWord(rng));
  }
  s.head = "  GPIO DATA   | ";
  return s;
}

Sample eclEvent(Rng& rng) {
  const uint8_t kind = static_cast<uint8_t>(below(rng, 11));
  Sample s;
  append8(s.payload, kind);
  if (kind >= 6) {
    append8(s.payload, 0);
    append16(s.payload, anyWord(rng));
    append32(s.payload, static_cast<uint32_t>(rng()));
  } else {
    append16(s.payload, anyWord(rng));
  }
  s.head = "  ECL MESSAGE | ";
  return s;
}

Sample ecuLogEntry(Rng& rng) {
  Sample s;
  s.payload = {static_cast<uint8_t>(below(rng, 5)), static_cast<uint8_t>(below(rng, 6)), anyByte(rng)};
  appendBytes(s.payload, randomBytes(rng, below(rng, 80)));
  s.head = "  ECULOG MSG  | ";
  return s;
}

Sample serialData(Rng& rng) {
  static constexpr const char* kErrorWords[] = {"OVERRUN ", "PARITYERROR ", "FRAMINGERROR ", "BREAK "};
  const uint8_t channel = anyByte(rng);
  const uint8_t protocol = static_cast<uint8_t>(below(rng, 4));
  const uint8_t errors = below(rng, 2) == 0 ? 0 : anyByte(rng);
  const Bytes ecuId = protocol == 3 ? ecuNameWithLineEnds(rng) : Bytes{};
  const Bytes data = randomBytes(rng, below(rng, 60));
  Sample s;
  s.mayHoldLineEnd = protocol == 3;
  s.payload = {channel, protocol, errors};
  append16(s.payload, static_cast<uint16_t>(ecuId.size() + data.size()));
  appendBytes(s.payload, ecuId);
  appendBytes(s.payload, data);
  std::string tag = fmt::format("SERIAL #{}", channel + 1);
  if (errors != 0) {
    tag += " [";
    for (unsigned bit = 0; bit < 4; ++bit) {
      if ((errors >> bit) & 1U) tag += kErrorWords[bit];
    }
    tag += "]";
  }
  s.head = "  " + tag + "   | ";
  return s;
}

Sample ttyText(Rng& rng) {
  const uint8_t channel = anyByte(rng);
  const Bytes data = randomBytes(rng, below(rng, 60));
  Sample s;
  s.payload = {channel, static_cast<uint8_t>(below(rng, 4))};
  append16(s.payload, static_cast<uint16_t>(data.size()));
  appendBytes(s.payload, data);
  s.head = fmt::format("  TTY #{}      | ", channel + 1);
  return s;
}

Sample phyRegisters(Rng& rng) {
  static constexpr uint8_t kBuses[] = {6, 19};
  Sample s;
  s.payload = {kBuses[below(rng, 2)], anyByte(rng), 0, static_cast<uint8_t>(below(rng, 6))};
  const uint32_t registers = below(rng, 6);
  for (uint32_t i = 0; i < registers; ++i) {
    append16(s.payload, anyWord(rng));
    append16(s.payload, anyWord(rng));
  }
  s.head = "  PHY STATUS  | ";
  return s;
}

// Types whose records carry a plain text (others hold structures of their own).
Sample systemText(Rng& rng) {
  static constexpr uint8_t kTextTypes[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 16, 17, 18, 22, 128, 129, 144};
  Sample s;
  s.payload = {kTextTypes[below(rng, std::size(kTextTypes))]};
  appendBytes(s.payload, randomBytes(rng, below(rng, 80)));
  s.head = "  SYSTEM MSG  | ";
  return s;
}

// Texts of any bytes with the line ends made frequent: the kinds below copy them unchanged but for
// NUL, which must never reach a line.
Bytes copiedText(Rng& rng) {
  Bytes text = randomBytes(rng, below(rng, 80), 0, 255);
  for (auto& b : text) {
    if (below(rng, 8) == 0) b = below(rng, 2) == 0 ? '\n' : '\r';
  }
  return text;
}

Sample configurationText(Rng& rng) {
  Sample s{copiedText(rng), "  SYS CONFIG  | ", true};
  return s;
}

Sample timeZoneText(Rng& rng) {
  Sample s{copiedText(rng), "  TIME ZONE   | ", true};
  return s;
}

Sample metaInfoTimeZone(Rng& rng) {
  Bytes text = copiedText(rng);
  Sample s{{1, static_cast<uint8_t>(text.size())}, "  META INFO   | ", true};
  appendBytes(s.payload, text);
  return s;
}

Sample shutdown(Rng& rng) {
  return Sample{{static_cast<uint8_t>(below(rng, 6)), anyByte(rng)}, "  SHUTDOWN    | "};
}

Sample temperature(Rng& rng) { return Sample{{anyByte(rng), anyByte(rng)}, "  TEMPERATURE | "}; }

Sample padding(Rng& rng) { return Sample{randomBytes(rng, below(rng, 40)), "  PADDING     | "}; }

Sample endOfFile(Rng& rng) { return Sample{randomBytes(rng, 4), "  EOF         | "}; }

Sample fileTime(Rng& rng) {
  Sample s{{}, "  FILE TIME   | "};
  append64(s.payload, rng() % (1ULL << 52));
  return s;
}

Sample lostMessages(Rng& rng) {
  Sample s{{static_cast<uint8_t>(below(rng, 20)), anyByte(rng)}, "  LOST MSGS   | "};
  append64(s.payload, rng() % (1ULL << 52));
  append64(s.payload, rng() % (1ULL << 52));
  append32(s.payload, static_cast<uint32_t>(rng()));
  return s;
}

Sample lostSends(Rng& rng) {
  Sample s{{static_cast<uint8_t>(below(rng, 3)), static_cast<uint8_t>(below(rng, 4))}, "  LOST SEND   | "};
  append16(s.payload, 0);
  append64(s.payload, rng() % (1ULL << 52));
  append64(s.payload, rng() % (1ULL << 52));
  append32(s.payload, static_cast<uint32_t>(rng()));
  return s;
}

// A marker without number ends after its name; one with a number goes on behind the bar.
Sample marker(Rng& rng) {
  const uint16_t number = below(rng, 4) == 0 ? 0 : anyWord(rng);
  Sample s;
  append16(s.payload, number);
  if (below(rng, 2) == 1) append64(s.payload, rng() % (1ULL << 52));
  if (number == 0) {
    s.head = "  MARKER";
    s.exact = true;
  } else {
    s.head = fmt::format("  MARKER      | #{}  ", number);
  }
  return s;
}

// ---- MOST records: the tag, and the first field where the kind's text begins

using mostrecords::PacketFields;

PacketFields anyPacketFields(Rng& rng) {
  return PacketFields{anyWord(rng), anyByte(rng), anyByte(rng), anyWord(rng)};
}

uint64_t anyMac(Rng& rng) { return rng() & 0xFFFFFFFFFFFFULL; }

// A frame length other than the one that marks a packet ended early.
uint16_t wholeFrameLength(Rng& rng) {
  const uint16_t length = anyWord(rng);
  return length == mostrecords::kPreTerminated ? mostrecords::kWholeFrame : length;
}

Sample most150Record(Rng& rng) {
  static constexpr uint8_t kKinds[] = {0, 1, 2, 3, 17, 18, 32, 240};
  const uint8_t kind = kKinds[below(rng, std::size(kKinds))];
  const uint8_t ring = static_cast<uint8_t>(below(rng, 4));
  // Only control, packet data and Ethernet packets can have ended early on the bus.
  const bool early = kind <= 2 && below(rng, 3) == 0;
  const uint16_t frameLength = early ? mostrecords::kPreTerminated : wholeFrameLength(rng);
  const std::string ended = early ? " PRE-TERMINATED," : "";
  Sample s;
  switch (kind) {
    case 0:
      // An early end keeps two bytes of the frame.
      s.payload = mostrecords::most150Control(ring, frameLength, anyByte(rng), anyPacketFields(rng),
                                              randomBytes(rng, (early ? 2 : 0) + below(rng, 40)), anyWord(rng),
                                              anyByte(rng));
      s.head = "  M150 CTRL   |" + ended + " prio(";
      break;
    case 1:
      s.payload = mostrecords::most150Data(ring, frameLength, anyPacketFields(rng),
                                           randomBytes(rng, (early ? 2 : 0) + below(rng, 40)), anyWord(rng),
                                           anyByte(rng));
      s.head = "  M150 DATA   |" + ended + " target(";
      break;
    case 2:
      // An early end keeps one byte of the packet.
      s.payload = mostrecords::most150Ethernet(frameLength, anyMac(rng), anyByte(rng),
                                               randomBytes(rng, (early ? 1 : 0) + below(rng, 40)),
                                               static_cast<uint32_t>(rng()), anyByte(rng));
      s.payload[1] = ring;
      s.head = "  M150 ETH    |" + ended + " target(";
      break;
    case 3: {
      std::vector<std::pair<uint16_t, uint8_t>> channels(below(rng, 5));
      for (auto& [label, width] : channels) {
        label = static_cast<uint16_t>(below(rng, 0x200));
        width = static_cast<uint8_t>(below(rng, 0x80));
      }
      s.payload = mostrecords::most150Stream(channels, randomBytes(rng, below(rng, 40)));
      s.head = channels.empty() ? "  M150 STREAM | No channels allocated" : "  M150 STREAM | Num channels: ";
      s.exact = channels.empty();
      break;
    }
    case 17: {
      // The logger keeps up to the announced bytes, and the CRC only behind all of them.
      const size_t announced = below(rng, 40);
      const size_t kept = below(rng, static_cast<uint32_t>(announced) + 1);
      const Bytes crc = kept == announced && below(rng, 2) == 0 ? randomBytes(rng, 2) : Bytes{};
      s.payload = mostrecords::most150CutData(anyPacketFields(rng), announced, randomBytes(rng, kept), crc);
      s.head = "  M150 DATA   | Cut message - target(";
      break;
    }
    case 18: {
      const size_t announced = below(rng, 40);
      Bytes rest;
      if (below(rng, 4) != 0) {
        rest.push_back(anyByte(rng));
        appendBytes(rest, randomBytes(rng, below(rng, static_cast<uint32_t>(announced) + 1)));
        if (rest.size() == announced + 1 && below(rng, 2) == 0) appendBytes(rest, randomBytes(rng, 4));
      }
      s.payload = mostrecords::most150CutEthernet(anyMac(rng), announced, rest);
      s.head = "  M150 ETH    | Cut message - target(";
      break;
    }
    case 32:
      s.payload = mostrecords::most150Allocation(anyByte(rng), anyWord(rng), anyWord(rng), anyWord(rng));
      s.head = "  M150 ALLOC  | AllocState(";
      break;
    default:
      s.payload = mostrecords::most150Status(
          ring, mostrecords::RingStatusFields{anyWord(rng), anyWord(rng), anyByte(rng), anyByte(rng), anyWord(rng),
                                              static_cast<uint32_t>(rng())});
      s.head = "  M150 STATUS | MPR(";
      break;
  }
  return s;
}

Sample most25Record(Rng& rng) {
  static constexpr uint8_t kKinds[] = {0, 1, 17, 240};
  const uint8_t kind = kKinds[below(rng, std::size(kKinds))];
  Sample s;
  switch (kind) {
    case 0:
      // Message type 0 (a function address in the first bytes) as often as all the others.
      s.payload = mostrecords::most25Control(below(rng, 2) == 0 ? 0 : anyByte(rng), anyWord(rng), anyWord(rng),
                                             randomBytes(rng, below(rng, 30)));
      s.head = "  MOST CTRL   | [";
      break;
    case 1:
      s.payload = mostrecords::most25Data(anyWord(rng), anyWord(rng), randomBytes(rng, below(rng, 30)));
      s.head = "  MOST ASYNCH | [";
      break;
    case 17:
      s.payload = mostrecords::most25CutData(anyWord(rng), anyWord(rng), below(rng, 60),
                                             randomBytes(rng, below(rng, 30)));
      s.head = "  MOST ASYNCH | Cut message - target(";
      break;
    default:
      s.payload = mostrecords::most25Status(anyByte(rng), anyByte(rng), static_cast<uint8_t>(below(rng, 4)));
      s.head = "  MOST STATUS | Light o";
      break;
  }
  s.payload[1] = static_cast<uint8_t>(below(rng, 4));
  return s;
}

// ---- CCP objects and XCP packets: the head names the ECU counted from 1

// A CCP object on CAN: channel and frame type, state and length nibble, ECU, identifier, bytes.
// Error frames carry neither identifier nor bytes. Lengths past a CAN frame's 8 are recorded too.
Bytes ccpObject(Rng& rng, uint8_t ecu, uint8_t frameType, const Bytes& data) {
  Bytes payload{static_cast<uint8_t>(below(rng, 16) << 4 | frameType),
                static_cast<uint8_t>(below(rng, 16) << 4 | data.size()), ecu};
  if (frameType != 1) {
    append32(payload, static_cast<uint32_t>(rng()) & 0x9FFFFFFFU);
    appendBytes(payload, data);
  }
  return payload;
}

Sample ccpCommand(Rng& rng) {
  const uint8_t ecu = anyByte(rng);
  const uint8_t frameType = static_cast<uint8_t>(below(rng, 4));
  Bytes data = frameType == 1 ? Bytes{} : randomBytes(rng, below(rng, 16));
  // Command codes of the protocol most of the time, so that their parameter texts are met.
  if (!data.empty() && below(rng, 4) != 0) data[0] = static_cast<uint8_t>(below(rng, 0x24));
  Sample s;
  s.payload = ccpObject(rng, ecu, frameType, data);
  s.head = fmt::format("  CCP_CRO     | ECU[{}]", ecu + 1);
  if (data.empty()) {
    s.exact = true;
  } else {
    s.head += " CMD[";
  }
  return s;
}

Sample ccpData(Rng& rng) {
  static constexpr uint8_t kPids[] = {0xFF, 0xFE, 0x00, 0x05};
  const uint8_t ecu = anyByte(rng);
  const uint8_t frameType = static_cast<uint8_t>(below(rng, 4));
  Bytes data = frameType == 1 ? Bytes{} : randomBytes(rng, below(rng, 16));
  if (!data.empty() && below(rng, 2) == 0) data[0] = kPids[below(rng, std::size(kPids))];
  Sample s;
  s.payload = ccpObject(rng, ecu, frameType, data);
  const uint8_t pid = data.empty() ? 0 : data[0];
  s.head = fmt::format("  CCP_DTO     | ECU[{}], PID_TYPE[{}", ecu + 1,
                       pid == 0xFF ? "CRM(" : pid == 0xFE ? "EM] " : "DAQ] ");
  if (pid != 0xFF) {
    s.head += fmt::format("{} [", data.size());
    // More than a CAN frame holds shows an error in place of the bytes.
    if (data.size() > 8) {
      s.head += "Error: Invalid DLC!";
      s.exact = true;
    }
  }
  return s;
}

Sample xcpPacket(Rng& rng) {
  static constexpr uint8_t kTransports[] = {1, 2, 4};
  static constexpr uint8_t kDirections[] = {1, 2, 1, 2, 1, 2, 0, 3};
  const uint8_t transport = kTransports[below(rng, std::size(kTransports))];
  const uint8_t direction = kDirections[below(rng, std::size(kDirections))];
  const uint8_t ecu = anyByte(rng);
  // Command and answer PIDs (0xC0 up) half of the time, DAQ and stimulation PIDs the rest.
  const uint8_t pid = below(rng, 2) == 0 ? static_cast<uint8_t>(0xC0 + below(rng, 0x40)) : anyByte(rng);
  const bool ethernet = transport == 1;
  Sample s;
  s.payload = {transport, direction, ecu};
  if (ethernet) {
    s.payload.push_back(4);
    appendBytes(s.payload, randomBytes(rng, 4));
  } else {
    s.payload.push_back(0);
  }
  s.payload.insert(s.payload.end(), {static_cast<uint8_t>(below(rng, 6)), pid, anyByte(rng)});
  append16(s.payload, anyWord(rng));
  const uint8_t timestampType = static_cast<uint8_t>(below(rng, 5));
  s.payload.insert(s.payload.end(), {timestampType, static_cast<uint8_t>(below(rng, 5))});
  appendBytes(s.payload, randomBytes(rng, s.payload.back()));
  const Bytes data = randomBytes(rng, below(rng, 24));
  append16(s.payload, static_cast<uint16_t>(data.size()));
  appendBytes(s.payload, data);
  // Ethernet packets have no tail: only its size byte, 0.
  const Bytes tail = ethernet ? Bytes{} : randomBytes(rng, below(rng, 3));
  s.payload.push_back(static_cast<uint8_t>(tail.size()));
  appendBytes(s.payload, tail);
  if (ethernet) {
    for (const std::string text : {"10.0.0.2", "10.0.0.1", "255.0.0.0"}) {
      s.payload.push_back(static_cast<uint8_t>(text.size()));
      s.payload.insert(s.payload.end(), text.begin(), text.end());
    }
    append16(s.payload, anyWord(rng));
    s.payload.push_back(static_cast<uint8_t>(below(rng, 2)));
  } else {
    append32(s.payload, static_cast<uint32_t>(rng()));
    s.payload.insert(s.payload.end(), {static_cast<uint8_t>(below(rng, 2)), anyByte(rng)});
  }
  // The packet type follows from the direction and the PID: commands from 0xC0 up towards the
  // ECU, the four answer PIDs from it.
  const char* type = "UNKNOWN";
  if (direction == 2) {
    type = pid >= 0xC0 ? "CMD" : "STM";
  } else if (direction == 1) {
    type = pid == 0xFF ? "RES" : pid == 0xFE ? "ERR" : pid == 0xFD ? "EVT" : pid == 0xFC ? "SRV" : "DAQ";
  }
  s.head = fmt::format("  XCP on {}{}| ECU[{}], [{}]", transport == 1 ? "ETH " : transport == 2 ? "CAN " : "CAN FD ",
                       direction == 1 ? "Rx " : direction == 2 ? "Tx " : "UNKNOWN ", ecu + 1, type);
  return s;
}

template <const char* Caption>
Sample caption(Rng&) {
  return Sample{{}, std::string("  ") + Caption, false, true};
}
constexpr char kStopped[] = "SYSTEM: DATALOGGING STOPPED";
constexpr char kStarted[] = "SYSTEM: DATALOGGING STARTED";
constexpr char kStartup[] = "SYSTEM STARTUP";
constexpr char kTriggerClear[] = "TRIGGER CLEAR";

const LayoutKind kKinds[] = {
    {"marker", MSGID_MARKER, TimeColumn::FourDecimals, &marker},
    {"serial", MSGID_SERIAL, TimeColumn::FormatterDecimals, &serialData},
    {"Ethernet received", MSGID_ETHERNET_RX, TimeColumn::FourDecimals, &ethernetFrame},
    {"LIN", MSGID_LIN, TimeColumn::FormatterDecimals, &linFrame},
    {"Ethernet sent", MSGID_ETHERNET_TX, TimeColumn::FourDecimals, &ethernetFrame},
    {"ECL", MSGID_ECL, TimeColumn::FormatterDecimals, &eclEvent},
    {"CAN and CAN FD", MSGID_CAN_EXT, TimeColumn::FormatterDecimals, &canFrame},
    {"TTY", MSGID_TTY, TimeColumn::FormatterDecimals, &ttyText},
    {"Ethernet spy", MSGID_MII, TimeColumn::FormatterDecimals, &spyFrame},
    {"MOST150", MSGID_MOST150, TimeColumn::FormatterDecimals, &most150Record},
    {"analog", MSGID_ANALOG, TimeColumn::FormatterDecimals, &analogPorts},
    {"GPIO", MSGID_GPIO, TimeColumn::FormatterDecimals, &gpioPorts},
    {"MOST25", MSGID_MOST25, TimeColumn::FormatterDecimals, &most25Record},
    {"FlexRay", MSGID_FLEXRAY_EXT, TimeColumn::FormatterDecimals, &flexRayFrame},
    {"GPS", MSGID_GPS, TimeColumn::FormatterDecimals, &gpsSentences},
    {"CCP command", MSGID_CCP_CRO, TimeColumn::FormatterDecimals, &ccpCommand},
    {"CCP data", MSGID_CCP_DTO, TimeColumn::FormatterDecimals, &ccpData},
    {"XCP", MSGID_XCP, TimeColumn::FormatterDecimals, &xcpPacket},
    {"ECU log", MSGID_ECU_LOG, TimeColumn::FourDecimals, &ecuLogEntry},
    {"PHY status", MSGID_PHY_STATUS, TimeColumn::FormatterDecimals, &phyRegisters},
    {"system message", MSGID_SYSTEMMESSAGE, TimeColumn::FourDecimals, &systemText},
    {"configuration text", MSGID_CONFIGURATIONDATA, TimeColumn::FourDecimals, &configurationText},
    {"logging stopped", MSGID_DATALOGGINGSTOPPED, TimeColumn::FourDecimals, &caption<kStopped>},
    {"logging started", MSGID_DATALOGGINGSTARTED, TimeColumn::FourDecimals, &caption<kStarted>},
    {"start-up", MSGID_STARTUP, TimeColumn::FourDecimals, &caption<kStartup>},
    {"shutdown", MSGID_SHUTDOWN, TimeColumn::FormatterDecimals, &shutdown},
    {"temperature", MSGID_TEMPERATURE, TimeColumn::FourDecimals, &temperature},
    {"file time", MSGID_FILETIME, TimeColumn::FourDecimals, &fileTime},
    {"trigger clear", MSGID_TRIGGERCLEAR, TimeColumn::FourDecimals, &caption<kTriggerClear>},
    {"time-zone text", MSGID_TIMEZONE, TimeColumn::FourDecimals, &timeZoneText},
    {"lost sends", MSGID_LOST, TimeColumn::FourDecimals, &lostSends},
    {"meta info time zone", MSGID_METAINFO, TimeColumn::FormatterDecimals, &metaInfoTimeZone},
    {"lost messages", MSGID_LOST_EXT, TimeColumn::FourDecimals, &lostMessages},
    {"padding", MSGID_PADDING, TimeColumn::FormatterDecimals, &padding},
    {"end of file", MSGID_ENDOFFILE, TimeColumn::FormatterDecimals, &endOfFile},
};

// The time column worked out from the calendar, apart from the formatter's own code: whole
// seconds as an unsigned 32-bit count, the fraction cut to the decimals.
std::string expectedTimeColumn(uint64_t timeStamp, int decimals) {
  const auto seconds = static_cast<uint32_t>(timeStamp / 1000000U);
  const std::chrono::sys_seconds instant{std::chrono::seconds{seconds}};
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{instant - day};
  uint32_t fraction = static_cast<uint32_t>(timeStamp % 1000000U);
  for (int i = decimals; i < 6; ++i) fraction /= 10;
  return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}.{:0{}}", static_cast<unsigned>(date.day()),
                     static_cast<unsigned>(date.month()), static_cast<int>(date.year()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count(), fraction, decimals);
}

uint64_t seedOfRun() {
  const char* given = std::getenv("KRNX_LAYOUT_SEED");
  return given != nullptr && *given != '\0' ? std::strtoull(given, nullptr, 10) : 20240531ULL;
}

// Where the line breaks a rule, or empty.
std::string layoutFault(const std::string& line, bool saysRecordedText, const std::string& time,
                        const Sample& sample) {
  if (line.compare(0, time.size(), time) != 0) return "time column";
  if (line.compare(time.size(), sample.head.size(), sample.head) != 0) return "blanks, tag or bar";
  if (sample.exact && line.size() != time.size() + sample.head.size()) return "text after the tag";
  if (line.find('\0') != std::string::npos) return "NUL";
  const bool lineEnd = line.find_first_of("\r\n") != std::string::npos;
  if (!sample.mayHoldLineEnd && lineEnd) return "line end";
  if (lineEnd && !saysRecordedText) return "line end of a line said to copy no recorded text";
  return {};
}

TEST(LineLayoutPropertyTest, EveryKindKeepsItsColumnsOverRandomRecords) {
  const uint64_t seed = seedOfRun();
  SCOPED_TRACE("KRNX_LAYOUT_SEED=" + std::to_string(seed));
  Rng rng(seed);
  for (const LayoutKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    int faults = 0;
    for (int i = 0; i < kSamples && faults < 3; ++i) {
      const Sample sample = kind.generate(rng);
      // Seconds past the 32-bit count as well, which wrap.
      const uint64_t timeStamp = rng() % (1ULL << 33) * 1000000ULL + rng() % 1000000ULL;
      const uint8_t decimals = below(rng, 2) == 0 ? 4 : 6;
      const Bytes record = msgtest::buildRecord(kind.messageId, timeStamp, sample.payload);
      std::unique_ptr<MessageBase> message;
      ASSERT_NO_THROW(message = linecases::decode(record));
      ASSERT_EQ(dynamic_cast<const InvalidMessage*>(message.get()), nullptr)
          << "the generator made a record its decoder refuses: " << message->toString();
      MessageTextFormatter formatter;
      formatter.setTimeStampDecimals(decimals);
      TextLine buffer;
      const bool saysRecordedText = formatter.format(*message, buffer);
      const std::string line = fmt::to_string(buffer);
      const std::string time =
          expectedTimeColumn(timeStamp, kind.time == TimeColumn::FourDecimals ? 4 : decimals);
      const std::string fault = layoutFault(line, saysRecordedText, time, sample);
      if (!fault.empty()) {
        ++faults;
        ADD_FAILURE() << fault << " at sample " << i << " with " << int{decimals} << " decimals:\n  line: "
                      << testing::PrintToString(line) << "\n  want: " << testing::PrintToString(time + sample.head);
      }
    }
  }
}

// Lines in a zone keep the same columns: the zone moves the time, never the tag.
TEST(LineLayoutPropertyTest, ColumnsHoldInATimeZone) {
  const uint64_t seed = seedOfRun() + 1;
  SCOPED_TRACE("KRNX_LAYOUT_SEED=" + std::to_string(seed - 1));
  Rng rng(seed);
  for (const LayoutKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (int i = 0; i < kSamples / 10; ++i) {
      const Sample sample = kind.generate(rng);
      const uint64_t timeStamp = rng() % (1ULL << 31) * 1000000ULL + rng() % 1000000ULL;
      std::unique_ptr<MessageBase> message;
      ASSERT_NO_THROW(message = linecases::decode(msgtest::buildRecord(kind.messageId, timeStamp, sample.payload)));
      ASSERT_EQ(dynamic_cast<const InvalidMessage*>(message.get()), nullptr) << message->toString();
      const std::string line = linecases::lineOf(*message, 6, linecases::kCentralEuropeRule);
      const size_t width = kind.time == TimeColumn::FourDecimals ? 24 : 26;
      ASSERT_GE(line.size(), width);
      // DD.MM.YYYY HH:MM:SS.F...: digits everywhere but the separators.
      const std::string column = line.substr(0, width);
      for (size_t at = 0; at < width; ++at) {
        const char expected = at == 2 || at == 5 ? '.' : at == 10 ? ' ' : at == 13 || at == 16 ? ':' : at == 19 ? '.' : '0';
        if (expected == '0') {
          EXPECT_TRUE(column[at] >= '0' && column[at] <= '9') << testing::PrintToString(line);
        } else {
          EXPECT_EQ(column[at], expected) << testing::PrintToString(line);
        }
      }
      EXPECT_EQ(line.compare(width, sample.head.size(), sample.head), 0) << testing::PrintToString(line);
    }
  }
}

}  // namespace linelayout_test
