#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/base/CANPseudoMsgSettings.h"
#include "client/base/FlexRayPseudoMsgSettings.h"
#include "client/base/MOSTPseudoMsgSettings.h"
#include "common/LogInstance.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IDigitalPseudoCanSettingsTarget.h"
#include "conversion/base/IEthernetFilterTarget.h"
#include "conversion/base/IPseudoCanSettingsTarget.h"
#include "conversion/base/IPseudoMessageSettingsTarget.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/text/AnalogToCANPseudoConverter.h"
#include "conversion/text/EthernetConversionFilter.h"
#include "conversion/text/GpioToCANConverter.h"
#include "formats/blf/BLFFileEthernet.h"
#include "formats/blf/BLFFileMost.h"
#include "platform/blf/BlfLibrary.h"

class CANTraceMessageBase;
class FlexRayExtTraceMessage;
class LINTraceMessage;
class MOST150TraceStatusMessage;
class MOST150TraceSyncAllocMessage;
class MOST25TraceControlMessage;
class MOST25TraceDataMessage;
class MOST25TraceStatusMessage;
namespace blfmost {
struct Frame;
}
class MessageBase;

// BLF (binary logging format, ".blf"): trace messages as BLF objects, written through our BLF
// library (platform/blf), which packs them into zlib-compressed log containers (level 6),
// compressed on worker threads of its own and written in order.
//
// Every object starts with a version 1 or version 2 object header that this writer fills: its
// type and size, flags 1 (time stamps in units of 10 µs) and the time since the measurement
// start. The measurement start is the begin of the time span (setTimeSpan) without its fraction
// of a second; the file header holds it in the writer's time zone.
//
// Messages by ID: CAN (1, 11) become CAN or CAN FD messages or error frames; analog (18) and
// digital (19) inputs become CAN frames through the pseudo-CAN converters, when their port is
// configured; LIN (6) and FlexRay (21) become their bus's objects (BLFFileLinFlexRay.cpp); a CAS
// symbol waits for what follows it to tell whether it ended a wake-up pattern, and the last one
// is written when the file closes. Markers (0) go to the listeners and, when configured, become
// CAN and FlexRay pseudo frames. Once a second of message time, when configured, a CAN frame
// carrying the local date and time is written before the message (left out when the zone text
// cannot convert the time). A message that a BLF object cannot carry goes to the listeners as
// invalid and is not written: so does one earlier than the measurement start, whose time the
// unsigned object time stamp cannot hold, and the compact FlexRay record (5), which this system
// does not decode.
//
// Life: constructed -> settings (time zone, time span, pseudo messages, filters) -> open ->
// write ... -> close -> open again or destroyed. The library writes under a temporary name and
// renames on close only when everything reached the disk; close returns false otherwise. A
// writer destroyed with a file open closes it and removes what it wrote, since the library can
// only finish a file; open while a file is open finishes the open one first.
//
// Threads: one thread calls it at a time; the library's compression threads live from the
// file's first container to its close.
class BLFFile : public TraceFileBase,
                public ostrelin::IPseudoCanSettingsTarget,
                public ostrelin::IDigitalPseudoCanSettingsTarget,
                public ostrelin::IPseudoMessageSettingsTarget,
                public ostrelin::IEthernetFilterTarget,
                public LogInstance {
 public:
  // Library settings of every file.
  static constexpr uint32_t kCompressionLevel = 6;

  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  explicit BLFFile(const LogInstance* parent = nullptr);
  ~BLFFile() override;

  bool open(const std::string& path) override;
  bool close() override;
  // The bytes handed to the library so far: the containers written and the open container's
  // objects as they would be stored uncompressed, so never below what the file will hold. Cheap
  // enough to ask after every message; 0 while no file is open.
  uint64_t getFileSize() const override;
  // Whether a message was written since open.
  bool hasData() const override { return hasWrittenData_; }
  void write(const MessageBase& message) override;
  void setTimeSpan(uint64_t begin, uint64_t end) override;

  // The result of the last library call that created, configured or wrote; false after close.
  bool isOk() const { return ok_; }
  // What the library said about the last failure of this writer's file; empty while none.
  const std::string& getLibraryError() const { return libraryError_; }

  void setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) override;
  void setCanPseudoMsgSettings(const CANPseudoMsgSettings& settings) override { canPseudo_ = settings; }
  void setDigitalToCanPseudoSettings(const DigitalToCANPseudoSettings& settings) override;
  void setMostPseudoMsgSettings(const MOSTPseudoMsgSettings& settings) override { mostPseudo_ = settings; }
  void setFlexRayPseudoMsgSettings(const FlexRayPseudoMsgSettings& settings) override { flexRayPseudo_ = settings; }
  void setEthernetFilters(const EthernetConversionFilter& filters) override { ethernetFilter_ = filters; }
  // LIN protocol version per logger channel (0-based): a channel of version "1.3" has only the
  // classic checksum. Channels without an entry take either checksum.
  void setLinVersions(std::vector<std::string> versions) { linVersions_ = std::move(versions); }

  // The object time stamp of a message time: 10 µs units since the measurement start,
  // truncated. False for a time before the start.
  bool objectTime(uint64_t timeStamp, uint64_t& units) const;

 private:
  // The pending FlexRay record: a CAS symbol waits for what follows it, which decides whether
  // it was the end of a wake-up pattern.
  struct PendingFlexRay {
    bool active = false;
    bool isStatus = false;
    blf::FlexRayReceiveMessageEx frame{};
    blf::FlexRayStatus status{};
    uint64_t time = 0;  // UTC µs
    bool chained = false;  // it followed a CAS symbol 6 to 25 µs after it
  };

  // Hands an object to the library; keeps the result in ok_ and the library's text on failure.
  bool writeObject(const blf::ObjectHeaderBase& object);
  // Fills a version 1 header for a message time. False (nothing filled) before the start.
  template <class Object>
  bool initHeader(Object& object, uint32_t type, uint64_t timeStamp);
  void setMeasurementStartFromSpan();
  // Markers: listeners, then the configured pseudo messages.
  void writeMarker(const MessageBase& marker);

  // BLFFileCan.cpp
  bool writeCan(const MessageBase& message);
  // False, and nothing written, for a frame no CAN object can carry.
  bool writeCanFrame(const CANTraceMessageBase& frame);
  bool writeAnalog(const MessageBase& message);
  bool writeDigital(const MessageBase& message);
  void writeCanTimeStampPseudo(uint64_t timeStamp);
  void writeCanMarkerPseudo(uint16_t number, uint64_t timeStamp);

  // BLFFileLinFlexRay.cpp
  bool writeLin(const MessageBase& message);
  bool isLin13(uint8_t channel) const;
  bool writeFlexRayExt(const MessageBase& message);
  bool writeFlexRayExtRecord(const FlexRayExtTraceMessage& message);
  bool writePendingFlexRay();
  void writeFlexRayMarkerPseudo(uint16_t number, uint64_t timeStamp);

  // BLFFileMost.cpp
  bool writeMost(const MessageBase& message);
  bool writeMost25(const MessageBase& message);
  bool writeMost25Control(const MOST25TraceControlMessage& message);
  bool writeMost25Packet(const MOST25TraceDataMessage& message);
  bool writeMost25Status(const MOST25TraceStatusMessage& message);
  bool writeMost150(const MessageBase& message);
  bool writeMost150Frame(const blfmost::Frame& frame, uint64_t timeStamp);
  bool writeMost150Alloc(const MOST150TraceSyncAllocMessage& message);
  bool writeMost150Status(const MOST150TraceStatusMessage& message);
  bool writeMost150SystemEvent(uint16_t id, uint8_t value, uint8_t& remembered, uint64_t timeStamp);
  bool writeMostLightLock(bool light, bool lock, uint64_t timeStamp);
  bool writeMostRegister(uint16_t registerId, uint64_t value, uint64_t timeStamp);
  void writeMostMarkerPseudo(uint16_t number, uint64_t timeStamp);

  // BLFFileEthernet.cpp
  bool writeEthernet(const MessageBase& message);
  bool writeEthernetSpyFrame(const MessageBase& message);
  bool writeEthernetFrameObject(const MessageBase& message, const std::vector<uint8_t>& frame, uint8_t channel,
                                uint16_t direction);
  bool writeMiiFrame(const MessageBase& message);
  bool writePhyStatus(const MessageBase& message);
  bool writePhyStatusExt(const MessageBase& message);
  bool updateLinkStatus(uint8_t channel, int32_t status, uint64_t timeStamp);
  bool updateSignalQuality(uint8_t channel, uint8_t quality, uint64_t timeStamp);
  void writeSignalQuality(uint8_t channel, uint8_t quality, uint64_t timeStamp);

  blf::Handle handle_ = blf::invalidHandle();
  bool ok_ = false;
  std::string fileName_;
  std::string libraryError_;
  uint64_t measurementStart_ = 0;  // UTC µs
  std::vector<std::string> linVersions_;
  CANPseudoMsgSettings canPseudo_;
  MOSTPseudoMsgSettings mostPseudo_;
  FlexRayPseudoMsgSettings flexRayPseudo_;
  uint64_t lastTimeStampPseudo_ = 0;  // UTC µs of the last CAN time-stamp pseudo frame
  PendingFlexRay pendingFlexRay_;
  EthernetConversionFilter ethernetFilter_;
  AnalogToCANPseudoConverter analogToCan_;
  GpioToCANConverter gpioToCan_;
  BlfMostState most_;
  BlfEthernetState ethernet_;
};

template <class Object>
bool BLFFile::initHeader(Object& object, uint32_t type, uint64_t timeStamp) {
  uint64_t units = 0;
  if (!objectTime(timeStamp, units)) return false;
  blf::initObject(object, type);
  object.header.flags = blf::kTimeTenMicroseconds;
  object.header.timeStamp = units;
  return true;
}
