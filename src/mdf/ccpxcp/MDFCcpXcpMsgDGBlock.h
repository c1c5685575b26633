#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "ccpxcp/CompuMethodBase.h"
#include "ccpxcp/CompuTabBase.h"
#include "mdf/ccpxcp/MDFCcpXcpMsgDGBlockBase.h"
#include "conversion/base/RecordSpill.h"
#include "mdf/v3_30/CCBLOCK.h"
#include "mdf/v3_30/CEBLOCK.h"
#include "mdf/v3_30/CGBLOCK.h"
#include "mdf/v3_30/CNBLOCK.h"
#include "mdf/v3_30/DGBLOCK.h"
#include "mdf/v3_30/TXBLOCK.h"

// The MDF 3.30 data group of one ODT or one single/polling signal of a CCP/XCP ECU.
//
// In the file, in this order: DG (28), CG (30), the CG comment TX, the time CN (228) and its
// linear CC (62), then per signal in record order CN, CC (with a text-range table's TX blocks
// behind it), CE (DIM, 128), the comment TX when the comment has 128 characters or more and the
// long-name TX when the name has 32 or more, then the records without record id. Every link
// is an absolute file position, so writeBlocks needs the stream at the group's file offset.
//
// The time field is 4 bytes of 10 µs since the file's first message (factor 0.00001 s), or the
// DTO time stamp of an XCP list that carries one. Records go to the RecordSpill the owner hands
// over (memory stays bounded however long the measurement runs), else into memory.
class MDFCcpXcpMsgDGBlock : public MDFCcpXcpMsgDGBlockBase {
 public:
  MDFCcpXcpMsgDGBlock(bool isCcp, const ccp_xcp::DeviceConfigBase* ccpConfig,
                      const ccp_xcp::DeviceConfigBase* xcpConfig, const LogInstance* parent);
  ~MDFCcpXcpMsgDGBlock() override;

  // Records from now on go through spill (which must outlive the group), attached for the
  // group's life.
  void setRecordSpill(RecordSpill* spill);

  const char* addDataMethod() const override { return "MDFCcpXcpMsgDGBlock::addData"; }
  bool writeBlocks(std::ostream& out) override;
  void clearRecords() override;
  bool setupBlocks() override;
  void setupTimeChannel(int timestampSize, int timestampUnit, uint16_t timestampTicks) override;
  bool setupSignalBlocks(const SignalMap& signals) override;
  bool addRecord(const uint64_t& time, const uint8_t* data, const uint64_t& length) override;
  uint64_t getRecordCount() const override { return mCgBlock.numberOfRecords; }

  // The MDF signal data type of a device data type in the device's byte order; 65535 (logged)
  // for a type the format has no place for.
  uint16_t convertValueType(ccp_xcp::MeasureSignalDataType dataType, bool littleEndian) const;

  // Read access for the file writer's checks and the tests.
  const mdf_v3_30::CGBLOCK& channelGroup() const { return mCgBlock; }
  const mdf_v3_30::CCBLOCK* signalConversion(uint16_t key) const;

 private:
  struct SignalBlock {
    mdf_v3_30::CNBLOCK cnBlock;
    mdf_v3_30::CCBLOCK ccBlock;
    mdf_v3_30::CEBLOCK ceBlock{mdf_v3_30::CEBLOCK::kDim};
    std::unique_ptr<mdf_v3_30::TXBLOCK> commentBlock;
    std::unique_ptr<mdf_v3_30::TXBLOCK> longNameBlock;
    ccp_xcp::MeasureSignal signal;
    // Bytes of CN, CC with its texts, CE and the two texts.
    uint64_t byteCount() const;
  };

  bool setupSignalBlock(const ccp_xcp::MeasureSignal& signal, uint16_t startOffset, SignalBlock& block);
  bool setupSignalConversionBlock(const ccp_xcp::MeasureSignal& signal, mdf_v3_30::CCBLOCK& cc);
  bool setupCompuMethodBlock(const ccp_xcp::CompuMethodBase* method, mdf_v3_30::CCBLOCK& cc);
  bool setupCompuTabBlock(const ccp_xcp::CompuTabBase* table, mdf_v3_30::CCBLOCK& cc, const std::string& unit);
  // Hands the batch to the spill; false (refused under method) when the spill failed.
  bool flushBatch(const char* method);

  mdf_v3_30::DGBLOCK mDgBlock;
  mdf_v3_30::CGBLOCK mCgBlock;
  mdf_v3_30::TXBLOCK mCgComment;
  mdf_v3_30::CNBLOCK mTimeChannel;
  mdf_v3_30::CCBLOCK mTimeConversion;
  std::map<uint16_t, SignalBlock> mSignalBlocks;

  RecordSpill* mSpill = nullptr;
  RecordSpill::Chain mChain;
  // With a spill, records are composed in place here and go to the spill a batch at a time,
  // so that a record costs no call and no container bookkeeping of its own.
  static constexpr size_t kBatchBytes = 2048;
  std::unique_ptr<uint8_t[]> mBatch;
  size_t mBatchCapacity = 0;
  size_t mBatchUsed = 0;
  std::vector<uint8_t> mRecords;  // the records without a spill
};
