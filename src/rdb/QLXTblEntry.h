#pragma once

#include <cstdint>
#include <string>

// One member logger of a cluster: one row of the cluster table. The twelve offsets are the
// first channel numbers per bus kind that the member's channels get in the cluster's
// numbering; their setters store 1 for 0, as the channel readers take 1 to mean "no shift".
class QLXTblEntry {
 public:
  QLXTblEntry() = default;

  void setAnalogOffset(int32_t v) { AnalogOffset = atLeastOne(v); }
  void setCANOffset(int32_t v) { CANOffset = atLeastOne(v); }
  void setCCPXCPOffset(int32_t v) { CCPXCPOffset = atLeastOne(v); }
  void setCameraOffset(int32_t v) { CameraOffset = atLeastOne(v); }
  void setEthernetOffset(int32_t v) { EthernetOffset = atLeastOne(v); }
  void setEthernetFPGAEOffset(int32_t v) { EthernetFPGAEOffset = atLeastOne(v); }
  void setFlexRayOffset(int32_t v) { FlexRayOffset = atLeastOne(v); }
  void setGpioOffset(int32_t v) { GpioOffset = atLeastOne(v); }
  void setLINOffset(int32_t v) { LINOffset = atLeastOne(v); }
  void setSerialOffset(int32_t v) { SerialOffset = atLeastOne(v); }
  void setTTYOffset(int32_t v) { TTYOffset = atLeastOne(v); }
  void setMIIOffset(int32_t v) { MIIOffset = atLeastOne(v); }

  // "Mbnr=3, Name=x, IP=y", for error lines.
  std::string toString() const;

  int32_t Mainboardnumber = -1;  // also the row's identity
  std::string Name;
  std::string IP;
  int32_t AnalogOffset = 1;
  int32_t CANOffset = 1;
  int32_t CCPXCPOffset = 1;
  int32_t CameraOffset = 1;
  int32_t EthernetOffset = 1;
  int32_t EthernetFPGAEOffset = 1;
  int32_t FlexRayOffset = 1;
  int32_t GpioOffset = 1;
  int32_t LINOffset = 1;
  int32_t SerialOffset = 1;
  int32_t TTYOffset = 1;
  int32_t MIIOffset = 1;

 private:
  static int32_t atLeastOne(int32_t v) { return v == 0 ? 1 : v; }
};
