#include "protocol/QDPResponseXCPDeviceAnalysis.h"

#include <stdexcept>
#include <vector>

#include "messages/core/ByteReader.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

namespace {

constexpr size_t kEcuConfigBytes = 15;
constexpr size_t kEventChannelBytes = 6;

std::vector<uint8_t> eventChannelBytes(const XcpEventChannelInfo& channel) {
  std::vector<uint8_t> bytes;
  appendUInt16(bytes, channel.ChNo);
  appendUInt8(bytes, channel.maxDaq);
  appendUInt8(bytes, channel.tCycle);
  appendUInt8(bytes, channel.tUnit);
  appendUInt8(bytes, channel.prio);
  return bytes;
}

// Every read is checked first; false when the payload ends before the text.
bool readText16(ByteReader& in, std::string& text) {
  if (!in.has(2)) return false;
  const size_t length = in.readUInt16BE();
  if (!in.has(length)) return false;
  text = in.readString(length);
  return true;
}

}  // namespace

QDPResponseXCPDeviceAnalysis::QDPResponseXCPDeviceAnalysis(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_XCP_DEVICE_ANALYSIS, status, data, length) {
  decode();
}

QDPResponseXCPDeviceAnalysis::QDPResponseXCPDeviceAnalysis(const XcpEventChannelInfo& channel)
    : QDPResponseXCPDeviceAnalysis(QDPSTATUS_PROGRESS, EVENTCHANNEL) {
  setEventChannel(channel);
}

QDPResponseXCPDeviceAnalysis::QDPResponseXCPDeviceAnalysis(uint16_t chNo, uint8_t maxDaq, uint8_t tCycle, uint8_t tUnit,
                                                           uint8_t prio)
    : QDPResponseXCPDeviceAnalysis(XcpEventChannelInfo{chNo, maxDaq, tCycle, tUnit, prio}) {}

QDPResponseXCPDeviceAnalysis::QDPResponseXCPDeviceAnalysis(uint8_t status, XcpAnalysisResultType type)
    : QDPMessageResponse(QDPID_XCP_DEVICE_ANALYSIS, status, nullptr, 0), type_(type) {
  appendUInt8(payload(), static_cast<uint8_t>(type));
}

QDPResponseXCPDeviceAnalysis::QDPResponseXCPDeviceAnalysis(const QDPResponseXCPDeviceAnalysis& other) = default;
QDPResponseXCPDeviceAnalysis::~QDPResponseXCPDeviceAnalysis() = default;

void QDPResponseXCPDeviceAnalysis::decode() {
  if (getPayloadSize() < 1) {
    setInvalid();
    return;
  }
  ByteReader in(getPayloadBytes().data(), getPayloadSize(), "XCP device analysis");
  type_ = in.readUInt8();
  if (type_ == CONFIG) {
    if (getStatus() == QDPSTATUS_OK) {
      if (!in.has(kEcuConfigBytes)) {
        setInvalid();
        return;
      }
      ecuConfig_.ag = in.readUInt8();
      ecuConfig_.maxCto = in.readUInt8();
      ecuConfig_.maxDto = in.readUInt16BE();
      ecuConfig_.daqConfigType = in.readUInt8();
      ecuConfig_.overloadIndicationType = in.readUInt8();
      ecuConfig_.maxDaq = in.readUInt16BE();
      ecuConfig_.maxEventChannel = in.readUInt16BE();
      ecuConfig_.minDaq = in.readUInt8();
      ecuConfig_.odtOptimisationType = in.readUInt8();
      ecuConfig_.daqAddressExtension = in.readUInt8();
      ecuConfig_.identFieldType = in.readUInt8();
      const uint8_t flags = in.readUInt8();
      ecuConfig_.slaveBlock = (flags & 0x01) != 0;
      ecuConfig_.prescalerSupported = (flags & 0x02) != 0;
      ecuConfig_.resumeSupported = (flags & 0x04) != 0;
      ecuConfig_.timestampSupported = (flags & 0x08) != 0;
      ecuConfig_.pidOffSupported = (flags & 0x10) != 0;
    }
    if (!readText16(in, text1_) || !readText16(in, text2_)) setInvalid();
  } else if (type_ == EVENTCHANNEL) {
    if (!in.has(kEventChannelBytes)) {
      setInvalid();
      return;
    }
    eventChannel_.ChNo = in.readUInt16BE();
    eventChannel_.maxDaq = in.readUInt8();
    eventChannel_.tCycle = in.readUInt8();
    eventChannel_.tUnit = in.readUInt8();
    eventChannel_.prio = in.readUInt8();
  }
}

std::unique_ptr<MessageBase> QDPResponseXCPDeviceAnalysis::clone() const {
  return std::make_unique<QDPResponseXCPDeviceAnalysis>(*this);
}

std::ostream& QDPResponseXCPDeviceAnalysis::print(std::ostream& os) const { return os << *this; }

void QDPResponseXCPDeviceAnalysis::setEventChannel(const XcpEventChannelInfo& channel) {
  if (type_ != EVENTCHANNEL) return;
  appendResponseBlock(payload(), eventChannelBytes(channel));
  eventChannel_ = channel;
}

void QDPResponseXCPDeviceAnalysis::setEcuConfig(const XcpEcuConfig& config) {
  if (type_ != CONFIG) return;
  std::vector<uint8_t> block;
  appendUInt8(block, config.ag);
  appendUInt8(block, config.maxCto);
  appendUInt16(block, config.maxDto);
  appendUInt8(block, config.daqConfigType);
  appendUInt8(block, config.overloadIndicationType);
  appendUInt16(block, config.maxDaq);
  appendUInt16(block, config.maxEventChannel);
  appendUInt8(block, config.minDaq);
  appendUInt8(block, config.odtOptimisationType);
  appendUInt8(block, config.daqAddressExtension);
  appendUInt8(block, config.identFieldType);
  appendUInt8(block, static_cast<uint8_t>((config.slaveBlock ? 0x01 : 0) | (config.prescalerSupported ? 0x02 : 0) |
                                          (config.resumeSupported ? 0x04 : 0) | (config.timestampSupported ? 0x08 : 0) |
                                          (config.pidOffSupported ? 0x10 : 0)));
  appendResponseBlock(payload(), block);
  ecuConfig_ = config;
}

void QDPResponseXCPDeviceAnalysis::setTexts(const std::string& text1, const std::string& text2) {
  if (type_ != CONFIG) return;
  appendTexts(text1, text2, false);
}

void QDPResponseXCPDeviceAnalysis::setErrorTexts(const std::string& text1, const std::string& text2) {
  if (type_ != CONFIG) return;
  appendTexts(text1, text2, true);
}

void QDPResponseXCPDeviceAnalysis::appendTexts(const std::string& text1, const std::string& text2, bool asError) {
  std::vector<uint8_t> block;
  appendString16(block, text1);
  appendString16(block, text2);
  checkResponseBlockFits(getPayloadBytes(), block.size());
  if (asError) setStatus(QDPSTATUS_ERROR);
  appendResponseBlock(payload(), block);
  text1_ = text1;
  text2_ = text2;
}

std::ostream& operator<<(std::ostream& os, const QDPResponseXCPDeviceAnalysis& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response) << "  XCP Device Analysis\t| ";
  switch (response.getType()) {
    case QDPResponseXCPDeviceAnalysis::CONFIG: {
      os << "[CONFIG] ";
      if (response.getStatus() == QDPSTATUS_OK) {
        const XcpEcuConfig& c = response.getEcuConfig();
        os << std::boolalpha << "ECU_CONFIG["
           << "ag[" << static_cast<unsigned>(c.ag) << "]"
           << "maxCto[" << static_cast<unsigned>(c.maxCto) << "]"
           << "maxDto[" << c.maxDto << "]"
           << "daqConfigType[" << static_cast<unsigned>(c.daqConfigType) << "]"
           << "overloadIndicationType[" << static_cast<unsigned>(c.overloadIndicationType) << "]"
           << "maxDaq[" << c.maxDaq << "]"
           << "maxEventChannel[" << c.maxEventChannel << "]"
           << "minDaq[" << static_cast<unsigned>(c.minDaq) << "]"
           << "odtOptimisationType[" << static_cast<unsigned>(c.odtOptimisationType) << "]"
           << "daqAddressExtension[" << static_cast<unsigned>(c.daqAddressExtension) << "]"
           << "identFieldType[" << static_cast<unsigned>(c.identFieldType) << "]"
           << "slaveBlock[" << c.slaveBlock << "]"
           << "prescalerSupported[" << c.prescalerSupported << "]"
           << "resumeSupported[" << c.resumeSupported << "]"
           << "timestampSupported[" << c.timestampSupported << "]"
           << "pidOffSupported[" << c.pidOffSupported << "]"
           << "]";
      }
      os << response.getText1() << response.getText2();
      break;
    }
    case QDPResponseXCPDeviceAnalysis::EVENTCHANNEL: {
      const XcpEventChannelInfo& e = response.getEventChannel();
      os << "[EVENTCHANNEL] "
         << "EventChannel["
         << "ChNo[" << e.ChNo << "]"
         << "maxDaq[" << static_cast<unsigned>(e.maxDaq) << "]"
         << "tCycle[" << static_cast<unsigned>(e.tCycle) << "]"
         << "tUnit[" << static_cast<unsigned>(e.tUnit) << "]"
         << "prio[" << static_cast<unsigned>(e.prio) << "]]";
      break;
    }
    default:
      os << "[INVALID_TYPE] ";
      break;
  }
  return os;
}
