#pragma once

// CCP and XCP traffic of three measured ECUs as a logger records it, for the demo logger: the
// records (CCP commands 0x17, CCP DTOs 0x18, XCP packets 0x19, ECU log notes 0x1E) built from
// their byte layouts alone, never with the library's message classes, so that a misreading of
// a layout by the library shows in the converted files.
//
// The ECUs are those of the device-file fixtures (tests/ccpxcp/data): CCP device 1 "Engine"
// (commands on CAN id 1792, answers on 1793, DAQ list 0 with PIDs 0x0A and 0x0B on 1795,
// GearSelector polled with SHORT_UP at 0x40002000 extension 1), XCP device 2 "Gearbox" (XCP
// on CAN: commands on 2016, answers on 2024, DAQ list 0 on 2025) and XCP device 4 "Battery"
// (XCP on Ethernet over UDP, relative ODT numbers with the DAQ list in a byte). The Gearbox's
// measurement gains one polled signal (gearboxPolledSignal), so that XCP polling is measured
// too, and the demo renames it (kGearboxName).
//
// Besides the records, each ECU's frames in the line form of the CCP/XCP oracle
// (tests/support/ccpxcporacle.py: "cro|dto TIME_US CAN_ID HEXBYTES") and the ECU log notes as
// JSON, for the checks of the converted files. Header-only and free of the test framework.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/MixedRecording.h"
#include "support/TraceRecords.h"

namespace ccpxcprec {

// The source number of these items beside mixedrec's sources.
constexpr int kSource = 101;

constexpr uint8_t kEngine = 1;
constexpr uint8_t kGearbox = 2;
constexpr uint8_t kBattery = 4;
// The name the demo gives the Gearbox in its device files: separators and ".." that must not
// reach a path.
constexpr const char* kGearboxName = "../Gear/box\\x";

// The polled signal that the demo adds to the Gearbox's measurement (inside its
// <measurement>): a signed word at 0xD0002000, physical = raw / 10 (the device's CM_press).
inline const char* gearboxPolledSignal() {
  return "<signal><signalNo>11</signalNo><name>GearOilTemp</name><dataType>SWORD</dataType>"
         "<execution><mode>polling</mode><interval>100</interval></execution>"
         "<address><addressU32>D0002000</addressU32><extension>0</extension></address>"
         "<physUnit>degC</physUnit><compuMethodRef>CM_press</compuMethodRef></signal>";
}

struct Note {
  uint64_t time;
  int type;      // 0 INFO, 1 ERROR, 2 WARNING, 3 TX, 4 RX
  int protocol;  // 1 CCP, 2 XCP
  int channel;
  std::string text;
};

struct Traffic {
  std::vector<mixedrec::Item> items;
  std::map<int, std::string> frames;  // device id -> the oracle's frames file
  std::vector<Note> notes;
};

namespace detail {

using Bytes = std::vector<uint8_t>;

inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline void put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// CCP command (0x17) and DTO (0x18) records share their layout: channel and frame type, state
// and length, the ECU, the identifier word, the data, two reserved bytes.
inline Bytes ccpFrame(uint8_t channel, uint8_t frameType, uint8_t ecu, uint32_t canId, const Bytes& data) {
  Bytes out = {static_cast<uint8_t>(channel << 4 | frameType), static_cast<uint8_t>(data.size()), ecu};
  put32(out, canId);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), {0, 0});
  return out;
}

// The XCP packet (0x19) fields after the transport header: identification (type, PID, second
// byte, DAQ list), no time stamp, the data bytes after the identification. Command-type packets
// take identification type 5; DAQ packets the device's: 0 absolute ODT numbers (second byte the
// list's first PID, 0 for the Gearbox's list), 1 a relative ODT and the DAQ list in a byte.
inline void putXcpPacket(Bytes& out, uint8_t direction, uint8_t daqIdType, uint8_t pid, uint8_t daq, const Bytes& data) {
  const bool command = direction == 2 || pid >= 0xFC;
  out.insert(out.end(), {static_cast<uint8_t>(command ? 5 : daqIdType), pid, 0, 0, static_cast<uint8_t>(command ? 0 : daq),
                         0, 0, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())});
  out.insert(out.end(), data.begin(), data.end());
}

// An XCP packet on CAN: transport 2, direction (1 slave to master, 2 master to slave), ECU, no
// transport header, the packet of absolute ODT numbers (data: the bytes after the PID), no tail,
// CAN id, format, channel.
inline Bytes xcpOnCan(uint8_t direction, uint8_t ecu, uint8_t pid, const Bytes& data, uint32_t canId,
                      uint8_t channel) {
  Bytes out = {2, direction, ecu, 0};
  putXcpPacket(out, direction, 0, pid, 0, data);
  out.push_back(0);
  put32(out, canId);
  out.insert(out.end(), {0, channel});
  return out;
}

inline void putText(Bytes& out, const std::string& text) {
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// An XCP packet on Ethernet over UDP: transport 1, direction, ECU, the 4-byte header (LEN of the
// packet and CTR, little-endian), the packet of relative ODT numbers with the DAQ list in a byte
// (packet: PID, then the DAQ byte for DAQ packets, then the data), no tail, then destination,
// source and mask as texts, the port and the protocol (0 UDP).
inline Bytes xcpOnEthernet(uint8_t direction, uint8_t ecu, const Bytes& packet, uint16_t counter,
                           const std::string& destination, const std::string& source, const std::string& mask,
                           uint16_t port) {
  const bool command = direction == 2 || packet[0] >= 0xFC;
  const size_t skip = command ? 1 : 2;
  Bytes out = {1, direction, ecu, 4, static_cast<uint8_t>(packet.size()), static_cast<uint8_t>(packet.size() >> 8),
               static_cast<uint8_t>(counter), static_cast<uint8_t>(counter >> 8)};
  putXcpPacket(out, direction, 1, packet[0], command ? 0 : packet[1], Bytes(packet.begin() + skip, packet.end()));
  out.push_back(0);
  putText(out, destination);
  putText(out, source);
  putText(out, mask);
  out.insert(out.end(), {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0});
  return out;
}

inline Bytes ecuLog(uint8_t type, uint8_t protocol, uint8_t channel, const std::string& note) {
  Bytes out = {type, protocol, channel};
  out.insert(out.end(), note.begin(), note.end());
  return out;
}

}  // namespace detail

// The ECUs measured over `cycles` cycles of 10 ms from `start` on, each connecting first; Engine
// and Gearbox disconnect and connect again halfway.
inline Traffic traffic(uint64_t start, int cycles) {
  using namespace detail;
  Traffic out;
  auto add = [&out](uint64_t time, uint16_t id, const Bytes& payload) {
    mixedrec::Item item;
    item.time = time;
    item.source = kSource;
    item.json = tracerecords::rawRecord(time, id, text(payload));
    out.items.push_back(std::move(item));
  };
  auto frame = [&out](int device, bool command, uint64_t time, uint32_t canId, const Bytes& bytes) {
    out.frames[device] += std::string(command ? "cro " : "dto ") + std::to_string(time) + " " +
                          std::to_string(canId) + " " + mixedrec::hexOf(bytes, false) + "\n";
  };
  // CCP Engine on CAN channel 0.
  auto ccp = [&](uint64_t time, bool command, uint32_t canId, const Bytes& data) {
    add(time, command ? 0x17 : 0x18, ccpFrame(0, command ? 2 : 0, kEngine, canId, data));
    frame(kEngine, command, time, canId, data);
  };
  // XCP Gearbox on CAN channel 1; bytes hold the PID first.
  auto xcp = [&](uint64_t time, bool command, uint32_t canId, const Bytes& bytes) {
    add(time, 0x19, xcpOnCan(command ? 2 : 1, kGearbox, bytes[0], Bytes(bytes.begin() + 1, bytes.end()), canId, 1));
    frame(kGearbox, command, time, canId, bytes);
  };
  // XCP Battery on Ethernet: the ECU at 192.168.10.2:5555, the logger at 192.168.10.1/24.
  uint16_t counter = 0;
  auto ethernet = [&](uint64_t time, bool command, const Bytes& packet) {
    const std::string ecu = "192.168.10.2", logger = "192.168.10.1", mask = "255.255.255.0";
    add(time, 0x19, xcpOnEthernet(command ? 2 : 1, kBattery, packet, counter++, command ? ecu : logger,
                                  command ? logger : ecu, mask, 5555));
    frame(kBattery, command, time, 0, packet);
  };
  auto note = [&](uint64_t time, int type, int protocol, int channel, const std::string& text) {
    add(time, 0x1E, ecuLog(static_cast<uint8_t>(type), static_cast<uint8_t>(protocol), static_cast<uint8_t>(channel), text));
    out.notes.push_back({time, type, protocol, channel, text});
  };

  note(start, 0, 1, kEngine, "Engine: connecting");
  ccp(start + 100, true, 1792, {0x01, 0x00, 0x00, 0x02, 0, 0, 0, 0});  // CONNECT station 0x0200
  ccp(start + 300, false, 1793, {0xFF, 0x00, 0x00, 0, 0, 0, 0, 0});
  note(start + 400, 0, 2, kGearbox, "Gearbox: connecting");
  xcp(start + 500, true, 2016, {0xFF, 0x00});  // CONNECT
  xcp(start + 700, false, 2024, {0xFF, 0x05, 0xC0, 0x08, 0x08, 0x00, 0x01, 0x01});
  ethernet(start + 800, true, {0xFF, 0x00});  // CONNECT
  ethernet(start + 900, false, {0xFF, 0x05, 0xFF, 0x00, 0xDC, 0x05, 0x01, 0x01});
  for (int c = 0; c < cycles; ++c) {
    const uint64_t t = start + 1000 + static_cast<uint64_t>(c) * 10000 + static_cast<uint64_t>(c % 7) * 13;
    const auto speed = static_cast<uint16_t>(800 + c * 37 % 6000);
    ccp(t, false, 1795, {0x0A, static_cast<uint8_t>(speed >> 8), static_cast<uint8_t>(speed), 0, 0, 0, 0, 0});
    ccp(t + 55, false, 1795, {0x0B, static_cast<uint8_t>(0xD0 + c * 11), 0, 0, 0, 0, 0, 0});
    const auto pressure = static_cast<uint32_t>(1000 + c * 997);
    xcp(t + 120, false, 2025,
        {0x00, static_cast<uint8_t>(pressure), static_cast<uint8_t>(pressure >> 8), static_cast<uint8_t>(pressure >> 16),
         static_cast<uint8_t>(pressure >> 24)});
    // The cell voltage, a signed word in Intel order (the device names no byte order), on ODT 0
    // of DAQ list 0, every other cycle; 21 and 22 lie outside the ranges of its table.
    if (c % 2 == 0) {
      const auto cell = static_cast<uint16_t>(c % 23);
      ethernet(t + 150, false, {0x00, 0x00, static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8)});
    }
    if (c % 3 == 0) {
      // SHORT_UP of one byte at 0x40002000, extension 1, the address in Intel order.
      ccp(t + 2000, true, 1792, {0x0F, static_cast<uint8_t>(c), 0x01, 0x01, 0x00, 0x20, 0x00, 0x40});
      ccp(t + 2300, false, 1793, {0xFF, 0x00, static_cast<uint8_t>(c), static_cast<uint8_t>(0xF0 | (c / 3) % 4)});
    }
    if (c % 30 == 13) {
      // A SHORT_UP the ECU refuses (ACCESS_DENIED), then GET_S_STATUS and its answer: neither
      // answer carries the polled memory.
      ccp(t + 8000, true, 1792, {0x0F, 0x70, 0x01, 0x01, 0x00, 0x20, 0x00, 0x40});
      ccp(t + 8200, false, 1793, {0xFF, 0x33, 0x70, 0, 0, 0, 0, 0});
      ccp(t + 8400, true, 1792, {0x0D, 0x71, 0, 0, 0, 0, 0, 0});
      ccp(t + 8600, false, 1793, {0xFF, 0x00, 0x71, 0x0E, 0, 0, 0, 0});
    }
    if (c % 30 == 23) {
      // An event message of the ECU between a SHORT_UP and its answer.
      ccp(t + 8000, true, 1792, {0x0F, 0x72, 0x01, 0x01, 0x00, 0x20, 0x00, 0x40});
      ccp(t + 8200, false, 1793, {0xFE, 0x00, 0x72, 0x0D, 0, 0, 0, 0});
      ccp(t + 8400, false, 1793, {0xFF, 0x00, 0x72, 0xF2, 0, 0, 0, 0});
    }
    if (c % 30 == 17) {
      // A SHORT_UPLOAD the ECU refuses (ERR_OUT_OF_RANGE), then GET_STATUS and its answer.
      xcp(t + 8000, true, 2016, {0xF4, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00, 0xD0});
      xcp(t + 8200, false, 2024, {0xFE, 0x22});
      xcp(t + 8400, true, 2016, {0xFD});
      xcp(t + 8600, false, 2024, {0xFF, 0x00, 0x15, 0x00, 0x00, 0x00});
    }
    if (c % 4 == 1) {
      // SHORT_UPLOAD of two bytes at 0xD0002000.
      const auto temp = static_cast<uint16_t>(-200 + c * 29);
      xcp(t + 3000, true, 2016, {0xF4, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00, 0xD0});
      xcp(t + 3200, false, 2024, {0xFF, static_cast<uint8_t>(temp), static_cast<uint8_t>(temp >> 8)});
    }
    if (c % 10 == 5) {
      // GET_DAQ_CLOCK and its answer: reserved bytes, then the ECU's 32-bit clock.
      const auto clock = static_cast<uint32_t>(c * 10000 + 77);
      xcp(t + 4000, true, 2016, {0xDC});
      xcp(t + 4200, false, 2024,
          {0xFF, 0x00, 0x00, 0x00, static_cast<uint8_t>(clock), static_cast<uint8_t>(clock >> 8),
           static_cast<uint8_t>(clock >> 16), static_cast<uint8_t>(clock >> 24)});
    }
    if (c == cycles / 2) {
      // Both ECUs end their session and connect again: the measurement goes on in a new output.
      ccp(t + 6000, true, 1792, {0x07, 0x00, 0x01, 0x00, 0x00, 0x02});  // DISCONNECT, end of session
      ccp(t + 6200, false, 1793, {0xFF, 0x00, 0x00});
      xcp(t + 6500, true, 2016, {0xFE});
      xcp(t + 6700, false, 2024, {0xFF});
      ccp(t + 7000, true, 1792, {0x01, 0x01, 0x00, 0x02, 0, 0, 0, 0});
      ccp(t + 7200, false, 1793, {0xFF, 0x00, 0x01, 0, 0, 0, 0, 0});
      xcp(t + 7500, true, 2016, {0xFF, 0x00});
      xcp(t + 7700, false, 2024, {0xFF, 0x05, 0xC0, 0x08, 0x08, 0x00, 0x01, 0x01});
    }
    if (c % 25 == 7) {
      note(t + 5000, 1 + c % 4, 1, kEngine, "Engine note " + std::to_string(c));
      note(t + 5100, 1 + (c + 1) % 4, 2, kGearbox, "Gearbox note " + std::to_string(c));
      note(t + 5200, 0, 2, kGearbox, "Gearbox info " + std::to_string(c));
    }
  }
  return out;
}

}  // namespace ccpxcprec
