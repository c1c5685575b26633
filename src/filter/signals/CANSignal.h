#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "filter/records/CANSignalDef.h"
#include "filter/signals/BaseSignal.h"

class CANExtTraceMessage;
class CANSignal;

// One CAN signal under its CAN key, with what decoding decides on before it touches the
// signal: the frame kind, the signal's place in the payload and, for a signal that decoding
// writes itself, the signal's bit layout. A key's signals are all classic or all CAN FD (the key
// holds the frame kind).
struct canKeyEntry_t {
  CANSignal* signal;     // null: the signal has left
  uint64_t id;           // the signal's id
  uint64_t mask;         // the signal's bits, from bit 0
  uint64_t signBit;      // signed signal: its sign bit; 0 for any other type
  unsigned bytesNeeded;  // classic: frame length the signal needs
  uint32_t pduId;        // 24 bits, when hasPduId
  uint8_t startByte;     // CAN FD: first byte in the payload (or PDU payload)
  uint8_t numBytes;      // CAN FD: bytes spanned
  uint8_t shift;         // of the signal's least significant bit in the (byte-swapped, when bigEndian) word
  bool bigEndian;
  bool canFD;
  bool hasPduId;
  bool multiplexer;
  // A private record and a signal inside the 8-byte word: decoding writes the record itself,
  // as write would. Otherwise the write goes through write.
  bool direct;
};

// The signals under one CAN key in order of construction, side by side so that decoding walks
// them without following a pointer per signal. A signal that leaves empties its entry (constant
// time however many share the key); empty entries are squeezed out, keeping the order, before
// the key is next decoded or once they are half the entries.
struct canKeySignals_t {
  std::vector<canKeyEntry_t> entries;
  size_t left = 0;  // entries whose signal has left
};

// Every CAN signal by CAN key: one table for the process, shared by all registries; it does not
// own the signals. Hashed, because decoding looks a key up for every message and nothing needs
// the keys in order.
using canSignalContainer_t = std::unordered_map<uint64_t, canKeySignals_t>;
canSignalContainer_t& canContainer();

// A signal carried in CAN and CAN FD frames, found by its frame's CAN key:
//   bit 63 set; bits 56-62 the logger (qlxId); bits 40-55 mux + 1 for a multiplexed signal;
//   bits 32-39 the channel; bit 31 extended identifier; bit 30 CAN FD; bits 0-28 the identifier.
// The low 32 bits are the identifier word of a recorded CAN record. A CAN FD signal's startbit
// counts over the whole payload (or the payload of its PDU); the signal keeps its bit layout
// relative to the 8-byte window from its start byte.
//
// Construction, destruction and decodeMessage run on one thread at a time: canContainer is
// process-wide, so two filter runs must not create, delete or decode CAN signals at once.
class CANSignal final : public BaseSignal {
 public:
  // Enters the signal in byName, canSignals, byId and canContainer. A CAN FD definition that
  // does not fit 8 bytes of a 64-byte payload, a multiplexed one with mux 65535 (its key would
  // be another logger's) or an id already in byId gives a refused signal (id kRefusedSignalId)
  // that no message writes.
  CANSignal(const canSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~CANSignal() override;

  const canSignalDef_t& getCanDefinition() const { return d_canDef; }

  // Sets startByte and numBytes; whether the signal is usable in a CAN FD frame.
  static bool computePosition(canSignalDef_t& def) { return def.computePosition(); }
  // The key a signal of this definition is found under (with the multiplexer term when it is
  // multiplexed).
  static uint64_t canKey(const canSignalDef_t& def);
  // The key of a message's frame for logger qlxId, without a multiplexer term.
  static uint64_t messageKey(const CANExtTraceMessage& message, uint8_t qlxId);

  // Writes every signal registered under the message's key with the message's time stamp,
  // follows multiplexers to the signals of the selected value, and lists the written ids in the
  // order of writing. True when at least one signal was written. A frame (or PDU) that ends
  // before a signal's last byte marks that signal invalid instead; nothing past the payload is
  // read. A multiplexed CAN FD signal is looked for in its own PDU like any other.
  static bool decodeMessage(const CANExtTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                            signalRegistry_t* registry);
  // Whether any CAN signal waits for this recorded CAN record (from its length word on, without
  // the sync word): channel at byte 14, identifier word at bytes 18-21. False for a record
  // shorter than 22 bytes.
  static bool signalsInUse(const uint8_t* begin, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry);
  // The signals under a key, in list order (empty when the key has none).
  static std::vector<CANSignal*> signalsUnderKey(uint64_t key);

 protected:
  canSignalDef_t d_canDef;

 private:
  enum class FrameWrite { Written, Short, Absent };
  // The frame being decoded; word is its first min(length, 8) bytes as write takes them, made
  // once for all the classic signals of the frame.
  struct Frame {
    const uint8_t* data;
    size_t length;
    uint64_t timestamp;
    uint64_t word;
    uint64_t swapped;  // word, byte-swapped
  };
  // Writes the entry's signal from the frame. Short: the frame (or the signal's PDU) ends before
  // the signal's last byte; Absent: the frame holds no PDU of the signal.
  static FrameWrite writeFromFrame(const canKeyEntry_t& entry, const Frame& frame);
  // What write does for a direct entry: the signal out of the word (or its byte-swapped form for
  // a big-endian signal) into the record, valid, with the time stamp and the changed flag.
  static void writeDirect(const canKeyEntry_t& entry, uint64_t word, uint64_t swapped, uint64_t timestamp);
  // writeFromFrame, then: a written signal's id goes to decodedIds, a signal the frame is too
  // short for is marked invalid. True when written.
  static bool decodeFrom(const canKeyEntry_t& entry, const Frame& frame, std::vector<uint64_t>& decodedIds);
  // Removes the emptied entries of a key, keeping the order, and tells the others where they now are.
  static void squeeze(canKeySignals_t& signals);

  bool d_tookId = false;
  uint64_t d_takenId = 0;  // the id taken from the counter, kept when the signal is refused later
  bool d_inContainer = false;
  uint64_t d_canKey = 0;
  size_t d_containerIndex = 0;  // the signal's entry under d_canKey
};
