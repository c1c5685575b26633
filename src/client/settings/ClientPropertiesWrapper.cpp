#include "client/settings/ClientPropertiesWrapper.h"

#include "common/ClientLogHandler.h"
#include "common/IniFile.h"

namespace {

std::string textOf(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

}  // namespace

bool ClientPropertiesWrapper::isStorableText(std::string_view text) {
  // Any key but the comment key: the value is then read back exactly when the INI file can
  // write it as it is.
  return IniFile::isWritableValue("value", text);
}

void ClientPropertiesWrapper::setFileText(std::string& field, const char* value, const char* setter) {
  std::string text = textOf(value);
  if (!isStorableText(text)) {
    ClientLogHandler::log(LogLevel::Warning, std::string("ClientPropertiesWrapper::") + setter,
                          "value refused: a line break, NUL or blanks at either end cannot be kept in the settings "
                          "file; the setting keeps its value");
    return;
  }
  field = std::move(text);
}

void ClientPropertiesWrapper::setCommonProperties(
    const char* nameOfTester, int32_t maxOutputSize, int32_t separatedTimeFormat,
    int32_t separatedTimeFormatInOfflineSet, const char* alternativeLoggerName, int32_t alternativeLoggerNameActive,
    int32_t convertedFilesInSubDirs, int32_t midnightSplitting, int32_t fileTimeSpansLikeSelection,
    int32_t markerNumbersInFileNames, int32_t subfolderWithLoggerName, int32_t maxOfflineZipSize,
    int32_t maxOutputSizeSortedDownload, int32_t traceCutterStorage, const char* traceCutterConvertedZipPattern,
    int32_t traceCutterRawStorage, const char* traceCutterRawZipPattern, int32_t traceCutterDateMarkerNames,
    int32_t stopDataLoggingDuringDownload, int32_t reservedOption) {
  setNameOfTester(nameOfTester);
  setMaxOutputSize(maxOutputSize);
  setSeparatedTimeFormat(separatedTimeFormat);
  setSeparatedTimeFormatInOfflineSet(separatedTimeFormatInOfflineSet);
  setAlternativeLoggerName(alternativeLoggerName);
  setAlternativeLoggerNameActive(alternativeLoggerNameActive);
  setConvertedFilesInSubDirsActive(convertedFilesInSubDirs);
  setMidnightSplittingActive(midnightSplitting);
  setFileTimeSpansLikeSelection(fileTimeSpansLikeSelection);
  setMarkerNumbersInFileNames(markerNumbersInFileNames);
  setSubfolderWithLoggerName(subfolderWithLoggerName);
  setMaxOfflineZipSize(maxOfflineZipSize);
  setMaxOutputSizeSortedDownload(maxOutputSizeSortedDownload);
  setTraceCutterStorageActive(traceCutterStorage);
  setTraceCutterConvertedZipPattern(traceCutterConvertedZipPattern);
  setTraceCutterRawStorageActive(traceCutterRawStorage);
  setTraceCutterRawZipPattern(traceCutterRawZipPattern);
  setTraceCutterDateMarkerNames(traceCutterDateMarkerNames);
  setStopDataLoggingDuringDownload(stopDataLoggingDuringDownload);
  setReservedOption(reservedOption);
}

void ClientPropertiesWrapper::setNameOfTester(const char* name) { setFileText(nameOfTester_, name, "setNameOfTester"); }

void ClientPropertiesWrapper::setAlternativeLoggerName(const char* name) {
  setFileText(alternativeLoggerName_, name, "setAlternativeLoggerName");
}

void ClientPropertiesWrapper::setIsochronousMost150Channels(const char* channels) {
  setFileText(isochronousMost150Channels_, channels, "setIsochronousMost150Channels");
}

// The trace-cutter patterns are not kept in the file: stored as given.
void ClientPropertiesWrapper::setTraceCutterConvertedZipPattern(const char* pattern) {
  traceCutterConvertedZipPattern_ = textOf(pattern);
}

void ClientPropertiesWrapper::setTraceCutterRawZipPattern(const char* pattern) {
  traceCutterRawZipPattern_ = textOf(pattern);
}

void ClientPropertiesWrapper::setCANPseudoMsgTimeStampProperties(int32_t active, int32_t channelIndex, int32_t dlc,
                                                                 int32_t canId, int32_t hourBitPos, int32_t minBitPos,
                                                                 int32_t secBitPos, int32_t dayBitPos,
                                                                 int32_t monthBitPos, int32_t yearBitPos) {
  can_.timeStampActive = active != 0;
  can_.channelIndexTimeStamp = channelIndex;
  can_.dlcTimeStamp = dlc;
  can_.canIdTimeStamp = canId;
  can_.hourBitPos = hourBitPos;
  can_.minBitPos = minBitPos;
  can_.secBitPos = secBitPos;
  can_.dayBitPos = dayBitPos;
  can_.monthBitPos = monthBitPos;
  can_.yearBitPos = yearBitPos;
}

void ClientPropertiesWrapper::setCANPseudoMsgTriggerProperties(int32_t active, int32_t channelIndex, int32_t dlc,
                                                               int32_t canId, int32_t triggerNumBitPos) {
  can_.triggerActive = active != 0;
  can_.channelIndexTrigger = channelIndex;
  can_.dlcTrigger = dlc;
  can_.canIdTrigger = canId;
  can_.triggerNumBitPos = triggerNumBitPos;
}

void ClientPropertiesWrapper::setMOSTPseudoMsgProperties(int32_t active, int32_t sourceAddr, int32_t targetAddr,
                                                         int32_t fktBlockId, int32_t fktId) {
  most_.active = active != 0;
  most_.sourceAddr = sourceAddr;
  most_.targetAddr = targetAddr;
  most_.fktBlockId = fktBlockId;
  most_.fktId = fktId;
}

void ClientPropertiesWrapper::setFlexRayPseudoMsgProperties(int32_t active, uint8_t channel, int32_t slotId,
                                                            int32_t cycleCount, int32_t dynamicType) {
  flexRay_.active = active != 0;
  flexRay_.channel = channel;
  flexRay_.slotId = slotId;
  flexRay_.cycleCount = cycleCount;
  flexRay_.dynamicType = dynamicType != 0;
}

void ClientPropertiesWrapper::addAnalogPortSettings(uint16_t port, int32_t isActive, uint8_t canChannel,
                                                    int32_t canId, const char* dbcPath) {
  const std::string path = textOf(dbcPath);
  if (!isStorableText(path)) {
    ClientLogHandler::log(LogLevel::Warning, "ClientPropertiesWrapper::addAnalogPortSettings",
                          "port " + std::to_string(port) +
                              " not added: its DBC path holds a line break, NUL or blanks at either end, which the "
                              "settings file cannot keep");
    return;
  }
  // A port already in the list keeps its record.
  analog_.addPortSettings(AnalogPortSettings(isActive != 0, canChannel, static_cast<uint32_t>(canId), port, path));
}

void ClientPropertiesWrapper::addDigitalPortSettings(uint16_t port, int32_t isActive, uint8_t canChannel,
                                                     int32_t canId, int32_t isExt) {
  digital_.addPortSettings(
      DigitalPortSettings(isActive != 0, canChannel, static_cast<uint32_t>(canId), port, isExt != 0));
}
