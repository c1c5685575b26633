#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "protocol/QDPMessageRequest.h"
#include "protocol/XCPDeviceInfo.h"

// Asks the logger to analyse an XCP-on-CAN device (QDPID_XCP_DEVICE_ANALYSIS).
//
// Payload, 29 bytes (integers big-endian):
//    0  1  addressGranularity        12  1  minDaq
//    1  1  maxCto                    13  1  optimasationType
//    2  2  maxDto                    14  1  addressExtensionType
//    4  1  protocolVersion           15  1  identificationFieldType
//    5  1  transportVersion          16  1  bit 0 slaveBlockMode, 1 isByteOrderLE,
//    6  1  daqConfigType                    2 prescalerSupported, 3 resumeSupported,
//    7  1  overloadIndicationType           4 timeStampSupported, 5 pidOffSupported
//    8  2  maxDaq                    17  2  canTransportId
//   10  2  maxEventChannel           19  1  canChannel
//                                    20  4  canIdMaster
//                                    24  4  canIdSlave
//                                    28  1  bit 0 canMaxDlc, 1 canIdMasterExtended,
//                                           2 canIdSlaveExtended
// Bits not named are written 0 and not read.
class QDPRequestXCPDeviceAnalysis : public QDPMessageRequest {
 public:
  static constexpr size_t kPayloadSize = 29;

  explicit QDPRequestXCPDeviceAnalysis(const XCPDeviceInfo& config);
  QDPRequestXCPDeviceAnalysis(const uint8_t* data, size_t length);
  QDPRequestXCPDeviceAnalysis(const QDPRequestXCPDeviceAnalysis& other);
  ~QDPRequestXCPDeviceAnalysis() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Empties the payload and encodes the settings again.
  void encodePayload();

  const XCPDeviceInfo& getConfig() const { return config_; }

 private:
  XCPDeviceInfo config_;
};
