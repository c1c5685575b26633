#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "filter/records/LINSignalDef.h"
#include "filter/signals/BaseSignal.h"

class LINTraceMessage;

// A signal carried in a LIN frame. Every LIN signal stands in one process-wide index, the LIN
// container, under the key of its frame (cluster member, channel, 6-bit frame identifier);
// decodeMessage finds a frame's signals there and writes each from the frame's bytes. LIN has no
// multiplexing, PDUs or update bits: every received instance of a frame writes all its signals.
//
// The container and the registry maps have no lock: constructing, destroying and decoding LIN
// signals happen on one thread at a time.
class LINSignal : public BaseSignal {
 public:
  // Takes the next LIN id and enters the signal in linSignals and byId of registry (null: the
  // process-wide one) and in the LIN container. An id already in byId gives an error line and a
  // refused signal (kRefusedSignalId), which stands in no bus map and is never written.
  LINSignal(const linSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~LINSignal() override;

  // Writes every LIN signal of message's frame (whichever registry holds it) and lists their ids
  // in decodedIds; true when an id was listed. Nothing is decoded when registry has no LIN
  // signal. A frame too short for a signal's bytes marks that signal's value invalid and lists
  // no id for it; a wake-up carries no frame and touches no signal.
  static bool decodeMessage(const LINTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                            signalRegistry_t* registry);
  // Whether a raw LIN record [first, end) (length word first, no sync word) would reach a LIN
  // signal; it is not decoded. False for a wake-up and for a record too short to carry the
  // identifier byte.
  static bool signalsInUse(const uint8_t* first, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry);

  // Bit 62 set, qlxId in bits 16-23, channel in bits 8-15, the low 6 bits of frameId in 0-5.
  static uint64_t linKey(uint8_t qlxId, uint8_t channel, uint32_t frameId);
  // The signals listed under key in the LIN container, in order of construction; null for none.
  static const std::vector<LINSignal*>* containerEntry(uint64_t key);

  const linSignalDef_t& getLINDefinition() const { return d_linDef; }

 private:
  linSignalDef_t d_linDef;
  // The container key this signal stands under; 0 while it stands under none.
  uint64_t d_key = 0;
};
