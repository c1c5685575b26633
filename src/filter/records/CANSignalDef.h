#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "filter/records/SignalDef.h"

// A signal carried in CAN and CAN FD frames.
struct canSignalDef_t : signalDef_t {
  uint32_t msgId = 0;  // 11- or 29-bit identifier
  bool extended = false;
  bool canFD = false;
  std::string message;
  std::string sender;  // the reader leaves it empty
  bool hasPduId = false;
  uint32_t pduId = 0;     // 24 bits compared
  uint8_t startByte = 0;  // first byte in the frame's or the PDU's payload; set by computePosition
  uint8_t numBytes = 0;   // bytes the signal spans; set by computePosition

  // Sets startByte and numBytes for a CAN FD signal, whose startbit counts over the whole
  // payload. False when the signal cannot be decoded: bits outside 1..64, more than 8 bytes
  // spanned, or a start byte beyond the largest CAN FD payload (64 bytes; beyond 255 it would
  // not even fit startByte).
  bool computePosition();
};

// The definition text, then ",msgId=...,extended=...,canFD=...,message=...,sender=...,
// pduId=...,startByte=...,numBytes=...".
std::ostream& operator<<(std::ostream& os, const canSignalDef_t& def);
