#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filter/records/FlexRaySignalDef.h"
#include "filter/signals/BaseSignal.h"

class FlexRayExtTraceMessage;

// A signal carried in FlexRay frames. Its definition lists one or more positions (segment,
// slot, cycles, start bit, optionally a PDU identifier or an update bit). The object built from
// a definition serves the first position and owns one child per further position; a child has
// the parent's id and writes into the parent's value record, so all positions feed one value.
//
// Every object stands in one process-wide index, the FlexRay container, under a key per cycle
// it is carried in: cluster member, channel byte, segment and slot of the definition's FIRST
// position, and the cycle. A further position is therefore looked for in the first position's
// slot, in its own cycles. decodeMessage finds a frame's objects with one lookup.
//
// The container and the registry maps have no lock: constructing, destroying and decoding
// FlexRay signals happen on one thread at a time.
class FlexRaySignal : public BaseSignal {
 public:
  // Frame kinds of the record header that carry a payload.
  static constexpr uint8_t kStaticFrame = 16;
  static constexpr uint8_t kDynamicFrame = 17;
  // Highest slot number: the frame identifier is 11 bits wide.
  static constexpr uint16_t kMaxSlot = 2047;

  // Checks the positions, takes the next FlexRay id, enters the object in flexRaySignals and
  // byId of registry (null: the process-wide one) and in the container, and builds the
  // children. Refused (kRefusedSignalId, in no bus map and never written): a definition without
  // positions, one that computePositions rejects, a first slot above kMaxSlot, or an id already
  // in byId (with an error line).
  FlexRaySignal(const flexRaySignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~FlexRaySignal() override;

  // Writes every object (whichever registry holds it) that message's frame carries and lists
  // their ids in decodedIds, an id once per object written; true when an id was listed. Only
  // static and dynamic frames are decoded. A frame whose payload does not reach an object's
  // bytes (or its update bit) marks that object's value invalid and lists no id for it, unless
  // another position of the same signal gave the value from this frame; a PDU that is not found
  // or a clear update bit leaves the value as it was. registry takes no part.
  static bool decodeMessage(const FlexRayExtTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                            signalRegistry_t* registry);
  // Whether a raw FlexRay record [first, end) (length word first, no sync word) would reach a
  // FlexRay object; it is not decoded. False when registry has no FlexRay signal or the record
  // is too short for the cycle byte.
  static bool signalsInUse(const uint8_t* first, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry);

  // Bit 61 set, qlxId in bits 26-33, cycle in 20-25, slot in 9-19, bit 8 for the static segment,
  // the channel byte in 0-7.
  static uint64_t flexRayKey(uint8_t qlxId, uint8_t channel, bool isStatic, uint16_t slot, uint8_t cycle);
  // The objects listed under key in the container, in order of construction; null for none.
  static const std::vector<FlexRaySignal*>* containerEntry(uint64_t key);

  // The definition as the object uses it: with computed positions; a child's holds only its own.
  const flexRaySignalDef_t& getFlexRayDefinition() const { return d_frDef; }
  size_t getChildCount() const { return d_children.size(); }
  const FlexRaySignal* getChild(size_t index) const { return d_children.at(index).get(); }

 private:
  // A further position of parent: def holds that position only.
  FlexRaySignal(const FlexRaySignal& parent, const flexRaySignalDef_t& def);

  // Enters or leaves the container under every cycle of the object's own position.
  void enterContainer();
  void leaveContainer();
  // Where this object's bytes lie in a frame's payload.
  enum class Placement {
    Found,   // at the offset given back
    Absent,  // the frame does not carry them this time: PDU not found, update bit clear
    Short,   // the payload ends before them (or before the update bit)
  };
  Placement locate(const uint8_t* payload, size_t size, size_t& at) const;

  std::vector<std::unique_ptr<FlexRaySignal>> d_children;
  flexRaySignalDef_t d_frDef;
  // The container key of the first position without its cycle field.
  uint64_t d_keyBase = 0;
  bool d_inContainer = false;
  bool d_isChild = false;
};
