#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "filter/records/EthernetSignalDef.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/EthernetFrameHash.h"

class EthernetTraceMessage;
class MIITraceMessage;

// A signal carried in IPv4 frames captured on an Ethernet link (MII spy mode). Each position of
// its definition names a frame filter (channel, addresses, ports, protocol, VLAN) and where the
// signal lies: directly in the TCP or UDP payload, or in the data of an IPDU, SPDU or SOME/IP
// message found by its identifier in that payload. The object built from a definition serves
// the first position and owns one child per further position; children share its id and value
// record, so whichever position a frame matches writes the one value.
//
// Decoding analyses a frame's headers once and looks them up in a process-wide cache of the
// signals whose filters accept such headers, so the filters are compared only on the first
// frame of each kind of header.
//
// Threads: constructing, destroying and decoding Ethernet signals must not overlap; the
// process-wide filter lists and caches have no lock.
class EthernetSignal final : public BaseSignal {
 public:
  // Builds the signal of the definition's first position and a child for every further one.
  // A definition whose positions do not fit 64 bits and 8 bytes, or an id already in the
  // registry, gives a refused object: its id is kRefusedSignalId and no frame reaches it.
  EthernetSignal(const ethernetSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~EthernetSignal() override;

  // Analyses one captured frame (from the destination MAC address on) seen on channel and
  // writes every signal whose filter accepts it and whose bytes the frame holds, with
  // timestamp (microseconds). decodedIds is emptied, then gets the id of each signal object
  // written (a parent and its children share one id, which can then occur more than once).
  // Returns whether any was written. registry takes no part: every Ethernet signal of the
  // process is decoded.
  static bool decode(uint8_t channel, const uint8_t* frame, size_t size, uint64_t timestamp,
                     std::vector<uint64_t>& decodedIds, signalRegistry_t* registry);
  static bool decode(uint8_t channel, const std::vector<uint8_t>& frame, uint64_t timestamp,
                     std::vector<uint64_t>& decodedIds, signalRegistry_t* registry);
  // An Ethernet record decodes only when it carries an MII capture (protocol 8) and its channel
  // has signals.
  static bool decodeMessage(const EthernetTraceMessage& message, std::vector<uint64_t>& decodedIds,
                            signalRegistry_t* registry);
  static bool decodeMessage(const MIITraceMessage& message, std::vector<uint64_t>& decodedIds,
                            signalRegistry_t* registry);
  // Whether the frame of a raw trace record (after the sync word: length, message ID, header
  // word, time stamp, payload from byte 14) reaches an Ethernet signal, without decoding it.
  // Ethernet receive records (ID 4) with an MII capture and MII records (ID 14) only.
  static bool signalsInUse(const uint8_t* record, size_t length, signalRegistry_t* registry);

  // hashFrame of the frame's headers and channel in the Ethernet id range.
  static uint64_t frameKey(const EthernetFrameInfo& frame, uint8_t channel);

  // Headers of frames remembered with the signals they reach (or none). A trace of ever new
  // addresses and ports would otherwise grow it without end: when full it starts again.
  static constexpr size_t kMaxCachedHeaders = 65536;

  // What the process-wide state holds, for diagnostics and tests.
  static bool channelInUse(uint8_t channel);
  static size_t filterCount();       // signal objects (children included) with a filter
  static size_t acceptedKeyCount();  // frame headers cached with the signals they reach
  static size_t rejectedKeyCount();  // frame headers cached as reaching no signal

  const ethernetSignalDef_t& getEthernetDefinition() const { return d_ethDef; }
  const EthernetFrameHash& getFrameHash() const { return frameHash; }
  const std::vector<std::unique_ptr<EthernetSignal>>& getChildren() const { return children; }

 private:
  // A further position of parent: def holds that one position.
  EthernetSignal(EthernetSignal& parent, const ethernetSignalDef_t& def);

  // Writes this object from a frame whose transport payload starts at payload; appends the id
  // when written.
  void decodeFrame(const uint8_t* frame, size_t size, uint64_t payload, uint64_t timestamp,
                   std::vector<uint64_t>& decodedIds);
  // Places the base's bit layout on the first byte the position touches and keeps what
  // decoding needs of the position.
  void placeOnFirstByte();
  void enterFilter();

  std::vector<std::unique_ptr<EthernetSignal>> children;
  ethernetSignalDef_t d_ethDef;
  EthernetFrameHash frameHash;
  bool d_countsChannel = false;  // a main signal that counts as a user of its channel
  // The position's values decoding reads per frame, side by side rather than in the
  // definition's vector.
  bool d_hasPosition = false;
  uint8_t d_kind = 0;      // ethSignalType
  uint8_t d_numBytes = 0;  // 1 to 8
  // A position of a kind no decoder knows is told once: it stays so for every frame after.
  bool d_unknownKindReported = false;
  uint16_t d_startByte = 0;
  // The first four bytes a PDU of the position starts with: its identifier (IPDU, SPDU), or
  // service and method (SOME/IP). Above 32 bits when no PDU can carry it.
  uint64_t d_pduKey = 0;
};
