#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "busdb/IDBMessage.h"
#include "busdb/PositionField.h"

class CanDBMessage;

// Listings of freshly built messages with their signals grouped by PDU, for looking at what a
// description file gave. Each listing replaces the file "Result.txt" in the dump folder; the
// file appears only when complete. Nothing is reported when it cannot be written.
namespace ResultDump {

// The folder of the dump file, ending in "/": the library's temporary folder (LibraryTempFolder),
// private to the user; empty when no private folder can be made (then nothing is written).
std::string folder();
// folder() + "Result.txt", or empty.
std::string filePath();

// Per PDU ("PDU <name> ID 0x<id, at least 8 hex digits>", "\t DLC: <length>") its signals with
// an Ethernet PDU position, grouped by PDU id ("\t Signals: <count>", then "\t\t<name>" sorted),
// and at the end "Total signals: <count>". The PDU id is each message's getId.
void writeEthernetResultDump(const std::vector<IDBMessage*>& pdus);
// Per message "<name> 0x<id>", then its signals with CAN FD positions by PDU id
// ("\t PDU 0x<id> Signals: <count>", then the sorted names).
void writeCanResultDump(const std::vector<CanDBMessage*>& messages);
// Per frame "<name> S 0x<slot> C <base cycle> R <repetition>" (hexadecimal), then its signals
// with FlexRay PDU positions grouped as for CAN.
template <class Frame>
void writeFlexRayResultDump(const std::vector<Frame*>& frames);

// The parts the listings are made of.
std::string hex(uint64_t value, int minDigits = 0);
// Group lines and sorted names of the signals with a position of the kind, by PDU id. Returns
// the number of names written.
size_t appendPduGroups(std::string& text, const IDBMessage& message, int32_t positionKind, bool canStyle);
// Writes the text as the dump file, through a temporary file renamed into place.
bool writeDumpFile(const std::string& text);

template <class Frame>
void writeFlexRayResultDump(const std::vector<Frame*>& frames) {
  std::string text;
  for (const Frame* frame : frames) {
    if (frame == nullptr) continue;
    text += frame->getName() + " S 0x" + hex(static_cast<uint32_t>(frame->getSlotId())) + " C " +
            hex(frame->getBaseCycle()) + " R " + hex(static_cast<uint32_t>(frame->getCycleRepetition())) + "\n";
    appendPduGroups(text, *frame, PositionField::FLEXRAY_PDU, true);
  }
  writeDumpFile(text);
}

}  // namespace ResultDump
