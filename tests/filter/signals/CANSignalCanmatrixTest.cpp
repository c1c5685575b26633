// CAN signal values against an independent decoder: a seeded set of messages and signals (Intel
// and Motorola, signed, unsigned, float and double, multiplexed, classic and CAN FD lengths) is
// handed to tests/support/canmatrixdecode.py, which writes it as a DBC file with canmatrix,
// reads that file back and decodes random frames with it. The same frames go through
// CANSignal::decodeMessage; every frame must write exactly the signals canmatrix decodes, with
// the same raw bits and physical value.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter/signals/CANSignal.h"
#include "messages/can/CANExtTraceMessage.h"
#include "support/TempDir.h"

namespace CANSignalCanmatrixTest {
namespace {

struct GenSignal {
  std::string name;
  uint16_t startbit;  // DBC numbering: Motorola names the most significant bit
  uint8_t bits;
  bool bigEndian;
  int32_t type;
  std::string factor;  // decimal texts, as the DBC file carries them
  std::string offset;
  std::string mux;  // "", "M" (the multiplexer) or "m<value>"
};

struct GenMessage {
  std::string name;
  uint32_t id;
  bool extended;
  bool fd;
  unsigned size;
  std::vector<GenSignal> signals;
};

struct GenFrame {
  size_t message;
  std::vector<uint8_t> data;
};

struct Model {
  std::vector<GenMessage> messages;
  std::vector<GenFrame> frames;
};

using Random = std::mt19937_64;

unsigned below(Random& random, unsigned n) { return static_cast<unsigned>(random() % n); }

template <typename T, size_t N>
const T& pick(Random& random, const T (&items)[N]) {
  return items[below(random, N)];
}

// A place for `bits` bits in a payload of `size` bytes that spans at most 8 bytes, as a DBC
// start bit. The bits run from `first` on in the signal's own order: upwards from the least
// significant bit for Intel, from the most significant bit through each byte top-down and on to
// the next byte for Motorola.
uint16_t place(Random& random, unsigned size, unsigned bits, bool bigEndian) {
  for (;;) {
    const unsigned first = below(random, 8 * size - bits + 1);
    const unsigned last = first + bits - 1;
    if (last / 8 - first / 8 + 1 > 8) continue;
    return static_cast<uint16_t>(bigEndian ? first / 8 * 8 + 7 - first % 8 : first);
  }
}

GenSignal randomSignal(Random& random, const std::string& name, unsigned size) {
  static const char* const kFactors[] = {"1", "0.5", "0.1", "0.25", "2", "0.01", "10", "-1"};
  static const char* const kOffsets[] = {"0", "0", "-40", "12.5", "1000", "-0.5"};
  GenSignal s;
  s.name = name;
  s.bigEndian = below(random, 2) == 0;
  const unsigned kind = below(random, 20);
  if (kind < 2 && size >= 8) {
    s.type = SVT_DOUBLE;
    s.bits = 64;
  } else if (kind < 4 && size >= 4) {
    s.type = SVT_FLOAT;
    s.bits = 32;
  } else {
    s.type = kind < 12 ? SVT_UNSIGNED : SVT_SIGNED;
    // Mostly the short fields of real buses, now and then one up to the whole 64 bits.
    const unsigned widest = std::min(64u, 8 * size);
    s.bits = static_cast<uint8_t>(below(random, 4) == 0 ? 1 + below(random, widest) : 1 + below(random, std::min(16u, widest)));
  }
  s.startbit = place(random, size, s.bits, s.bigEndian);
  s.factor = pick(random, kFactors);
  s.offset = pick(random, kOffsets);
  return s;
}

Model generate(uint64_t seed) {
  Random random(seed);
  Model model;
  std::set<uint64_t> usedIds;
  static const unsigned kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
  for (size_t m = 0; m < 30; ++m) {
    GenMessage message;
    message.name = "Msg" + std::to_string(m);
    message.extended = below(random, 4) == 0;
    do {
      message.id = message.extended ? static_cast<uint32_t>(random() & 0x1FFFFFFF) : below(random, 0x800);
    } while (!usedIds.insert(uint64_t{message.id} | uint64_t{message.extended} << 32).second);
    message.fd = below(random, 3) == 0;
    message.size = message.fd ? pick(random, kFdSizes) : (below(random, 4) == 0 ? 1 + below(random, 8) : 8);
    const unsigned plain = 1 + below(random, 6);
    for (unsigned s = 0; s < plain; ++s)
      message.signals.push_back(randomSignal(random, message.name + "_s" + std::to_string(s), message.size));
    if (below(random, 3) == 0) {
      GenSignal multiplexer = randomSignal(random, message.name + "_mux", message.size);
      multiplexer.type = SVT_UNSIGNED;
      multiplexer.bits = static_cast<uint8_t>(2 + below(random, 2));
      multiplexer.startbit = place(random, message.size, multiplexer.bits, multiplexer.bigEndian);
      multiplexer.factor = "1";
      multiplexer.offset = "0";
      multiplexer.mux = "M";
      message.signals.push_back(multiplexer);
      const unsigned values = 1u << multiplexer.bits;
      for (unsigned v = 0; v < values; ++v) {
        if (below(random, 3) == 0) continue;  // values that select nothing
        const unsigned count = 1 + below(random, 3);
        for (unsigned k = 0; k < count; ++k) {
          GenSignal s =
              randomSignal(random, message.name + "_m" + std::to_string(v) + "_" + std::to_string(k), message.size);
          s.mux = "m" + std::to_string(v);
          message.signals.push_back(s);
        }
      }
    }
    model.messages.push_back(message);
  }
  for (size_t f = 0; f < 600; ++f) {
    GenFrame frame;
    frame.message = below(random, static_cast<unsigned>(model.messages.size()));
    frame.data.resize(model.messages[frame.message].size);
    for (auto& b : frame.data) b = static_cast<uint8_t>(random());
    model.frames.push_back(frame);
  }
  return model;
}

const char* typeName(int32_t type) {
  switch (type) {
    case SVT_SIGNED: return "signed";
    case SVT_FLOAT: return "float";
    case SVT_DOUBLE: return "double";
    default: return "unsigned";
  }
}

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Names and numbers only: nothing in the model needs JSON escapes.
std::string modelJson(const Model& model) {
  std::ostringstream out;
  out << "{\"messages\": [";
  for (size_t m = 0; m < model.messages.size(); ++m) {
    const GenMessage& message = model.messages[m];
    out << (m ? ",\n" : "\n") << "{\"name\": \"" << message.name << "\", \"id\": " << message.id
        << ", \"extended\": " << (message.extended ? "true" : "false") << ", \"fd\": " << (message.fd ? "true" : "false")
        << ", \"size\": " << message.size << ", \"signals\": [";
    for (size_t s = 0; s < message.signals.size(); ++s) {
      const GenSignal& g = message.signals[s];
      out << (s ? ", " : "") << "{\"name\": \"" << g.name << "\", \"start\": " << g.startbit
          << ", \"length\": " << unsigned{g.bits} << ", \"intel\": " << (g.bigEndian ? "false" : "true")
          << ", \"type\": \"" << typeName(g.type) << "\", \"factor\": \"" << g.factor << "\", \"offset\": \""
          << g.offset << "\", \"mux\": \"" << g.mux << "\"}";
    }
    out << "]}";
  }
  out << "],\n\"frames\": [";
  for (size_t f = 0; f < model.frames.size(); ++f)
    out << (f ? ",\n" : "\n") << "{\"message\": \"" << model.messages[model.frames[f].message].name << "\", \"data\": \""
        << hex(model.frames[f].data) << "\"}";
  out << "]}\n";
  return out.str();
}

struct Decoded {
  uint64_t raw;  // integers: 64-bit two's complement; float and double: the bits of the double
  double phys;
};

// frame index -> signal name -> value, from the script's one-value-per-line output.
std::map<size_t, std::map<std::string, Decoded>> readDecoded(const std::string& text) {
  std::map<size_t, std::map<std::string, Decoded>> values;
  const std::regex line(R"re(^\[(\d+), "([^"]+)", "([0-9a-f]{16})", "([^"]+)"\],?\]?\}?$)re");
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::smatch m;
    if (!std::regex_match(row, m, line)) continue;
    Decoded d{};
    d.raw = std::strtoull(m[3].str().c_str(), nullptr, 16);
    const std::string phys = m[4].str();
    const auto parsed = std::from_chars(phys.data(), phys.data() + phys.size(), d.phys);
    EXPECT_TRUE(parsed.ec == std::errc() && parsed.ptr == phys.data() + phys.size()) << row;
    values[std::stoul(m[1].str())][m[2].str()] = d;
  }
  return values;
}

// A decimal text as a double, whatever the process locale.
double number(const std::string& text) {
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(parsed.ec == std::errc() && parsed.ptr == text.data() + text.size()) << text;
  return value;
}

uint64_t doubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Our raw value in the form the script gives it.
uint64_t comparableRaw(uint64_t raw, int32_t type) {
  if (type != SVT_FLOAT) return raw;
  const uint32_t low = static_cast<uint32_t>(raw);
  float f;
  std::memcpy(&f, &low, sizeof(f));
  return doubleBits(f);
}

bool sameRaw(uint64_t ours, uint64_t theirs, int32_t type) {
  if (type == SVT_FLOAT || type == SVT_DOUBLE) {
    double a;
    double b;
    std::memcpy(&a, &ours, sizeof(a));
    std::memcpy(&b, &theirs, sizeof(b));
    // A NaN's payload may change on its way through Python's float.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  }
  return ours == theirs;
}

// canmatrix computes in exact decimals and rounds once; the signal computes in doubles.
bool samePhys(double ours, double theirs, double offset) {
  if (std::isnan(ours) || std::isnan(theirs)) return std::isnan(ours) && std::isnan(theirs);
  if (std::isinf(ours) || std::isinf(theirs)) return ours == theirs;
  return std::fabs(ours - theirs) <= 1e-12 * (std::fabs(theirs) + std::fabs(offset) + 1);
}

uint64_t seedOfRun() {
  const char* text = std::getenv("KRNX_TEST_SEED");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : 0x34C0FFEEull;
}

// Private records are written by decodeMessage itself, records in shared memory through write:
// both must agree with canmatrix. Each set has its own logger number, so that a frame reaches only
// the set it is decoded for.
TEST(CANSignalCanmatrix, ValuesEqualThoseCanmatrixDecodes) {
  const uint64_t seed = seedOfRun();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (KRNX_TEST_SEED repeats a run)");
  const Model model = generate(seed);
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("model.json"), modelJson(model));
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, "'" KRNX_CANMATRIXDECODE_SCRIPT "' '" + dir.file("model.json") + "' '" +
                                            dir.file("model.dbc") + "' '" + dir.file("decoded.json") + "'",
                                   &output),
            0)
      << output;
  const auto expected = readDecoded(testsupport::readFile(dir.file("decoded.json")));
  ASSERT_FALSE(expected.empty());

  struct Records {
    const char* name;
    bool sharedMemory;
    uint8_t qlxId;
  };
  for (const Records& records : {Records{"private records", false, 0}, Records{"shared records", true, 1}}) {
    SCOPED_TRACE(records.name);
    signalRegistry_t registry;
    std::vector<std::unique_ptr<CANSignal>> signals;
    std::map<uint64_t, const GenSignal*> byId;
    for (const GenMessage& message : model.messages) {
      for (const GenSignal& g : message.signals) {
        canSignalDef_t def;
        def.instance = std::to_string(records.qlxId) + "." + g.name;
        def.signal = g.name;
        def.busType = 1;
        def.type = g.type;
        def.startbit = g.startbit;
        def.bits = g.bits;
        def.scale = number(g.factor);
        def.offset = number(g.offset);
        def.endian = g.bigEndian;
        def.multiplexer = g.mux == "M";
        def.multiplexed = !g.mux.empty() && !def.multiplexer;
        def.mux = def.multiplexed ? static_cast<uint16_t>(std::stoul(g.mux.substr(1))) : 0;
        def.qlxId = records.qlxId;
        def.msgId = message.id;
        def.extended = message.extended;
        def.canFD = message.fd;
        signals.push_back(std::make_unique<CANSignal>(def, records.sharedMemory, &registry));
        ASSERT_NE(signals.back()->getId(), kRefusedSignalId) << g.name;
        ASSERT_EQ(!signals.back()->getSharedName().empty(), records.sharedMemory) << g.name;
        byId[signals.back()->getId()] = &g;
      }
    }
    std::vector<uint64_t> ids;
    for (size_t f = 0; f < model.frames.size(); ++f) {
      const GenFrame& frame = model.frames[f];
      const GenMessage& message = model.messages[frame.message];
      SCOPED_TRACE("frame " + std::to_string(f) + " of " + message.name + ": " + hex(frame.data));
      const int32_t format = message.fd ? (message.extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                                        : (message.extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
      const uint64_t timestamp = 5000 + f;
      const CANExtTraceMessage trace(timestamp, 0, CAN_FRAME_RX, 0, format, static_cast<uint8_t>(frame.data.size()),
                                     message.id, frame.data.data());
      CANSignal::decodeMessage(trace, ids, records.qlxId, &registry);

      const auto theirs = expected.find(f);
      ASSERT_NE(theirs, expected.end());
      std::vector<std::string> written;
      for (uint64_t id : ids) written.push_back(byId.count(id) ? byId[id]->name : "unknown id " + std::to_string(id));
      std::sort(written.begin(), written.end());
      std::vector<std::string> decodedThere;
      for (const auto& [name, value] : theirs->second) decodedThere.push_back(name);
      ASSERT_EQ(written, decodedThere);

      for (uint64_t id : ids) {
        const GenSignal& g = *byId[id];
        const Decoded& d = theirs->second.at(g.name);
        BaseSignal* signal = registry.byId.at(id);
        uint64_t raw = 0;
        uint64_t at = 0;
        EXPECT_TRUE(signal->read(raw, at)) << g.name;
        EXPECT_EQ(at, timestamp) << g.name;
        EXPECT_TRUE(sameRaw(comparableRaw(raw, g.type), d.raw, g.type))
            << g.name << ": ours 0x" << std::hex << comparableRaw(raw, g.type) << ", canmatrix 0x" << d.raw;
        double phys = 0;
        signal->read(phys, at);
        EXPECT_TRUE(samePhys(phys, d.phys, number(g.offset)))
            << g.name << ": ours " << phys << ", canmatrix " << d.phys;
      }
    }
  }
}

}  // namespace
}  // namespace CANSignalCanmatrixTest
