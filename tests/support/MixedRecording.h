#pragma once

// A seeded recording of every bus type the converters take, as records for the independent
// trace file writer, together with the logger configuration that names a channel for every
// source and what each item carries (so that readers of the converted files can be checked
// against it). The conversion tests use it, and so does the demo logger, which serves a large
// one.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mixedrec {

// The recorded sources. The bus sources come first, in the order the generator draws them.
enum Source {
  kCan,
  kCanFd,
  kLin,
  kFlexRay,
  kEthernet,
  kEthernetSpy,
  kSerial,
  kMost25,
  kGps,
  kTraceClient,
  kDlt,
  kEsoTrace,
  kAnalog,
  kDigital,
  kSourceCount,
  kMarker = 100
};

// A source's public channel type code and the logger's channel number.
struct SourceInfo {
  int32_t chType;
  uint8_t index;
};
const SourceInfo& sourceInfo(Source source);

struct Options {
  int count = 1500;
  uint32_t seed = 20261220;
  uint64_t start = 1700000000000000;  // the first item comes 1 ms to 4 ms after this (UTC µs)
  // Analog and digital inputs: a sample of each every 50 items.
  bool inputs = false;
  // Protocols over the buses: a trace-client device and a DLT ECU on serial lines, an EsoTrace
  // source sending to an Ethernet socket.
  bool protocols = false;
  // Ethernet frames of the socket port as received (raw) besides those of the spied port.
  // Only the text formats take raw frames; the bus formats leave them to the side file.
  bool rawEthernet = true;
  // GPS fixes that move along a track instead of jumping about the area.
  bool track = false;
};

// A deliberate error of a bus frame, which readers must find as that error.
enum class Fault {
  kNone,
  kLinChecksum,       // the checksum byte is wrong
  kLinParity,         // the parity bits of the protected identifier are wrong
  kFlexRayHeaderCrc,  // the header CRC is wrong (the frame CRC covers the wrong one)
  kFlexRayFrameCrc,   // the frame CRC is wrong
};

// One recorded item: its writer record and what a reader should find of it.
struct Item {
  uint64_t time = 0;
  int source = 0;
  std::string json;
  uint32_t id = 0;  // CAN, LIN and FlexRay ids, trace-client entry numbers, marker numbers
  bool extended = false;
  std::vector<uint8_t> data;  // the bytes of the bus or stream as recorded (LIN: with the checksum)
  Fault fault = Fault::kNone;
  double latitude = 0, longitude = 0;
  uint8_t entry = 0;            // trace-client entry byte
  std::string first, second;    // trace-client texts
  std::string ecu, apid, text;  // DLT message
};

// The sources a recording with these options holds (markers aside).
std::vector<Source> sourcesOf(const Options& options);

// Items of every source at random gaps; a GPS fix every 50 items (its second of the day
// counting up), the inputs' samples beside it and a marker every 150. The same options give
// the same items.
std::vector<Item> recording(const Options& options);

// The logger's configuration files (name -> XML text): a channel for every source.
std::map<std::string, std::string> configurationFiles(const Options& options);

// Lower-case (or upper-case) hex of bytes.
std::string hexOf(const std::vector<uint8_t>& bytes, bool upper);

}  // namespace mixedrec
