#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ccpxcp/Address.h"
#include "ccpxcp/BitMask.h"
#include "ccpxcp/CCPXCPCondition.h"
#include "ccpxcp/Execution.h"

namespace ccp_xcp {

// Data type of an ECU variable, numbered as the measurement file's keywords are listed.
enum MeasureSignalDataType : int32_t {
  UBYTE = 0,
  SBYTE = 1,
  UWORD = 2,
  SWORD = 3,
  ULONG = 4,
  SLONG = 5,
  FLOAT32_IEEE = 6,
  A_UINT64 = 7,
  A_INT64 = 8,
  FLOAT64_IEEE = 9,
  DATA_TYPE_UNKNOWN = 10,
};

// One ECU variable that is measured: where it lies, its type, how its bits are cut out, how
// it converts to a physical value and how and when it is measured. A value type: the device
// configuration holds its signals by value, keyed by signalNo.
struct MeasureSignal {
  static constexpr uint8_t kNoBitOffset = 255;
  static constexpr uint16_t kNoEventChannel = 0xFFFF;

  MeasureSignal() { init(); }
  void init();
  // Every field; a NaN range is never equal, not even to itself.
  bool operator==(const MeasureSignal& other) const;
  bool operator!=(const MeasureSignal& other) const { return !(*this == other); }

  // Bytes of the data type (1 for an unknown type).
  uint8_t getDataTypeSize() const;
  // The encoding of the DBC signals built from it: 0 signed, 1 unsigned, 2 IEEE single,
  // 3 IEEE double (1 for an unknown type).
  uint8_t getSignalValueType() const;
  // "ubyte" ... "float64_ieee"; "unknown" for any other value.
  static const char* getDataTypeName(MeasureSignalDataType type);

  uint16_t signalNo;
  std::string shortName;
  std::string name;
  MeasureSignalDataType dataType;
  CCPXCPCondition startCondition;
  Execution executionMode;
  Address address;
  double minValue;
  double maxValue;
  std::string physUnit;
  std::string comment;
  uint16_t mDaqNo;         // DAQ list that carries the signal (cyclic mode)
  uint8_t mOdtNo;          // ODT within that list
  uint16_t mOdtElementNo;  // ODT entry within that ODT
  BitMask mBitMask;
  std::string mCompuMethodRef;  // id of the computation method
  uint8_t bitOffset;            // kNoBitOffset: none
  uint16_t defEventChNo;        // kNoEventChannel: none
  std::vector<uint16_t> availEventChNo;
};

std::ostream& operator<<(std::ostream& os, MeasureSignalDataType type);
// The signal's debug text, one "\nname=value" item per field (the DAQ placement only in cyclic
// mode), ending with a line feed.
std::ostream& operator<<(std::ostream& os, const MeasureSignal& signal);

}  // namespace ccp_xcp
