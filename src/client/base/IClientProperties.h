#pragma once

#include <cstdint>

// The client settings as hosts and the conversion writers see them. The order of the
// operations is the order of the virtual table that hosts compiled against, so it never
// changes: new operations go to the end, and the interface has no virtual destructor (objects
// are created and destroyed as ClientPropertiesWrapper).
//
// Value conventions: flags come in as 32-bit integers (0 false, anything else true) and go out
// as 0 or 1; the getters marked "(byte)" return a one-byte bool. Texts come in as NUL-terminated
// texts and are copied (null reads as the empty text); text getters point into the object's own
// copy, valid until that value is set again or the object is destroyed. Channel indices count
// from 0.
class IClientProperties {
 public:
  // 1. Twenty settings at once, in the order of the single setters below.
  virtual void setCommonProperties(const char* nameOfTester, int32_t maxOutputSize, int32_t separatedTimeFormat,
                                   int32_t separatedTimeFormatInOfflineSet, const char* alternativeLoggerName,
                                   int32_t alternativeLoggerNameActive, int32_t convertedFilesInSubDirs,
                                   int32_t midnightSplitting, int32_t fileTimeSpansLikeSelection,
                                   int32_t markerNumbersInFileNames, int32_t subfolderWithLoggerName,
                                   int32_t maxOfflineZipSize, int32_t maxOutputSizeSortedDownload,
                                   int32_t traceCutterStorage, const char* traceCutterConvertedZipPattern,
                                   int32_t traceCutterRawStorage, const char* traceCutterRawZipPattern,
                                   int32_t traceCutterDateMarkerNames, int32_t stopDataLoggingDuringDownload,
                                   int32_t reservedOption) = 0;

  // 2. The single setters.
  virtual void setNameOfTester(const char* name) = 0;
  virtual void setMaxOutputSize(int32_t megabytes) = 0;
  virtual void setSeparatedTimeFormat(int32_t on) = 0;
  virtual void setSeparatedTimeFormatInOfflineSet(int32_t on) = 0;
  virtual void setAlternativeLoggerName(const char* name) = 0;
  virtual void setAlternativeLoggerNameActive(int32_t on) = 0;
  virtual void setConvertedFilesInSubDirsActive(int32_t on) = 0;
  virtual void setMidnightSplittingActive(int32_t on) = 0;
  virtual void setFileTimeSpansLikeSelection(int32_t on) = 0;
  virtual void setMarkerNumbersInFileNames(int32_t on) = 0;
  virtual void setSubfolderWithLoggerName(int32_t on) = 0;
  virtual void setMaxOfflineZipSize(int32_t megabytes) = 0;
  virtual void setMaxOutputSizeSortedDownload(int32_t megabytes) = 0;
  virtual void setTraceCutterStorageActive(int32_t on) = 0;
  virtual void setTraceCutterConvertedZipPattern(const char* pattern) = 0;
  virtual void setTraceCutterRawStorageActive(int32_t on) = 0;
  virtual void setTraceCutterRawZipPattern(const char* pattern) = 0;
  virtual void setTraceCutterDateMarkerNames(int32_t on) = 0;
  virtual void setStopDataLoggingDuringDownload(int32_t on) = 0;
  virtual void setReservedOption(int32_t on) = 0;

  // 3. The single getters.
  virtual const char* getNameOfTester() const = 0;
  virtual int32_t getMaxOutputSize() const = 0;
  virtual int32_t isSeparatedTimeFormat() const = 0;
  virtual int32_t isSeparatedTimeFormatInOfflineSet() const = 0;
  virtual const char* getAlternativeLoggerName() const = 0;
  virtual int32_t isAlternativeLoggerNameActive() const = 0;
  virtual int32_t isConvertedFilesInSubDirsActive() const = 0;
  virtual int32_t isMidnightSplittingActive() const = 0;
  virtual int32_t isFileTimeSpansLikeSelection() const = 0;
  virtual int32_t isMarkerNumbersInFileNames() const = 0;
  virtual int32_t isSubfolderWithLoggerName() const = 0;
  virtual int32_t getMaxOfflineZipSize() const = 0;
  virtual int32_t getMaxOutputSizeSortedDownload() const = 0;
  virtual int32_t isTraceCutterStorageActive() const = 0;
  virtual const char* getTraceCutterConvertedZipPattern() const = 0;
  virtual bool isTraceCutterRawStorageActive() const = 0;  // (byte)
  virtual const char* getTraceCutterRawZipPattern() const = 0;
  virtual int32_t isTraceCutterDateMarkerNames() const = 0;
  virtual bool isStopDataLoggingDuringDownload() const = 0;  // (byte)
  virtual int32_t isReservedOption() const = 0;

  // 4. The CAN time-stamp pseudo message, set as a group.
  virtual void setCANPseudoMsgTimeStampProperties(int32_t active, int32_t channelIndex, int32_t dlc, int32_t canId,
                                                  int32_t hourBitPos, int32_t minBitPos, int32_t secBitPos,
                                                  int32_t dayBitPos, int32_t monthBitPos, int32_t yearBitPos) = 0;
  virtual int32_t isCANPseudoMsgTimeStampActive() const = 0;
  virtual int32_t getCANPseudoMsgChannelIndexTimeStamp() const = 0;
  virtual int32_t getCANPseudoMsgDlcTimeStamp() const = 0;
  virtual int32_t getCANPseudoMsgCanIDTimeStamp() const = 0;
  virtual int32_t getCANPseudoMsgHourBitPos() const = 0;
  virtual int32_t getCANPseudoMsgMinBitPos() const = 0;
  virtual int32_t getCANPseudoMsgSecBitPos() const = 0;
  virtual int32_t getCANPseudoMsgDayBitPos() const = 0;
  virtual int32_t getCANPseudoMsgMonthBitPos() const = 0;
  virtual int32_t getCANPseudoMsgYearBitPos() const = 0;

  // 5. The CAN trigger (marker) pseudo message.
  virtual void setCANPseudoMsgTriggerProperties(int32_t active, int32_t channelIndex, int32_t dlc, int32_t canId,
                                                int32_t triggerNumBitPos) = 0;
  virtual int32_t isCANPseudoMsgTriggerActive() const = 0;
  virtual int32_t getCANPseudoMsgChannelIndexTrigger() const = 0;
  virtual int32_t getCANPseudoMsgDlcTrigger() const = 0;
  virtual int32_t getCANPseudoMsgCanIDTrigger() const = 0;
  virtual int32_t getCANPseudoMsgTriggerNumBitPos() const = 0;

  // 6. The MOST pseudo message.
  virtual void setMOSTPseudoMsgProperties(int32_t active, int32_t sourceAddr, int32_t targetAddr, int32_t fktBlockId,
                                          int32_t fktId) = 0;
  virtual int32_t isMOSTPseudoMsgActive() const = 0;
  virtual int32_t getMOSTPseudoMsgSourceAddr() const = 0;
  virtual int32_t getMOSTPseudoMsgTargetAddr() const = 0;
  virtual int32_t getMOSTPseudoMsgFktBlockID() const = 0;
  virtual int32_t getMOSTPseudoMsgFktID() const = 0;

  // 7. The FlexRay pseudo message.
  virtual void setFlexRayPseudoMsgProperties(int32_t active, uint8_t channel, int32_t slotId, int32_t cycleCount,
                                             int32_t dynamicType) = 0;
  virtual int32_t isFlexRayPseudoMsgActive() const = 0;
  virtual uint8_t getFlexRayPseudoMsgChannel() const = 0;
  virtual int32_t getFlexRayPseudoSlotID() const = 0;
  virtual int32_t getFlexRayPseudoCycleCount() const = 0;
  virtual int32_t isFlexRayPseudoMsgDynamicType() const = 0;

  // 8. GPS time and the isochronous MOST150 channels.
  virtual void useSatelliteTimeForGPSFormats(int32_t on) = 0;
  virtual bool isSatelliteTimeForGPSFormats() const = 0;  // (byte)
  virtual void setIsochronousMost150Channels(const char* channels) = 0;
  virtual const char* getIsochronousMost150Channels() const = 0;

  // 9. Analog input ports written as pseudo CAN messages. An added port that is already in
  // the list leaves the list unchanged; clearing keeps the active flag.
  virtual void setAnalogToCANPseudoActive(int32_t on) = 0;
  virtual void addAnalogPortSettings(uint16_t port, int32_t isActive, uint8_t canChannel, int32_t canId,
                                     const char* dbcPath) = 0;
  virtual void clearAnalogPortSettings() = 0;

  // 10. Digital input ports written as pseudo CAN messages.
  virtual void setDigitalToCANPseudoActive(int32_t on) = 0;
  virtual void addDigitalPortSettings(uint16_t port, int32_t isActive, uint8_t canChannel, int32_t canId,
                                      int32_t isExt) = 0;
  virtual void clearDigitalPortSettings() = 0;

  // 11. The GPS lssLogger1 blocks and the 10 Gbit link.
  virtual void setLss1FilesForGpsActive(int32_t on) = 0;
  virtual int32_t isLss1FilesForGpsActive() const = 0;
  virtual void setUse10GLinkSpeed(int32_t on) = 0;
  virtual int32_t isUse10GLinkSpeed() const = 0;

 protected:
  // Not virtual: no slot in the table. Objects are deleted through ClientPropertiesWrapper.
  ~IClientProperties() = default;
};
