// The exported functions of the settings objects: each checks that the handle is a settings
// object the library handed out and has not taken back, then calls the object's operation of
// the same name. The objects themselves refuse the texts their file cannot keep.

#include <cstdint>

#include "KRNXClientLib/KRNXAccessors.h"
#include "client/ClientPropertiesRegistry.h"
#include "client/ExportSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"

namespace settingsexports {

// The settings object behind the handle, or null with a log line naming the export.
ClientPropertiesWrapper* settingsOf(const IClientProperties* properties, const char* method) {
  if (properties != nullptr && ClientPropertiesRegistry::holds(properties))
    // The registry holds only objects it made as ClientPropertiesWrapper.
    return static_cast<ClientPropertiesWrapper*>(const_cast<IClientProperties*>(properties));
  ExportSupport::logRefused(method, "Not a live settings object");
  return nullptr;
}

// A getter of the object; failed for a handle that is not a live settings object.
template <typename Result, typename Value>
Result readSetting(const IClientProperties* properties, const char* method, Result failed,
                   Value (ClientPropertiesWrapper::*getter)() const) {
  return ExportSupport::guarded(method, failed, [&]() -> Result {
    const ClientPropertiesWrapper* settings = settingsOf(properties, method);
    return settings != nullptr ? static_cast<Result>((settings->*getter)()) : failed;
  });
}

// A change of the object; nothing for a handle that is not a live settings object.
template <typename Change>
void changeSetting(IClientProperties* properties, const char* method, Change&& body) {
  ExportSupport::guardedVoid(method, [&] {
    if (ClientPropertiesWrapper* settings = settingsOf(properties, method)) body(*settings);
  });
}

}  // namespace settingsexports

extern "C" {

// ---- getters, in the order of the settings

const char* getNameOfTester(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getNameOfTester", ExportSupport::kEmpty,
                                      &ClientPropertiesWrapper::getNameOfTester);
}
const char* getAlternativeLoggerName(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getAlternativeLoggerName", ExportSupport::kEmpty,
                                      &ClientPropertiesWrapper::getAlternativeLoggerName);
}
int isAlternativeLoggerNameActive(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isAlternativeLoggerNameActive", 0,
                                      &ClientPropertiesWrapper::isAlternativeLoggerNameActive);
}
int getMaxOutputSize(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getMaxOutputSize", 0, &ClientPropertiesWrapper::getMaxOutputSize);
}
int getMaxOutputSizeSortedDownload(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getMaxOutputSizeSortedDownload", 0,
                                      &ClientPropertiesWrapper::getMaxOutputSizeSortedDownload);
}
int isSeparatedTimeFormat(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isSeparatedTimeFormat", 0,
                                      &ClientPropertiesWrapper::isSeparatedTimeFormat);
}
int isSeparatedTimeFormatInOfflineSet(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isSeparatedTimeFormatInOfflineSet", 0,
                                      &ClientPropertiesWrapper::isSeparatedTimeFormatInOfflineSet);
}
int isConvertedFilesInSubDirsActive(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isConvertedFilesInSubDirsActive", 0,
                                      &ClientPropertiesWrapper::isConvertedFilesInSubDirsActive);
}
int isMidnightSplittingActive(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isMidnightSplittingActive", 0,
                                      &ClientPropertiesWrapper::isMidnightSplittingActive);
}
int isFileTimeSpansLikeSelection(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isFileTimeSpansLikeSelection", 0,
                                      &ClientPropertiesWrapper::isFileTimeSpansLikeSelection);
}
int isMarkerNumbersInFileNames(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isMarkerNumbersInFileNames", 0,
                                      &ClientPropertiesWrapper::isMarkerNumbersInFileNames);
}
int isSubfolderWithLoggerName(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isSubfolderWithLoggerName", 0,
                                      &ClientPropertiesWrapper::isSubfolderWithLoggerName);
}
int isCANPseudoMsgTimeStampActive(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isCANPseudoMsgTimeStampActive", 0,
                                      &ClientPropertiesWrapper::isCANPseudoMsgTimeStampActive);
}
int getCANPseudoMsgChannelIndexTimeStamp(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgChannelIndexTimeStamp", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgChannelIndexTimeStamp);
}
int getCANPseudoMsgDlcTimeStamp(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgDlcTimeStamp", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgDlcTimeStamp);
}
int getCANPseudoMsgCanIDTimeStamp(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgCanIDTimeStamp", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgCanIDTimeStamp);
}
int getCANPseudoMsgHourBitPos(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgHourBitPos", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgHourBitPos);
}
int getCANPseudoMsgMinBitPos(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgMinBitPos", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgMinBitPos);
}
int getCANPseudoMsgSecBitPos(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgSecBitPos", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgSecBitPos);
}
int getCANPseudoMsgDayBitPos(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgDayBitPos", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgDayBitPos);
}
int getCANPseudoMsgMonthBitPos(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgMonthBitPos", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgMonthBitPos);
}
int getCANPseudoMsgYearBitPos(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgYearBitPos", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgYearBitPos);
}
int isCANPseudoMsgTriggerActive(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isCANPseudoMsgTriggerActive", 0,
                                      &ClientPropertiesWrapper::isCANPseudoMsgTriggerActive);
}
int getCANPseudoMsgChannelIndexTrigger(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgChannelIndexTrigger", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgChannelIndexTrigger);
}
int getCANPseudoMsgDlcTrigger(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgDlcTrigger", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgDlcTrigger);
}
int getCANPseudoMsgCanIDTrigger(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgCanIDTrigger", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgCanIDTrigger);
}
int getCANPseudoMsgTriggerNumBitPos(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getCANPseudoMsgTriggerNumBitPos", 0,
                                      &ClientPropertiesWrapper::getCANPseudoMsgTriggerNumBitPos);
}
int isMOSTPseudoMsgActive(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isMOSTPseudoMsgActive", 0,
                                      &ClientPropertiesWrapper::isMOSTPseudoMsgActive);
}
int getMOSTPseudoMsgSourceAddr(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getMOSTPseudoMsgSourceAddr", 0,
                                      &ClientPropertiesWrapper::getMOSTPseudoMsgSourceAddr);
}
int getMOSTPseudoMsgTargetAddr(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getMOSTPseudoMsgTargetAddr", 0,
                                      &ClientPropertiesWrapper::getMOSTPseudoMsgTargetAddr);
}
int getMOSTPseudoMsgFktBlockID(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getMOSTPseudoMsgFktBlockID", 0,
                                      &ClientPropertiesWrapper::getMOSTPseudoMsgFktBlockID);
}
int getMOSTPseudoMsgFktID(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getMOSTPseudoMsgFktID", 0,
                                      &ClientPropertiesWrapper::getMOSTPseudoMsgFktID);
}
int isFlexRayPseudoMsgActive(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isFlexRayPseudoMsgActive", 0,
                                      &ClientPropertiesWrapper::isFlexRayPseudoMsgActive);
}
uint8_t getFlexRayPseudoMsgChannel(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getFlexRayPseudoMsgChannel", 0,
                                      &ClientPropertiesWrapper::getFlexRayPseudoMsgChannel);
}
int getFlexRayPseudoSlotID(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getFlexRayPseudoSlotID", 0,
                                      &ClientPropertiesWrapper::getFlexRayPseudoSlotID);
}
int getFlexRayPseudoCycleCount(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getFlexRayPseudoCycleCount", 0,
                                      &ClientPropertiesWrapper::getFlexRayPseudoCycleCount);
}
int isFlexRayPseudoMsgDynamicType(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isFlexRayPseudoMsgDynamicType", 0,
                                      &ClientPropertiesWrapper::isFlexRayPseudoMsgDynamicType);
}
bool isSatelliteTimeForGPSFormats(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "isSatelliteTimeForGPSFormats", false,
                                      &ClientPropertiesWrapper::isSatelliteTimeForGPSFormats);
}
const char* getIsochronousMost150Channels(const IClientProperties* properties) {
  return settingsexports::readSetting(properties, "getIsochronousMost150Channels", ExportSupport::kEmpty,
                                      &ClientPropertiesWrapper::getIsochronousMost150Channels);
}

// ---- setters

void setCANPseudoMsgTimeStampProperties(IClientProperties* properties, int active, int channelIndex, int dlc, int canId,
                                        int hourBitPos, int minBitPos, int secBitPos, int dayBitPos, int monthBitPos,
                                        int yearBitPos) {
  settingsexports::changeSetting(properties, "setCANPseudoMsgTimeStampProperties", [&](ClientPropertiesWrapper& s) {
    s.setCANPseudoMsgTimeStampProperties(active, channelIndex, dlc, canId, hourBitPos, minBitPos, secBitPos, dayBitPos,
                                         monthBitPos, yearBitPos);
  });
}

void setCANPseudoMsgTriggerProperties(IClientProperties* properties, int active, int channelIndex, int dlc, int canId,
                                      int triggerNumBitPos) {
  settingsexports::changeSetting(properties, "setCANPseudoMsgTriggerProperties", [&](ClientPropertiesWrapper& s) {
    s.setCANPseudoMsgTriggerProperties(active, channelIndex, dlc, canId, triggerNumBitPos);
  });
}

void setMOSTPseudoMsgProperties(IClientProperties* properties, int active, int sourceAddr, int targetAddr,
                                int fktBlockId, int fktId) {
  settingsexports::changeSetting(properties, "setMOSTPseudoMsgProperties", [&](ClientPropertiesWrapper& s) {
    s.setMOSTPseudoMsgProperties(active, sourceAddr, targetAddr, fktBlockId, fktId);
  });
}

void setFlexRayPseudoMsgProperties(IClientProperties* properties, int active, uint8_t channel, int slotId,
                                   int cycleCount, int dynamicType) {
  settingsexports::changeSetting(properties, "setFlexRayPseudoMsgProperties", [&](ClientPropertiesWrapper& s) {
    s.setFlexRayPseudoMsgProperties(active, channel, slotId, cycleCount, dynamicType);
  });
}

void useSatelliteTimeForGPSFormats(IClientProperties* properties, int on) {
  settingsexports::changeSetting(properties, "useSatelliteTimeForGPSFormats",
                                 [&](ClientPropertiesWrapper& s) { s.useSatelliteTimeForGPSFormats(on); });
}

void setIsochronousMost150Channels(IClientProperties* properties, const char* channels) {
  settingsexports::changeSetting(properties, "setIsochronousMost150Channels",
                                 [&](ClientPropertiesWrapper& s) { s.setIsochronousMost150Channels(channels); });
}

void setAnalogToCANPseudoActive(IClientProperties* properties, int on) {
  settingsexports::changeSetting(properties, "setAnalogToCANPseudoActive",
                                 [&](ClientPropertiesWrapper& s) { s.setAnalogToCANPseudoActive(on); });
}

void addAnalogPortSettings(IClientProperties* properties, uint16_t port, int active, int canChannel, int canId,
                           const char* dbcPath) {
  settingsexports::changeSetting(properties, "addAnalogPortSettings", [&](ClientPropertiesWrapper& s) {
    // The channel is kept as 8 bits.
    s.addAnalogPortSettings(port, active, static_cast<uint8_t>(canChannel), canId, dbcPath);
  });
}

void clearAnalogPortSettings(IClientProperties* properties) {
  settingsexports::changeSetting(properties, "clearAnalogPortSettings",
                                 [](ClientPropertiesWrapper& s) { s.clearAnalogPortSettings(); });
}

void setDigitalToCANPseudoActive(IClientProperties* properties, int on) {
  settingsexports::changeSetting(properties, "setDigitalToCANPseudoActive",
                                 [&](ClientPropertiesWrapper& s) { s.setDigitalToCANPseudoActive(on); });
}

void addDigitalPortSettings(IClientProperties* properties, uint16_t port, int active, int canChannel, int canId,
                            int extendedId) {
  settingsexports::changeSetting(properties, "addDigitalPortSettings", [&](ClientPropertiesWrapper& s) {
    s.addDigitalPortSettings(port, active, static_cast<uint8_t>(canChannel), canId, extendedId);
  });
}

void clearDigitalPortSettings(IClientProperties* properties) {
  settingsexports::changeSetting(properties, "clearDigitalPortSettings",
                                 [](ClientPropertiesWrapper& s) { s.clearDigitalPortSettings(); });
}

void setUse10GLinkSpeed(IClientProperties* properties, int on) {
  settingsexports::changeSetting(properties, "setUse10GLinkSpeed",
                                 [&](ClientPropertiesWrapper& s) { s.setUse10GLinkSpeed(on); });
}

void setCommonProperties(IClientProperties* properties, const char* nameOfTester, int maxOutputSize,
                         int separatedTimeFormat, int separatedTimeFormatInOfflineSet,
                         const char* alternativeLoggerName, int alternativeLoggerNameActive,
                         int convertedFilesInSubDirs, int midnightSplitting, int fileTimeSpansLikeSelection,
                         int markerNumbersInFileNames, int subfolderWithLoggerName, int maxOfflineZipSize,
                         int maxOutputSizeSortedDownload, int traceCutterStorage,
                         const char* traceCutterConvertedZipPattern, int traceCutterRawStorage,
                         const char* traceCutterRawZipPattern, int traceCutterDateMarkerNames,
                         int stopDataLoggingDuringDownload, int reservedOption, int lss1FilesForGps) {
  settingsexports::changeSetting(properties, "setCommonProperties", [&](ClientPropertiesWrapper& s) {
    // Twenty through the object's group setter; the last one has a setter of its own.
    s.setCommonProperties(nameOfTester, maxOutputSize, separatedTimeFormat, separatedTimeFormatInOfflineSet,
                          alternativeLoggerName, alternativeLoggerNameActive, convertedFilesInSubDirs,
                          midnightSplitting, fileTimeSpansLikeSelection, markerNumbersInFileNames,
                          subfolderWithLoggerName, maxOfflineZipSize, maxOutputSizeSortedDownload, traceCutterStorage,
                          traceCutterConvertedZipPattern, traceCutterRawStorage, traceCutterRawZipPattern,
                          traceCutterDateMarkerNames, stopDataLoggingDuringDownload, reservedOption);
    s.setLss1FilesForGpsActive(lss1FilesForGps);
  });
}

}  // extern "C"
