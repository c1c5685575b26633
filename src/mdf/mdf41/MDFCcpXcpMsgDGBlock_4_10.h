#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "ccpxcp/CompuMethodBase.h"
#include "ccpxcp/CompuTabBase.h"
#include "mdf/ccpxcp/MDFCcpXcpMsgDGBlockBase.h"
#include "mdf/mdf41/MDFDataStream.h"
#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/MDFChannel.h"
#include "mdf/v4_10/TXBLOCK.h"

// The MDF 4.10 data group of one ODT or one single/polling signal of a CCP/XCP ECU, as the
// signal-logging writer keeps it per ECU.
//
// In the file, in this order (each block padded to a multiple of 8): DG, the records (one DT,
// or the data lists and blocks of a stream already partly written), CG, the acquisition name TX
// ("ECU_ID=..; ECU_TYPE=..; ECU_NAME=.."), the acquisition source (SI of the ECU with its name
// text), the CG comment TX (the same text with the DAQ list and ODT, or SINGLE/POLLING), the
// master channel "time axis", then one channel per signal in ascending ODT element number with
// its XML comment, its conversion (the device's computation method or table) and its source
// (SI of the ECU with the A2L project, module and address in its comment).
//
// Record, no record id: the time field (8 bytes of ns since the file's start, or the DTO time
// stamp of an XCP list that carries one, in the device's time-stamp size), then each signal in
// the byte size of its data type, in the device's byte order.
//
// Records go to a data stream: with a sink (the output file) attached, full blocks go out as
// they fill, so memory stays bounded however long the measurement runs.
class MDFCcpXcpMsgDGBlock_4_10 : public MDFCcpXcpMsgDGBlockBase {
 public:
  // transport: the ECU's, borrowed like the configurations; sink: see MDFDataStream.
  MDFCcpXcpMsgDGBlock_4_10(bool isCcp, const ccp_xcp::DeviceConfigBase* ccpConfig,
                           const ccp_xcp::DeviceConfigBase* xcpConfig, const TransportBase* transport,
                           const LogInstance* parent, std::ostream* sink = nullptr,
                           std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  ~MDFCcpXcpMsgDGBlock_4_10() override;

  void setSink(std::ostream* sink) { mRecords.setSink(sink); }

  // Writes the group as calcFilePositions placed it; false when the records could not go to
  // the sink or the stream failed.
  const char* addDataMethod() const override { return "MDFCcpXcpMsgDGBlock_4_10::addData"; }
  bool writeBlocks(std::ostream& out) override;
  void clearRecords() override;
  bool setupBlocks() override;
  void setupTimeChannel(int timestampSize, int timestampUnit, uint16_t timestampTicks) override;
  bool setupSignalBlocks(const SignalMap& signals) override;
  bool addRecord(const uint64_t& time, const uint8_t* data, const uint64_t& length) override;
  uint64_t getRecordCount() const override { return mCgBlock.getCycleCount(); }

  // Places every block of the group from position (a multiple of 8), sets the links and pads,
  // and advances position behind the group. The DG's next link is position then, or 0 for the
  // last data group.
  void calcFilePositions(int64_t& position);

  // The MDF 4.10 channel data type of a device data type: 0/1 unsigned, 2/3 signed, 4/5 float,
  // the odd numbers big-endian. 0xFFFF (logged) for a type outside the ten known ones.
  uint16_t convertValueType(ccp_xcp::MeasureSignalDataType dataType, bool littleEndian) const;
  // "<CNcomment>\r\n<TX>comment (or n.c) </TX>\r\n</CNcomment>", the comment escaped.
  static std::string createCNComment(const std::string& comment);
  // The source comment of a signal: A2L project, module and the address (hexadecimal), and the
  // protocol.
  std::string createSIComment(const ccp_xcp::Address& address) const;

  const mdf_v4_10::CGBLOCK& channelGroup() const { return mCgBlock; }
  const mdf_v4_10::MDFChannel& timeChannel() const { return mTimeChannel; }
  // The channel of the signal under an ODT element number; null when there is none.
  const mdf_v4_10::MDFChannel* signalChannel(uint16_t key) const;
  bool hasWriteFailed() const { return mRecords.failed(); }

 private:
  struct SignalBlock {
    mdf_v4_10::MDFChannel channel{false};
    ccp_xcp::MeasureSignal signal;
  };

  bool setupSignalBlock(const ccp_xcp::MeasureSignal& signal, uint32_t startBit, SignalBlock& block);
  bool setupSignalConversionBlock(const ccp_xcp::MeasureSignal& signal, SignalBlock& block);
  bool setupCompuMethodBlock(const ccp_xcp::CompuMethodBase* method, const std::string& unit, SignalBlock& block);
  bool setupCompuTabBlock(const ccp_xcp::CompuTabBase* table, SignalBlock& block, const std::string& unit);
  // SI bus type of the ECU: Ethernet for XCP on Ethernet, else CAN.
  uint8_t busType() const;

  mdf_v4_10::DGBLOCK mDgBlock;
  mdf41::MDFDataStream mRecords;
  mdf_v4_10::CGBLOCK mCgBlock;
  mdf_v4_10::TXBLOCK mGroupComment;
  mdf_v4_10::TXBLOCK mAcquisitionName;
  mdf_v4_10::MDFChannelSource mAcquisitionSource;
  mdf_v4_10::MDFChannel mTimeChannel{false};
  std::map<uint16_t, std::unique_ptr<SignalBlock>> mSignalBlocks;
  const TransportBase* mEcuTransport;
};
