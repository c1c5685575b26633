#include "protocol/QDPRequestXCPDeviceAnalysis.h"

#include "messages/core/BigEndian.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPRequestTemplates.h"

namespace {

uint8_t bit(bool value, unsigned position) { return value ? static_cast<uint8_t>(1u << position) : 0; }
bool hasBit(uint8_t bits, unsigned position) { return (bits & (1u << position)) != 0; }

}  // namespace

QDPRequestXCPDeviceAnalysis::QDPRequestXCPDeviceAnalysis(const XCPDeviceInfo& config)
    : QDPMessageRequest(QDPID_XCP_DEVICE_ANALYSIS), config_(config) {
  encodePayload();
}

QDPRequestXCPDeviceAnalysis::QDPRequestXCPDeviceAnalysis(const uint8_t* data, size_t length)
    : QDPMessageRequest(QDPID_XCP_DEVICE_ANALYSIS, data, length) {
  if (getPayloadSize() < kPayloadSize) {
    setInvalid();
    return;
  }
  const uint8_t* p = getPayload(0);
  XCPDeviceInfo& c = config_;
  c.addressGranularity = p[0];
  c.maxCto = p[1];
  c.maxDto = readUInt16BE(p + 2);
  c.protocolVersion = p[4];
  c.transportVersion = p[5];
  c.daqConfigType = p[6];
  c.overloadIndicationType = p[7];
  c.maxDaq = readUInt16BE(p + 8);
  c.maxEventChannel = readUInt16BE(p + 10);
  c.minDaq = p[12];
  c.optimasationType = p[13];
  c.addressExtensionType = p[14];
  c.identificationFieldType = p[15];
  c.slaveBlockMode = hasBit(p[16], 0);
  c.isByteOrderLE = hasBit(p[16], 1);
  c.prescalerSupported = hasBit(p[16], 2);
  c.resumeSupported = hasBit(p[16], 3);
  c.timeStampSupported = hasBit(p[16], 4);
  c.pidOffSupported = hasBit(p[16], 5);
  c.canTransportId = readUInt16BE(p + 17);
  c.canChannel = p[19];
  c.canIdMaster = readUInt32BE(p + 20);
  c.canIdSlave = readUInt32BE(p + 24);
  c.canMaxDlc = hasBit(p[28], 0);
  c.canIdMasterExtended = hasBit(p[28], 1);
  c.canIdSlaveExtended = hasBit(p[28], 2);
}

QDPRequestXCPDeviceAnalysis::QDPRequestXCPDeviceAnalysis(const QDPRequestXCPDeviceAnalysis& other) = default;
QDPRequestXCPDeviceAnalysis::~QDPRequestXCPDeviceAnalysis() = default;

std::unique_ptr<MessageBase> QDPRequestXCPDeviceAnalysis::clone() const {
  return std::make_unique<QDPRequestXCPDeviceAnalysis>(*this);
}

void QDPRequestXCPDeviceAnalysis::encodePayload() {
  const XCPDeviceInfo& c = config_;
  std::vector<uint8_t>& out = payload();
  out.clear();
  appendUInt8(out, c.addressGranularity);
  appendUInt8(out, c.maxCto);
  appendUInt16(out, c.maxDto);
  appendUInt8(out, c.protocolVersion);
  appendUInt8(out, c.transportVersion);
  appendUInt8(out, c.daqConfigType);
  appendUInt8(out, c.overloadIndicationType);
  appendUInt16(out, c.maxDaq);
  appendUInt16(out, c.maxEventChannel);
  appendUInt8(out, c.minDaq);
  appendUInt8(out, c.optimasationType);
  appendUInt8(out, c.addressExtensionType);
  appendUInt8(out, c.identificationFieldType);
  appendUInt8(out, bit(c.slaveBlockMode, 0) | bit(c.isByteOrderLE, 1) | bit(c.prescalerSupported, 2) |
                       bit(c.resumeSupported, 3) | bit(c.timeStampSupported, 4) | bit(c.pidOffSupported, 5));
  appendUInt16(out, c.canTransportId);
  appendUInt8(out, c.canChannel);
  appendUInt32(out, c.canIdMaster);
  appendUInt32(out, c.canIdSlave);
  appendUInt8(out, bit(c.canMaxDlc, 0) | bit(c.canIdMasterExtended, 1) | bit(c.canIdSlaveExtended, 2));
}

std::ostream& QDPRequestXCPDeviceAnalysis::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    const XCPDeviceInfo& c = config_;
    auto number = [&](const char* label, unsigned value) { os << label << "=[" << value << "]"; };
    auto word = [&](const char* label, bool value) { os << label << "=[" << (value ? "true" : "false") << "]"; };
    auto hex = [&](const char* label, uint32_t value) {
      os << label << "=[" << std::hex << value << std::dec << "]";
    };
    os << "A2L_CONFIG[";
    number("addressGranularity", c.addressGranularity);
    number("maxCto", c.maxCto);
    number("maxDto", c.maxDto);
    number("protocolVersion", c.protocolVersion);
    number("transportVersion", c.transportVersion);
    number("daqConfigType", c.daqConfigType);
    number("overloadIndicationType", c.overloadIndicationType);
    number("maxDaq", c.maxDaq);
    number("maxEventChannel", c.maxEventChannel);
    number("minDaq", c.minDaq);
    number("optimasationType", c.optimasationType);
    number("addressExtensionType", c.addressExtensionType);
    number("identificationFieldType", c.identificationFieldType);
    word("slaveBlockMode", c.slaveBlockMode);
    word("isByteOrderLE", c.isByteOrderLE);
    word("prescalerSuppoerted", c.prescalerSupported);
    word("resumeSupported", c.resumeSupported);
    word("timeStampSupported", c.timeStampSupported);
    word("pidOffSupported", c.pidOffSupported);
    number("canTransportId", c.canTransportId);
    number("canChannel", c.canChannel);
    word("canMaxDlc", c.canMaxDlc);
    hex("canIdMaster", c.canIdMaster);
    word("canIdMasterExtended", c.canIdMasterExtended);
    hex("canIdSlave", c.canIdSlave);
    number("canIdSlaveExtended", c.canIdSlaveExtended ? 1 : 0);
    os << "]";
  });
}
