#include "ccpxcp/XCPDeviceConfig.h"

#include "ccpxcp/DebugText.h"

namespace ccp_xcp {

void XCPDeviceConfig::init() {
  DeviceConfigBase::init();
  deviceType = XCP;
  t1 = t2 = t3 = t4 = t5 = t6 = t7 = 0;
  maxCto = 0;
  mMaxDto = 0;
  ag = xcp::addressGranularity_t::BYTE;
  slaveBlock = false;
  masterBlock = false;
  maxBs = 0;
  minSt = 0;
  daqConfigType = xcp::daqConfigType_t::STATIC;
  maxDaq = 0;
  maxEventChannels = 0;
  minDaq = 0;
  odtOptimisationType = xcp::optimisationType_t::DEFAULT;
  daqAddressExtension = xcp::addressExtension_t::FREE;
  identFieldType = xcp::identificationType_t::ABSOLUTE_ODT_NUMBER;
  odtEntrySizeGranularity = xcp::odtEntrySizeGranularity_t::BYTE;
  maxOdtEntrySizeDaq = 0;
  overloadIndicationType = xcp::overloadIndication_t::NO;
  daqAlternatingSupported = false;
  prescalerSupported = false;
  resumeSupported = false;
  storeDaqSupported = false;
  timestampSupported = false;
  timestampTicks = 0;
  timestampType = xcp::timestampSize_t::NO;
  timestampUnit = xcp::timestampUnit_t::UNIT_1NS;
  timestampFixed = false;
  pidOffSupported = false;
}

void XCPDeviceConfig::copyDaqProcessorFields(const XCPDeviceConfig& other) {
  daqConfigType = other.daqConfigType;
  maxDaq = other.maxDaq;
  maxEventChannels = other.maxEventChannels;
  minDaq = other.minDaq;
  odtOptimisationType = other.odtOptimisationType;
  daqAddressExtension = other.daqAddressExtension;
  identFieldType = other.identFieldType;
  odtEntrySizeGranularity = other.odtEntrySizeGranularity;
  maxOdtEntrySizeDaq = other.maxOdtEntrySizeDaq;
  overloadIndicationType = other.overloadIndicationType;
  daqAlternatingSupported = other.daqAlternatingSupported;
  prescalerSupported = other.prescalerSupported;
  resumeSupported = other.resumeSupported;
  storeDaqSupported = other.storeDaqSupported;
  timestampSupported = other.timestampSupported;
  timestampTicks = other.timestampTicks;
  timestampType = other.timestampType;
  timestampUnit = other.timestampUnit;
  timestampFixed = other.timestampFixed;
  pidOffSupported = other.pidOffSupported;
}

XCPDeviceConfig& XCPDeviceConfig::operator=(const XCPDeviceConfig& other) {
  if (this == &other) return *this;
  DeviceConfigBase::operator=(other);
  t1 = other.t1;
  t2 = other.t2;
  t3 = other.t3;
  t4 = other.t4;
  t5 = other.t5;
  t6 = other.t6;
  t7 = other.t7;
  maxCto = other.maxCto;
  mMaxDto = other.mMaxDto;
  ag = other.ag;
  slaveBlock = other.slaveBlock;
  masterBlock = other.masterBlock;
  maxBs = other.maxBs;
  minSt = other.minSt;
  copyDaqProcessorFields(other);
  return *this;
}

bool XCPDeviceConfig::operator==(const DeviceConfigBase& other) const {
  if (!DeviceConfigBase::operator==(other)) return false;
  const auto* o = dynamic_cast<const XCPDeviceConfig*>(&other);
  return o != nullptr && t1 == o->t1 && t2 == o->t2 && t3 == o->t3 && t4 == o->t4 && t5 == o->t5 && t6 == o->t6 &&
         t7 == o->t7 && maxCto == o->maxCto && mMaxDto == o->mMaxDto && ag == o->ag && slaveBlock == o->slaveBlock &&
         masterBlock == o->masterBlock && maxBs == o->maxBs && minSt == o->minSt && daqConfigType == o->daqConfigType &&
         maxDaq == o->maxDaq && maxEventChannels == o->maxEventChannels && minDaq == o->minDaq &&
         odtOptimisationType == o->odtOptimisationType && daqAddressExtension == o->daqAddressExtension &&
         identFieldType == o->identFieldType && odtEntrySizeGranularity == o->odtEntrySizeGranularity &&
         maxOdtEntrySizeDaq == o->maxOdtEntrySizeDaq && overloadIndicationType == o->overloadIndicationType &&
         daqAlternatingSupported == o->daqAlternatingSupported && prescalerSupported == o->prescalerSupported &&
         resumeSupported == o->resumeSupported && storeDaqSupported == o->storeDaqSupported &&
         timestampSupported == o->timestampSupported && timestampTicks == o->timestampTicks &&
         timestampType == o->timestampType && timestampUnit == o->timestampUnit &&
         timestampFixed == o->timestampFixed && pidOffSupported == o->pidOffSupported;
}

std::ostream& operator<<(std::ostream& os, const XCPDeviceConfig& device) {
  os << "[DEBUG] ccp_xcp::XCPDeviceConfig\n" << static_cast<const DeviceConfigBase&>(device);
  os << "\nt1=" << device.t1 << "\nt2=" << device.t2 << "\nt3=" << device.t3 << "\nt4=" << device.t4
     << "\nt5=" << device.t5 << "\nt6=" << device.t6 << "\nt7=" << device.t7;
  os << "\nmaxCto=" << unsigned{device.maxCto} << "\nmMaxDto=" << device.mMaxDto << "\nag=" << device.ag;
  os << "\nslaveBlock=" << int{device.slaveBlock} << "\nmasterBlock=" << int{device.masterBlock};
  os << "\nmaxBs=" << unsigned{device.maxBs} << "\nminSt=" << unsigned{device.minSt};
  os << "\ndaqConfigType=" << device.daqConfigType << "\nmaxDaq=" << device.maxDaq
     << "\nmaxEventChannels=" << device.maxEventChannels << "\nminDaq=" << unsigned{device.minDaq};
  os << "\nodtOptimisationType=" << device.odtOptimisationType << "\ndaqAddressExtension=" << device.daqAddressExtension
     << "\nidentFieldType=" << device.identFieldType << "\nodtEntrySizeGranularity=" << device.odtEntrySizeGranularity;
  os << "\nmaxOdtEntrySizeDaq=" << unsigned{device.maxOdtEntrySizeDaq}
     << "\noverloadIndicationType=" << device.overloadIndicationType;
  os << "\ndaqAlternatingSupported=" << boolText(device.daqAlternatingSupported)
     << "\nprescalerSupported=" << boolText(device.prescalerSupported)
     << "\nresumeSupported=" << boolText(device.resumeSupported)
     << "\nstoreDaqSupported=" << boolText(device.storeDaqSupported)
     << "\ntimestampSupported=" << boolText(device.timestampSupported);
  os << "\ntimestampTicks=" << device.timestampTicks << "\ntimestampType=" << device.timestampType
     << "\ntimestampUnit=" << device.timestampUnit;
  return os << "\ntimestampFixed=" << boolText(device.timestampFixed)
            << "\npidOffSupported=" << boolText(device.pidOffSupported);
}

}  // namespace ccp_xcp
