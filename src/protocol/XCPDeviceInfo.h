#pragma once

#include <cstdint>

// The communication and DAQ parameters of an XCP slave as its A2L file describes them, with the
// XCP-on-CAN settings the logger needs to reach the slave. A plain record: hosts fill and read
// it field by field, the device-analysis request carries it and the logger's analysis corrects
// its DAQ values in place.
struct XCPDeviceInfo {
  uint8_t addressGranularity = 0;
  uint8_t maxCto = 0;
  uint16_t maxDto = 0;
  uint8_t protocolVersion = 0;
  uint8_t transportVersion = 0;
  uint8_t daqConfigType = 0;
  uint8_t overloadIndicationType = 0;
  uint16_t maxDaq = 0;
  uint16_t maxEventChannel = 0;
  uint8_t minDaq = 0;
  uint8_t optimasationType = 0;
  uint8_t addressExtensionType = 0;
  uint8_t identificationFieldType = 0;
  bool slaveBlockMode = false;
  bool isByteOrderLE = false;
  bool prescalerSupported = false;
  bool resumeSupported = false;
  bool timeStampSupported = false;
  bool pidOffSupported = false;
  uint16_t canTransportId = 0;
  uint8_t canChannel = 0;
  uint32_t canIdMaster = 0;
  uint32_t canIdSlave = 0;
  bool canMaxDlc = false;
  bool canIdMasterExtended = false;
  bool canIdSlaveExtended = false;

  bool operator==(const XCPDeviceInfo& other) const = default;
};

// The name the logger communication's side knows the record by.
using a2lConfig_t = XCPDeviceInfo;
