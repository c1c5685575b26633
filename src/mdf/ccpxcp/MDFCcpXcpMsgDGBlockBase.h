#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ccpxcp/DeviceConfigBase.h"
#include "ccpxcp/MeasureSignal.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "common/LogInstance.h"

class CCP_DTO_Message;
class TransportBase;
class XCP_Message;

namespace ccp_xcp {
class CCPDeviceConfig;
class XCPDeviceConfig;
}

// One MDF data group of a CCP/XCP measurement, the part that does not depend on the MDF
// version. A group stands for one ODT of one DAQ list (a DAQ group: it takes the DTOs of that
// ODT and shows the device's cyclic signals placed in it) or for one single or polling signal
// (it takes the answers that carry that signal's value). The version's group (MDF 3.3:
// MDFCcpXcpMsgDGBlock) builds the blocks and stores the records.
//
// Record: the time field, then every signal of the group in ascending ODT element number, each
// in the byte size of its data type and in the device's byte order (common byte order), its bit
// mask applied. The time field is the time handed to addData (4 bytes in MDF 3.3, 8 in MDF 4.10)
// or, for an XCP DAQ list that carries DTO time stamps, the list's last DTO time stamp minus
// that time, in the device's time-stamp size.
//
// Life: constructed -> initDaqOdt or initSinglePolling (once; they call setupBlocks, then
// setupSignalBlocks) -> addData per routed message -> writeBlocks and clearRecords each time
// the owning file is written -> destroyed by its owner. A failed initialisation leaves the group
// unusable; the owner takes getErrorText for the client and drops it. The configurations and the
// transport are borrowed from the owner, which outlives the group. Converting thread only.
class MDFCcpXcpMsgDGBlockBase : public LogInstance {
 public:
  // The signals of a group by their ODT element number (0 for the one signal of a
  // single/polling group); ascending order is the order in the record and of the channels.
  using SignalMap = std::map<uint16_t, ccp_xcp::MeasureSignal>;

  // The configuration that isCcp selects must not be null; its device id is the ECU id.
  MDFCcpXcpMsgDGBlockBase(bool isCcp, const ccp_xcp::DeviceConfigBase* ccpConfig,
                          const ccp_xcp::DeviceConfigBase* xcpConfig, const LogInstance* parent);
  virtual ~MDFCcpXcpMsgDGBlockBase();
  MDFCcpXcpMsgDGBlockBase(const MDFCcpXcpMsgDGBlockBase&) = delete;
  MDFCcpXcpMsgDGBlockBase& operator=(const MDFCcpXcpMsgDGBlockBase&) = delete;

  // One routed message as one record; false (logged, errorText set, nothing stored) when the
  // message does not belong to the group or is too short for it.
  virtual bool addData(const XCP_Message& message, uint64_t time);
  virtual bool addData(const CCP_DTO_Message& message, uint64_t time);
  // The method name the log lines of addData carry ("<the version's class>::addData").
  virtual const char* addDataMethod() const = 0;
  // Writes the group's blocks and records at the stream's position, then sets the size back to
  // the size after set-up. False when records could not be read back or written.
  virtual bool writeBlocks(std::ostream& out) = 0;
  virtual void clearRecords() = 0;
  virtual bool setupBlocks() = 0;
  // Size above 0: the DTO time stamp of that many bytes, in the XCP unit and ticks given; 0:
  // the group's own time field.
  virtual void setupTimeChannel(int timestampSize, int timestampUnit, uint16_t timestampTicks) = 0;
  virtual bool setupSignalBlocks(const SignalMap& signals) = 0;
  // One record from length data bytes (at least the signals' bytes; refused otherwise, since a
  // record shorter than its channel group would shift every later one).
  virtual bool addRecord(const uint64_t& time, const uint8_t* data, const uint64_t& length) = 0;

  bool initDaqOdt(uint16_t daqNo, uint8_t odtNo, const TransportBase* transport);
  bool initSinglePolling(uint16_t signalNo, const TransportBase* transport);
  // The group of the signal: its ODT for a cyclic signal (initDaqOdt), else the signal itself
  // (initSinglePolling). On failure, text is the owner's log line for it, up to the ECU.
  bool initForSignal(const ccp_xcp::MeasureSignal& signal, const TransportBase* transport, const char*& text);

  // DAQ list and ODT of a CCP DTO from its PID: the first DAQ list, in ascending DAQ number,
  // whose PIDs (firstPid up to firstPid + daqLength, exclusive) hold it.
  static bool getDaqAndOdtNumber(const ccp_xcp::CCPDeviceConfig* config, uint8_t pid, uint16_t& daqNo,
                                 uint8_t& odtNo);
  // The same without the log line, for lookups that only ask.
  static bool findDaqAndOdt(const ccp_xcp::CCPDeviceConfig& config, uint8_t pid, uint16_t& daqNo, uint8_t& odtNo);
  // DAQ list and ODT from an XCP DTO's identification field; daqNo is written even on failure.
  static bool getDaqAndOdtNumber(const XCP_Message* message, uint16_t& daqNo, uint8_t& odtNo);

  // Whether the DTO came over the transport configured for its DAQ list, or the answer over
  // the device's transport. Each refusal is logged.
  bool checkDaqTransport(const CCP_DTO_Message* message, uint16_t daqNo) const;
  bool checkDaqTransport(const XCP_Message* message, uint16_t daqNo) const;
  bool checkSinglePollingTransport(const CCP_DTO_Message* message) const;
  bool checkSinglePollingTransport(const XCP_Message* message) const;

  // The DTO's time stamp in the device's protocol byte order, when the group's records carry
  // DTO time stamps; also kept as the group's last one.
  bool getDtoTimestamp(const XCP_Message* message, uint64_t& timestamp);
  void setDtoTimestamp(const uint64_t& timestamp) { mDtoTimestamp = timestamp; }

  // Unit text and seconds per raw unit of an XCP time-stamp unit code (0 to 12) and its ticks;
  // false, outputs untouched, for any other code.
  static bool getTimestampUnit(const int& unitCode, const uint16_t& ticks, std::string& unitText,
                               double& secondsPerTick);
  // The six coefficients of the file's rational conversion (internal to physical, both MDF
  // versions order them alike) for a device's rational function (physical to internal):
  // physical = (C - F*i) / (E*i - B). False, with the error text set, when the function has no
  // inverse.
  bool physicalRational(const ccp_xcp::RatFuncCompuMethod& function, std::array<double, 6>& coefficients);
  // Of the device the group belongs to: protocol byte order (true) or data byte order.
  bool isByteOrderLE(bool protocol) const;

  // The PID whose CCP DTOs belong to this DAQ group; false when no PID leads to it.
  bool ccpPid(uint8_t& pid) const;
  const ccp_xcp::CCPDeviceConfig* ccpDevice() const { return mCcpDevice; }

  uint8_t getEcuId() const { return mEcuId; }
  bool isCcp() const { return mIsCcp; }
  bool isDaqMode() const { return mDaqMode; }
  uint16_t getDaqNo() const { return mDaqNo; }
  uint8_t getOdtNo() const { return mOdtNo; }
  bool isInitialized() const { return mInitialized; }
  bool usesDtoTimestamps() const { return mUseDtoTimestamps; }
  // Bytes of the group in the output file: its blocks and the records collected so far.
  uint64_t getSize() const { return mSize; }
  // Records collected since the last write.
  virtual uint64_t getRecordCount() const = 0;
  std::string getErrorText() const { return mErrorText; }
  void setLastDataGroup(bool last) { mLastDataGroup = last; }
  bool isLastDataGroup() const { return mLastDataGroup; }

 protected:
  // The device configuration of the group's protocol.
  const ccp_xcp::DeviceConfigBase& device() const { return mIsCcp ? *mCcpConfig : *mXcpConfig; }
  // The XCP device's time-stamp settings (null for a CCP group).
  const ccp_xcp::XCPDeviceConfig* xcpDevice() const;
  // The DTO time-stamp size in bytes of the group's records, 0 without DTO time stamps.
  uint32_t dtoTimestampBytes() const;

  // Record assembly: the time field (byteCount bytes of time, or the DTO time stamp less the
  // time, in the device's time-stamp size), then each signal's bytes from data in the device's
  // data byte order with its bit mask applied, in the same byte order. The layout is planned
  // once from the signals at set-up; the record is in record() until the next one. False
  // (nothing composed) when data holds fewer bytes than the signals need: a record shorter
  // than its channel group would shift every later one.
  bool composeRecord(uint64_t time, uint64_t timeBytes, const uint8_t* data, uint64_t length);
  // The same at out, which has room for recordSize(timeBytes) bytes, for a version that keeps
  // its records in a buffer of its own.
  bool composeRecordAt(uint8_t* out, uint64_t time, uint64_t timeBytes, const uint8_t* data, uint64_t length);
  // Bytes of a record with a time field of timeBytes (the DTO time stamp's size instead, when
  // the records carry those).
  uint64_t recordSize(uint64_t timeBytes) const {
    return (mUseDtoTimestamps ? dtoTimestampBytes() : timeBytes) + mPlanBytes;
  }
  // The refusal of a record shorter than its signals: errorText set, the line logged under method.
  bool refuseShortRecord(const char* method);
  // composeRecord, and on a refusal errorText set and the line logged under method.
  bool composeRecordOrRefuse(const char* method, uint64_t time, uint64_t timeBytes, const uint8_t* data,
                             uint64_t length);
  const std::vector<uint8_t>& record() const { return mRecord; }

  // Start bit of signalNo in the record, counted on from bitOffset over the signals before it.
  static bool calcStartOffset(const SignalMap& signals, uint16_t signalNo, uint16_t& bitOffset);

  // Sets errorText to the text of the index and logs the refusal of addData with the ECU id.
  bool refuse(const char* method, int textIndex, const char* text);

  // The checks of addData, common to both MDF versions: whether the message belongs to the
  // group (protocol, packet kind, DAQ list and ODT, transport) and holds the group's signal
  // bytes. On success data and length give the bytes behind the message's header; on failure
  // the refusal is logged under method and errorText set.
  bool acceptMessage(const XCP_Message& message, const char* method, const uint8_t*& data, uint64_t& length);
  bool acceptMessage(const CCP_DTO_Message& message, const char* method, const uint8_t*& data, uint64_t& length);
  // The signal bytes of one record (without the time field), known after set-up.
  uint64_t payloadBytes() const { return mPlanBytes; }

  // Set-up pieces both versions build their blocks from.
  // The group's DAQ list of the device's protocol; null (logged under method) when there is none.
  const ccp_xcp::DaqListBase* groupDaqList(const char* method) const;
  // "ECU_ID=3; ECU_TYPE=XCP; ECU_NAME=Engine".
  std::string ecuDescription() const;
  // "MSG_TYPE=DAQ; DAQ_NAME=<list>; DAQ_NO=<n>; ODT_NO=<n>" of a DAQ group (list not null), or
  // "MSG_TYPE=SINGLE/POLLING".
  std::string measurementDescription(const ccp_xcp::DaqListBase* list) const;
  // Whether the records of the DAQ group of list carry the DTO time stamps of an XCP device
  // (sets the flag); a list that claims time stamps of size 0 keeps the group's own time field,
  // so the records match the time channel.
  bool takeDtoTimestamps(const ccp_xcp::DaqListBase* list);

  uint8_t mEcuId;
  bool mIsCcp;
  bool mDaqMode = false;
  uint16_t mDaqNo = 0;
  uint8_t mOdtNo = 0;
  const ccp_xcp::DeviceConfigBase* mCcpConfig;
  const ccp_xcp::DeviceConfigBase* mXcpConfig;
  const TransportBase* mTransport = nullptr;
  bool mInitialized = false;
  bool mLastDataGroup = false;
  uint64_t mSize = 0;
  uint64_t mSetupSize = 0;
  uint64_t mRecordIdCount = 0;
  std::string mErrorText;
  uint64_t mDtoTimestamp = 0;
  bool mUseDtoTimestamps = false;

 private:
  // The CAN identifier and frame format a DAQ list's DTOs come with, found once: every DTO is
  // checked against them.
  struct DaqTransportCheck {
    bool resolved = false;
    const char* failure = nullptr;  // the log text when the configuration names no usable transport
    uint32_t canId = 0;
    uint32_t canIdType = 0;
  };
  const DaqTransportCheck& daqTransportCheck(uint16_t daqNo) const;
  // Whether an XCP-on-Ethernet packet came between the device and the logger of the transport;
  // each refusal logged with the text given.
  bool ethernetMatches(const char* method, const XCP_Message* message, const std::string& noSettings,
                       const std::string& different) const;
  // The signals' blocks and the record layout; where ends the log line of a failure.
  bool initialize(const SignalMap& signals, const char* method, const std::string& where);

  // One step of the record's assembly: a masked signal (size its bytes), or a run of unmasked
  // signals next to each other (mask null), whose bytes are copied as they are in one piece.
  struct RecordField {
    uint32_t size;
    const ccp_xcp::BitMask* mask;
  };
  void planRecord(const SignalMap& signals);

  mutable DaqTransportCheck mDaqTransport;
  // The PID of the group's CCP DTOs, found once at set-up.
  bool mPidKnown = false;
  uint8_t mPid = 0;
  const ccp_xcp::CCPDeviceConfig* mCcpDevice;  // mCcpConfig as a CCP device, or null
  std::vector<RecordField> mPlan;
  SignalMap mPlannedSignals;  // the masks of mPlan point into it
  uint64_t mPlanBytes = 0;
  bool mDataLE = false;
  std::vector<uint8_t> mRecord;
};
