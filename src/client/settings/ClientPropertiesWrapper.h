#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/base/CANPseudoMsgSettings.h"
#include "client/base/FlexRayPseudoMsgSettings.h"
#include "client/base/IClientProperties.h"
#include "client/base/MOSTPseudoMsgSettings.h"
#include "config/AnalogToCANPseudoSettings.h"
#include "config/DigitalToCANPseudoSettings.h"

// The settings of one client: output naming and partitioning, downloads, the trace cutter, the
// pseudo messages that writers add to converted traces and the input ports written as pseudo
// CAN messages. Every client owns one; hosts work on copies and hand them back, and consumers
// (downloads, conversions, output naming) read copies.
//
// Most settings are stored as given, without a range check. The three texts kept in the
// settings file (name of the tester, alternative logger name, isochronous MOST150 channels) and
// the DBC paths of the analog ports refuse what the file cannot give back unchanged (a line
// break, NUL, blanks or tabs at either end): such a value is logged and the setting keeps its
// value, so that every save reloads as it was saved.
//
// No lock of its own: the owner serialises access (the client under its mutex).
class ClientPropertiesWrapper : public IClientProperties {
 public:
  // Default values of the settings that are not plain zeros or false.
  static constexpr int32_t kDefaultMaxOutputSize = 30;
  static constexpr int32_t kDefaultMaxOfflineZipSize = 3891;
  static constexpr int32_t kDefaultMaxOutputSizeSortedDownload = 10;
  static constexpr const char* kDefaultConvertedZipPattern = "Converted_Traces_%N_%T.zip";
  static constexpr const char* kDefaultRawZipPattern = "Raw_Traces_%N_%T.zip";

  ClientPropertiesWrapper() = default;
  ClientPropertiesWrapper(const ClientPropertiesWrapper&) = default;
  ClientPropertiesWrapper& operator=(const ClientPropertiesWrapper&) = default;
  virtual ~ClientPropertiesWrapper() = default;

  // Whether a text can be kept in the settings file and read back unchanged.
  static bool isStorableText(std::string_view text);

  // ---- IClientProperties
  void setCommonProperties(const char* nameOfTester, int32_t maxOutputSize, int32_t separatedTimeFormat,
                           int32_t separatedTimeFormatInOfflineSet, const char* alternativeLoggerName,
                           int32_t alternativeLoggerNameActive, int32_t convertedFilesInSubDirs,
                           int32_t midnightSplitting, int32_t fileTimeSpansLikeSelection,
                           int32_t markerNumbersInFileNames, int32_t subfolderWithLoggerName, int32_t maxOfflineZipSize,
                           int32_t maxOutputSizeSortedDownload, int32_t traceCutterStorage,
                           const char* traceCutterConvertedZipPattern, int32_t traceCutterRawStorage,
                           const char* traceCutterRawZipPattern, int32_t traceCutterDateMarkerNames,
                           int32_t stopDataLoggingDuringDownload, int32_t reservedOption) override;

  void setNameOfTester(const char* name) override;
  void setMaxOutputSize(int32_t megabytes) override { maxOutputSize_ = megabytes; }
  void setSeparatedTimeFormat(int32_t on) override { separatedTimeFormat_ = on != 0; }
  void setSeparatedTimeFormatInOfflineSet(int32_t on) override { separatedTimeFormatInOfflineSet_ = on != 0; }
  void setAlternativeLoggerName(const char* name) override;
  void setAlternativeLoggerNameActive(int32_t on) override { alternativeLoggerNameActive_ = on != 0; }
  void setConvertedFilesInSubDirsActive(int32_t on) override { convertedFilesInSubDirs_ = on != 0; }
  void setMidnightSplittingActive(int32_t on) override { midnightSplitting_ = on != 0; }
  void setFileTimeSpansLikeSelection(int32_t on) override { fileTimeSpansLikeSelection_ = on != 0; }
  void setMarkerNumbersInFileNames(int32_t on) override { markerNumbersInFileNames_ = on != 0; }
  void setSubfolderWithLoggerName(int32_t on) override { subfolderWithLoggerName_ = on != 0; }
  void setMaxOfflineZipSize(int32_t megabytes) override { maxOfflineZipSize_ = megabytes; }
  void setMaxOutputSizeSortedDownload(int32_t megabytes) override { maxOutputSizeSortedDownload_ = megabytes; }
  void setTraceCutterStorageActive(int32_t on) override { traceCutterStorage_ = on != 0; }
  void setTraceCutterConvertedZipPattern(const char* pattern) override;
  void setTraceCutterRawStorageActive(int32_t on) override { traceCutterRawStorage_ = on != 0; }
  void setTraceCutterRawZipPattern(const char* pattern) override;
  void setTraceCutterDateMarkerNames(int32_t on) override { traceCutterDateMarkerNames_ = on != 0; }
  void setStopDataLoggingDuringDownload(int32_t on) override { stopDataLoggingDuringDownload_ = on != 0; }
  void setReservedOption(int32_t on) override { reservedOption_ = on != 0; }

  const char* getNameOfTester() const override { return nameOfTester_.c_str(); }
  int32_t getMaxOutputSize() const override { return maxOutputSize_; }
  int32_t isSeparatedTimeFormat() const override { return separatedTimeFormat_; }
  int32_t isSeparatedTimeFormatInOfflineSet() const override { return separatedTimeFormatInOfflineSet_; }
  const char* getAlternativeLoggerName() const override { return alternativeLoggerName_.c_str(); }
  int32_t isAlternativeLoggerNameActive() const override { return alternativeLoggerNameActive_; }
  int32_t isConvertedFilesInSubDirsActive() const override { return convertedFilesInSubDirs_; }
  int32_t isMidnightSplittingActive() const override { return midnightSplitting_; }
  int32_t isFileTimeSpansLikeSelection() const override { return fileTimeSpansLikeSelection_; }
  int32_t isMarkerNumbersInFileNames() const override { return markerNumbersInFileNames_; }
  int32_t isSubfolderWithLoggerName() const override { return subfolderWithLoggerName_; }
  int32_t getMaxOfflineZipSize() const override { return maxOfflineZipSize_; }
  int32_t getMaxOutputSizeSortedDownload() const override { return maxOutputSizeSortedDownload_; }
  int32_t isTraceCutterStorageActive() const override { return traceCutterStorage_; }
  const char* getTraceCutterConvertedZipPattern() const override { return traceCutterConvertedZipPattern_.c_str(); }
  bool isTraceCutterRawStorageActive() const override { return traceCutterRawStorage_; }
  const char* getTraceCutterRawZipPattern() const override { return traceCutterRawZipPattern_.c_str(); }
  int32_t isTraceCutterDateMarkerNames() const override { return traceCutterDateMarkerNames_; }
  bool isStopDataLoggingDuringDownload() const override { return stopDataLoggingDuringDownload_; }
  int32_t isReservedOption() const override { return reservedOption_; }

  void setCANPseudoMsgTimeStampProperties(int32_t active, int32_t channelIndex, int32_t dlc, int32_t canId,
                                          int32_t hourBitPos, int32_t minBitPos, int32_t secBitPos, int32_t dayBitPos,
                                          int32_t monthBitPos, int32_t yearBitPos) override;
  int32_t isCANPseudoMsgTimeStampActive() const override { return can_.timeStampActive; }
  int32_t getCANPseudoMsgChannelIndexTimeStamp() const override { return can_.channelIndexTimeStamp; }
  int32_t getCANPseudoMsgDlcTimeStamp() const override { return can_.dlcTimeStamp; }
  int32_t getCANPseudoMsgCanIDTimeStamp() const override { return can_.canIdTimeStamp; }
  int32_t getCANPseudoMsgHourBitPos() const override { return can_.hourBitPos; }
  int32_t getCANPseudoMsgMinBitPos() const override { return can_.minBitPos; }
  int32_t getCANPseudoMsgSecBitPos() const override { return can_.secBitPos; }
  int32_t getCANPseudoMsgDayBitPos() const override { return can_.dayBitPos; }
  int32_t getCANPseudoMsgMonthBitPos() const override { return can_.monthBitPos; }
  int32_t getCANPseudoMsgYearBitPos() const override { return can_.yearBitPos; }

  void setCANPseudoMsgTriggerProperties(int32_t active, int32_t channelIndex, int32_t dlc, int32_t canId,
                                        int32_t triggerNumBitPos) override;
  int32_t isCANPseudoMsgTriggerActive() const override { return can_.triggerActive; }
  int32_t getCANPseudoMsgChannelIndexTrigger() const override { return can_.channelIndexTrigger; }
  int32_t getCANPseudoMsgDlcTrigger() const override { return can_.dlcTrigger; }
  int32_t getCANPseudoMsgCanIDTrigger() const override { return can_.canIdTrigger; }
  int32_t getCANPseudoMsgTriggerNumBitPos() const override { return can_.triggerNumBitPos; }

  void setMOSTPseudoMsgProperties(int32_t active, int32_t sourceAddr, int32_t targetAddr, int32_t fktBlockId,
                                  int32_t fktId) override;
  int32_t isMOSTPseudoMsgActive() const override { return most_.active; }
  int32_t getMOSTPseudoMsgSourceAddr() const override { return most_.sourceAddr; }
  int32_t getMOSTPseudoMsgTargetAddr() const override { return most_.targetAddr; }
  int32_t getMOSTPseudoMsgFktBlockID() const override { return most_.fktBlockId; }
  int32_t getMOSTPseudoMsgFktID() const override { return most_.fktId; }

  void setFlexRayPseudoMsgProperties(int32_t active, uint8_t channel, int32_t slotId, int32_t cycleCount,
                                     int32_t dynamicType) override;
  int32_t isFlexRayPseudoMsgActive() const override { return flexRay_.active; }
  uint8_t getFlexRayPseudoMsgChannel() const override { return flexRay_.channel; }
  int32_t getFlexRayPseudoSlotID() const override { return flexRay_.slotId; }
  int32_t getFlexRayPseudoCycleCount() const override { return flexRay_.cycleCount; }
  int32_t isFlexRayPseudoMsgDynamicType() const override { return flexRay_.dynamicType; }

  void useSatelliteTimeForGPSFormats(int32_t on) override { satelliteTimeForGPS_ = on != 0; }
  bool isSatelliteTimeForGPSFormats() const override { return satelliteTimeForGPS_; }
  void setIsochronousMost150Channels(const char* channels) override;
  const char* getIsochronousMost150Channels() const override { return isochronousMost150Channels_.c_str(); }

  void setAnalogToCANPseudoActive(int32_t on) override { analog_.setAnalogToCANPseudoActive(on != 0); }
  void addAnalogPortSettings(uint16_t port, int32_t isActive, uint8_t canChannel, int32_t canId,
                             const char* dbcPath) override;
  void clearAnalogPortSettings() override { analog_.clear(); }

  void setDigitalToCANPseudoActive(int32_t on) override { digital_.setDigitalToCANPseudoActive(on != 0); }
  void addDigitalPortSettings(uint16_t port, int32_t isActive, uint8_t canChannel, int32_t canId,
                              int32_t isExt) override;
  void clearDigitalPortSettings() override { digital_.clear(); }

  void setLss1FilesForGpsActive(int32_t on) override { lss1FilesForGps_ = on != 0; }
  int32_t isLss1FilesForGpsActive() const override { return lss1FilesForGps_; }
  void setUse10GLinkSpeed(int32_t on) override { use10GLinkSpeed_ = on != 0; }
  int32_t isUse10GLinkSpeed() const override { return use10GLinkSpeed_; }

  // ---- further operations

  // The output size limit in bytes (MiB times 1,048,576), without overflow.
  int64_t getMaxOutputSizeBytes() const { return int64_t{maxOutputSize_} * 1048576; }

  // Copies of the port lists with their active flags.
  AnalogToCANPseudoSettings getAnalogToCANPseudoSettings() const { return analog_; }
  DigitalToCANPseudoSettings getDigitalToCANPseudoSettings() const { return digital_; }

  // The pseudo-message records for the writers.
  CANPseudoMsgSettings getCANPseudoMsgSettings() const { return can_; }
  MOSTPseudoMsgSettings getMOSTPseudoMsgSettings() const { return most_; }
  FlexRayPseudoMsgSettings getFlexRayPseudoMsgSettings() const { return flexRay_; }

  // ---- the settings file (INI, version 2; see ClientPropertiesWrapperFile.cpp)

  // Writes every stored setting to the file, under a temporary name that takes the file's name
  // when complete, keeping the entries of an existing file there that are not ours. Missing
  // folders are made. False (and an ERROR log line) when the file could not be written; the
  // former file then stays as it was.
  bool save(const std::string& path) const;
  // Reads the settings stored in the file; a key the file lacks keeps its current value, and
  // the port lists are replaced by the file's. False, with nothing changed, when nothing exists
  // under the path. A file that cannot be read or holds no settings reads as a file without
  // keys, with a WARNING log line; so does a value the file holds that its setter refuses.
  bool load(const std::string& path);

 private:
  // Stores a text that the file keeps, unless isStorableText refuses it.
  void setFileText(std::string& field, const char* value, const char* setter);
  // Leaves out the analog ports whose DBC path, read from the file at `path`, cannot be kept.
  void dropUnstorablePorts(const std::string& path);

  std::string nameOfTester_;
  int32_t maxOutputSize_ = kDefaultMaxOutputSize;
  bool separatedTimeFormat_ = false;
  bool separatedTimeFormatInOfflineSet_ = false;
  std::string alternativeLoggerName_;
  bool alternativeLoggerNameActive_ = false;
  bool convertedFilesInSubDirs_ = true;
  bool midnightSplitting_ = false;
  bool fileTimeSpansLikeSelection_ = false;
  bool markerNumbersInFileNames_ = false;
  bool subfolderWithLoggerName_ = false;
  int32_t maxOfflineZipSize_ = kDefaultMaxOfflineZipSize;
  int32_t maxOutputSizeSortedDownload_ = kDefaultMaxOutputSizeSortedDownload;
  bool traceCutterStorage_ = false;
  std::string traceCutterConvertedZipPattern_ = kDefaultConvertedZipPattern;
  bool traceCutterRawStorage_ = true;
  std::string traceCutterRawZipPattern_ = kDefaultRawZipPattern;
  bool traceCutterDateMarkerNames_ = false;
  bool stopDataLoggingDuringDownload_ = false;
  bool reservedOption_ = false;
  bool lss1FilesForGps_ = false;
  bool use10GLinkSpeed_ = false;
  bool satelliteTimeForGPS_ = true;
  std::string isochronousMost150Channels_;

  CANPseudoMsgSettings can_;
  MOSTPseudoMsgSettings most_;
  FlexRayPseudoMsgSettings flexRay_;
  AnalogToCANPseudoSettings analog_;
  DigitalToCANPseudoSettings digital_;
};
