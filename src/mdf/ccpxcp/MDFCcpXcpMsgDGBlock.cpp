/*
 * Builds one MDF 3.3 data group in memory and writes it to a stream in one pass. The group's own
 * blocks and the time channel are set up first, because the signals' offsets and the record size
 * start from them. Records then gather in one vector or, when a spill is set, in a batch that is
 * flushed to the group's chain. Writing works out the links from the stream position and the block
 * sizes, so these must agree with the bytes that are put out. mSize keeps a running total beside
 * all this.
 */
#include "mdf/ccpxcp/MDFCcpXcpMsgDGBlock.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/FormCompuMethod.h"
#include "ccpxcp/IdenticalCompuMethod.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "ccpxcp/NumCompuTab.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XcpDaqList.h"
#include "mdf/ccpxcp/MDFCcpXcpErrorText.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"

using namespace mdf_v3_30;

namespace {

constexpr uint32_t kTimeFieldBytes = 4;
// One second is 100000 ticks, so the unsigned 32-bit time field spans about 42949 seconds, just
// under 12 hours.
constexpr double kSecondsPerTick = 0.00001;
constexpr size_t kLongName = CNBLOCK::kShortNameLength + 1;  // names this long get a TX
constexpr size_t kLongComment = 128;                         // comments this long get a TX
constexpr size_t kUnitLength = 20;

// A CC block's size field has 16 bits.
constexpr uint32_t kMaxBlockSize = 65535;


std::string cut(const std::string& text, size_t length) { return text.substr(0, length); }

// The field is zeroed before the copy because a unit can be set twice, first the method's and then
// the signal's, and a shorter second text would keep the tail of the first. A text of 20 or more
// characters fills all 20 places without a NUL among them.
void setUnit(CCBLOCK& cc, const std::string& unit) {
  const std::string text = cut(unit, kUnitLength);
  std::fill(std::begin(cc.unit), std::end(cc.unit), '\0');
  std::copy(text.begin(), text.end(), cc.unit);
}

// A missing text block counts as 0 bytes, so size sums and link positions need no separate case
// for it.
uint64_t textSize(const std::unique_ptr<TXBLOCK>& block) { return block ? block->blockSize : 0; }

}  // namespace

MDFCcpXcpMsgDGBlock::MDFCcpXcpMsgDGBlock(bool isCcp, const ccp_xcp::DeviceConfigBase* ccpConfig,
                                         const ccp_xcp::DeviceConfigBase* xcpConfig, const LogInstance* parent)
    : MDFCcpXcpMsgDGBlockBase(isCcp, ccpConfig, xcpConfig, parent) {}

// The spill is not deleted here, only released: this detach matches the attach in setRecordSpill.
// Records still in the batch are not flushed.
MDFCcpXcpMsgDGBlock::~MDFCcpXcpMsgDGBlock() {
  if (mSpill != nullptr) mSpill->detach();
}

// Each spill set here is attached once and detached once, by the next call or by the destructor.
// Null sends later records to the vector in memory.
void MDFCcpXcpMsgDGBlock::setRecordSpill(RecordSpill* spill) {
  // Records composed so far stay with the chain they were meant for.
  flushBatch("MDFCcpXcpMsgDGBlock::setRecordSpill");
  if (mSpill != nullptr) mSpill->detach();
  mSpill = spill;
  if (mSpill != nullptr) mSpill->attach();
}

// Must equal what writeBlocks puts out for one channel, texts included. That method takes both the
// start of the records and the position of the next channel from this sum, so a block added there
// has to be added here as well.
uint64_t MDFCcpXcpMsgDGBlock::SignalBlock::byteCount() const {
  return CNBLOCK::kSize + ccBlock.blockSize + ccBlock.getTextBlocksSize() + CEBLOCK::kSize + textSize(commentBlock) +
         textSize(longNameBlock);
}

// Has to run before setupSignalBlocks, which goes on from the record size and the width of the
// time channel set here. The links in the blocks stay 0 until writeBlocks knows the file position.
bool MDFCcpXcpMsgDGBlock::setupBlocks() {
  mDgBlock = DGBLOCK(0, 0, 1, static_cast<uint16_t>(mRecordIdCount));
  mSize += DGBLOCK::kSize;
  mCgBlock = CGBLOCK();
  mCgBlock.numberOfChannels = 1;
  mSize += CGBLOCK::kSize;

  // Stays null for a group outside DAQ mode; the description and the time stamp choice below are
  // then made without a list.
  const ccp_xcp::DaqListBase* list = nullptr;
  if (mDaqMode) {
    list = groupDaqList("MDFCcpXcpMsgDGBlock::setupBlocks");
    if (list == nullptr) return false;
  }
  const std::string text = ecuDescription() + "; " + measurementDescription(list);
  if (!mCgComment.setText(text.data(), text.size())) {
    logError("MDFCcpXcpMsgDGBlock::setupBlocks", "Channel group comment too long, ecuId=" + std::to_string(mEcuId) + ".");
    return false;
  }
  mSize += mCgComment.blockSize;

  // The records start with the device's own time stamp here, and its type value serves as its size
  // in bytes: 2 gives a record size of 2 so far and a time channel of 16 bits.
  if (takeDtoTimestamps(list)) {
    const ccp_xcp::XCPDeviceConfig* xcp = xcpDevice();
    setupTimeChannel(static_cast<int>(xcp->timestampType), static_cast<int>(xcp->timestampUnit), xcp->timestampTicks);
    mCgBlock.recordSize = static_cast<uint16_t>(xcp->timestampType);
  } else {
    // A list that claims time stamps of size 0 keeps the 4-byte time field, so the records
    // match the time channel.
    setupTimeChannel(0, 9, 1);
    mCgBlock.recordSize = kTimeFieldBytes;
  }
  return true;
}

// A timestampSize of 0 selects the 4-byte field in seconds, and the unit and tick arguments are
// then not read. Otherwise getTimestampUnit is handed the defaults for unit and factor to replace
// them.
void MDFCcpXcpMsgDGBlock::setupTimeChannel(int timestampSize, int timestampUnit, uint16_t timestampTicks) {
  std::string unit = "s";
  double factor = kSecondsPerTick;
  uint16_t bits = 8 * kTimeFieldBytes;
  if (timestampSize > 0) {
    // The remainder keeps the product within 16 bits: at most 8 * 255 = 2040.
    bits = static_cast<uint16_t>(8 * (timestampSize % 256));
    getTimestampUnit(timestampUnit, timestampTicks, unit, factor);
  }
  mTimeChannel = CNBLOCK(0, 0, 0, CNBLOCK::kTimeChannel, "time", 0, bits, CNBLOCK::kUnsignedInt);
  mTimeChannel.setDescription("time axis");
  mSize += CNBLOCK::kSize;
  mTimeConversion = CCBLOCK(unit.c_str(), 0.0, factor);
  mSize += mTimeConversion.blockSize;
}

// Adds one channel for each signal behind the time channel. With a 4-byte time field and signals
// of 2 and 4 bytes the record size goes from 4 to 6 to 10. After a false return the channels made
// so far stay in the map, so the group must not be taken as complete.
bool MDFCcpXcpMsgDGBlock::setupSignalBlocks(const SignalMap& signals) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlock::setupSignalBlocks";
  if (signals.empty()) {
    logError(kMethod, "No signals, ecuId=" + std::to_string(mEcuId) + ".");
    return false;
  }
  uint32_t recordSize = mCgBlock.recordSize;
  for (const auto& [key, signal] : signals) {
    // The search for the offset starts right after the time field, at bit 32 when that has 4
    // bytes.
    uint16_t startOffset = mTimeChannel.numberOfBits;
    if (!calcStartOffset(signals, signal.signalNo, startOffset)) {
      logError(kMethod, "Can't calculate start offset, signalNo=" + std::to_string(signal.signalNo) + ".");
      return false;
    }
    // The record size and the bit offsets are 16-bit fields.
    recordSize += signal.getDataTypeSize();
    // The bit limit is the tighter one: 8191 bytes are 65528 bits and pass, 8192 bytes are 65536
    // bits and are refused. Checking before the casts below keeps both fields from wrapping.
    if (recordSize > 0xFFFF || recordSize * 8 > 0xFFFF) {
      mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
      logError(kMethod, "Record too long, signalNo=" + std::to_string(signal.signalNo) + ".");
      return false;
    }
    SignalBlock& block = mSignalBlocks[key];
    if (!setupSignalBlock(signal, startOffset, block)) {
      logError(kMethod, "Can't setup signal block, signalNo=" + std::to_string(signal.signalNo) + ".");
      return false;
    }
    block.signal = signal;
    // The one added is the time channel, so three signals give 4.
    mCgBlock.numberOfChannels = static_cast<uint16_t>(mSignalBlocks.size() + 1);
    mCgBlock.recordSize = static_cast<uint16_t>(recordSize);
  }
  return true;
}

bool MDFCcpXcpMsgDGBlock::setupSignalBlock(const ccp_xcp::MeasureSignal& signal, uint16_t startOffset,
                                           SignalBlock& block) {
  const uint16_t bits = static_cast<uint16_t>(8 * signal.getDataTypeSize());
  const uint16_t type = convertValueType(signal.dataType, device().commonByteOrderLE);
  // A channel of no data type would leave readers without a way to read the group.
  if (type == 65535) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kSettings);
    return false;
  }
  block.cnBlock = CNBLOCK(0, 0, 0, CNBLOCK::kDataChannel, cut(signal.name, CNBLOCK::kShortNameLength).c_str(),
                          startOffset, bits, type);
  // A comment is stored in one place only: up to 127 bytes in the channel's description, from 128
  // on in a text block of its own with the description left empty.
  block.cnBlock.setDescription(signal.comment.size() < kLongComment ? signal.comment.c_str() : "");
  block.cnBlock.additionalByteOffset = static_cast<uint16_t>(mRecordIdCount);
  mSize += CNBLOCK::kSize;
  if (!setupSignalConversionBlock(signal, block.ccBlock)) {
    logError("MDFCcpXcpMsgDGBlock::setupSignalBlock", "Can't setup conversion block.");
    return false;
  }
  const ccp_xcp::A2LInfo& a2l = device().a2lInfo;
  block.ceBlock.setDIM(mEcuId, signal.address.address, cut(a2l.projectName, 79).c_str(),
                       cut(a2l.moduleName, 31).c_str());
  mSize += CEBLOCK::kSize;
  // Texts past the 16-bit block size are cut rather than losing the channel.
  auto text = [](const std::string& s) {
    return std::make_unique<TXBLOCK>(std::string_view(s).substr(0, TXBLOCK::kMaxTextLength));
  };
  if (signal.comment.size() >= kLongComment) {
    block.commentBlock = text(signal.comment);
    mSize += block.commentBlock->blockSize;
  }
  // A name of exactly kShortNameLength still fits the channel block whole; one byte more and the
  // block holds the cut name while this text holds the long one.
  if (signal.name.size() >= kLongName) {
    block.longNameBlock = text(signal.name);
    mSize += block.longNameBlock->blockSize;
  }
  return true;
}

bool MDFCcpXcpMsgDGBlock::setupSignalConversionBlock(const ccp_xcp::MeasureSignal& signal, CCBLOCK& cc) {
  const ccp_xcp::CompuMethodBase* method = device().getCompuMethod(signal.mCompuMethodRef);
  if (!setupCompuMethodBlock(method, cc)) {
    logError("MDFCcpXcpMsgDGBlock::setupSignalConversionBlock", "Can't setup conversion method.");
    return false;
  }
  // Must follow the method's setup, which assigns cc as a whole and would wipe out a unit set
  // earlier. The signal's unit thus replaces the method's.
  setUnit(cc, device().getSignalUnit(signal.signalNo));
  // Two limits of 0 are taken as no range given. One limit that differs is enough, so 0 to 250 is
  // stored.
  if (signal.minValue != 0.0 || signal.maxValue != 0.0) {  // a NaN compares unequal to 0
    cc.rangeValid = 1;
    cc.minimum = signal.minValue;
    cc.maximum = signal.maxValue;
  }
  return true;
}

// Chooses the conversion form by the method's dynamic type, and no method at all gives a default
// block. The first cast that succeeds decides, so a class derived from another one in this chain
// has to be tested before its base.
bool MDFCcpXcpMsgDGBlock::setupCompuMethodBlock(const ccp_xcp::CompuMethodBase* method, CCBLOCK& cc) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlock::setupCompuMethodBlock";
  if (method == nullptr) {
    cc = CCBLOCK();
  } else if (dynamic_cast<const ccp_xcp::IdenticalCompuMethod*>(method) != nullptr) {
    cc = CCBLOCK(method->unit.c_str(), CCBLOCK::kOneToOne);
  } else if (const auto* form = dynamic_cast<const ccp_xcp::FormCompuMethod*>(method)) {
    cc = CCBLOCK(method->unit.c_str(), form->formula.c_str());
  } else if (const auto* linear = dynamic_cast<const ccp_xcp::LinearCompuMethod*>(method)) {
    cc = CCBLOCK(method->unit.c_str(), linear->offset, linear->factor);
  } else if (const auto* rational = dynamic_cast<const ccp_xcp::RatFuncCompuMethod*>(method)) {
    std::array<double, 6> p{};
    if (!physicalRational(*rational, p)) return false;
    cc = CCBLOCK(method->unit.c_str(), p[0], p[1], p[2], p[3], p[4], p[5]);
  } else if (const auto* tab = dynamic_cast<const ccp_xcp::TabCompuMethod*>(method)) {
    const ccp_xcp::CompuTabBase* table = device().getCompuTab(tab->compuTabRef);
    if (table == nullptr) {
      logError(kMethod, "Invalid compuTabRef.");
      return false;
    }
    if (!setupCompuTabBlock(table, cc, method->unit)) {
      logError(kMethod, "Can't setup conversion tab.");
      return false;
    }
    return true;  // the table added its own size
  } else {
    logError(kMethod, "We should never end here :-/");
    return false;
  }
  setUnit(cc, cut(method != nullptr ? method->unit : std::string(), kUnitLength));
  mSize += cc.blockSize;
  return true;
}

// Checks the table's size before building the block, because blockSize cannot express more than
// 65535 bytes. A refusal gives the client the table size text and the log the kind of table.
bool MDFCcpXcpMsgDGBlock::setupCompuTabBlock(const ccp_xcp::CompuTabBase* table, CCBLOCK& cc,
                                             const std::string& unit) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlock::setupCompuTabBlock";
  auto refuse = [&](const char* text) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kTableSize);
    logError(kMethod, text);
    return false;
  };
  const std::string unitText = cut(unit, kUnitLength);
  if (const auto* verbal = dynamic_cast<const ccp_xcp::VerbalCompuTab*>(table)) {
    const size_t entries = std::max<size_t>(verbal->rows.size(), 1);
    // An entry takes 40 bytes, 8 for the value and 32 for the text, which is why texts are cut to
    // 31 and leave room for the NUL. 1639 rows would need 65560 bytes and are refused. An empty
    // table counts as one entry, the "undefined" added below.
    if (CCBLOCK::kFixedSize + 40 * entries > kMaxBlockSize) return refuse("VTAB size exceeds maximum block size of CCBLOCK");
    cc = CCBLOCK(unitText.c_str(), CCBLOCK::kTextTable);
    if (verbal->rows.empty()) cc.addTextTableEntry(0.0, "undefined");
    for (const auto& row : verbal->rows) cc.addTextTableEntry(row.inValue, cut(row.outValue, 31).c_str());
  } else if (const auto* range = dynamic_cast<const ccp_xcp::VerbalRangeCompuTab*>(table)) {
    // An entry takes 20 bytes, two limits of 8 and a 4-byte link to its text; the extra one is the
    // default entry.
    if (CCBLOCK::kFixedSize + 20 * (range->rows.size() + 1) > kMaxBlockSize)
      return refuse("VTAB_RANGE size exceeds maximum block size of CCBLOCK");
    cc = CCBLOCK(unitText.c_str(), CCBLOCK::kTextRange);
    // The first entry is the text of values outside every range: the device's own, if it names one.
    bool stored = cc.addTextRangeEntry(0.0, 0.0, range->defValue.empty() ? "undefined" : range->defValue.c_str());
    // After the first entry that does not fit, stored stays false and the remaining rows are
    // skipped.
    for (const auto& row : range->rows)
      stored = stored && cc.addTextRangeEntry(row.inValueMin, row.inValueMax, row.outValue.c_str());
    // The texts follow the block; their sizes share one 16-bit count.
    if (!stored) return refuse("VTAB_RANGE size exceeds maximum block size of CCBLOCK");
  } else if (const auto* num = dynamic_cast<const ccp_xcp::NumCompuTab*>(table)) {
    // An entry is a pair of 8-byte values, so 4096 rows need 65536 bytes and are refused even
    // before the fixed part is counted.
    if (CCBLOCK::kFixedSize + 16 * num->rows.size() > kMaxBlockSize)
      return refuse("TAB_RANGE size exceeds maximum block size of CCBLOCK");
    cc = CCBLOCK(unitText.c_str(), num->interpolation ? CCBLOCK::kTableInterpolated : CCBLOCK::kTable);
    for (const auto& row : num->rows) cc.addTableEntry(row.inValue, row.outValue);
  } else {
    logError(kMethod, "We should never end here.");
    return false;
  }
  // Range texts are blocks of their own behind the CC block, so their size is added separately.
  mSize += cc.blockSize + cc.getTextBlocksSize();
  return true;
}

// The result gives only the kind of number and its byte order; the width is in the channel's bit
// count, so UBYTE and ULONG share a type. 65535 stands for no type, and setupSignalBlock turns it
// into a failure.
uint16_t MDFCcpXcpMsgDGBlock::convertValueType(ccp_xcp::MeasureSignalDataType dataType, bool littleEndian) const {
  using T = ccp_xcp::MeasureSignalDataType;
  switch (dataType) {
    case T::UBYTE:
    case T::UWORD:
    case T::ULONG:
    case T::A_UINT64:
      return littleEndian ? CNBLOCK::kUnsignedInt : CNBLOCK::kUnsignedIntBigEndian;
    case T::SBYTE:
    case T::SWORD:
    case T::SLONG:
    case T::A_INT64:
      return littleEndian ? CNBLOCK::kSignedInt : CNBLOCK::kSignedIntBigEndian;
    case T::FLOAT32_IEEE:
      return littleEndian ? CNBLOCK::kFloat : CNBLOCK::kFloatBigEndian;
    case T::FLOAT64_IEEE:
      return littleEndian ? CNBLOCK::kDouble : CNBLOCK::kDoubleBigEndian;
    default:
      logError("MDFCcpXcpMsgDGBlock::convertValueType", std::string("Given data type is not supported, dataType=") +
                                                            ccp_xcp::MeasureSignal::getDataTypeName(dataType) + ".");
      return 65535;
  }
}

// Null when no signal has the key. The pointer leads into the group's own block, so it must not be
// kept longer than the group.
const CCBLOCK* MDFCcpXcpMsgDGBlock::signalConversion(uint16_t key) const {
  const auto found = mSignalBlocks.find(key);
  return found == mSignalBlocks.end() ? nullptr : &found->second.ccBlock;
}

// The checks come before any byte is stored, so a refused record leaves the record count and the
// stored bytes in step.
bool MDFCcpXcpMsgDGBlock::addRecord(const uint64_t& time, const uint8_t* data, const uint64_t& length) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlock::addRecord";
  if (payloadBytes() > length) return refuseShortRecord(kMethod);
  // A full 32-bit record count is refused rather than wrapped.
  if (mCgBlock.numberOfRecords == UINT32_MAX)
    return refuse(kMethod, MDFCcpXcpErrorText::kDataGroup, "Record count full, ecuId=");
  const uint64_t size = recordSize(kTimeFieldBytes);
  uint8_t* out = nullptr;
  if (mSpill == nullptr) {
    const size_t at = mRecords.size();
    mRecords.resize(at + size);
    // The address is taken after resize, which may move the whole store.
    out = mRecords.data() + at;
  } else {
    // The flush comes first, so the batch is empty when a larger buffer replaces it and no record
    // is lost. While the capacity is still 0, the first record takes this path too and gets at
    // least kBatchBytes.
    if (mBatchUsed + size > mBatchCapacity) {
      if (!flushBatch(kMethod)) return false;
      if (size > mBatchCapacity) {
        mBatchCapacity = std::max<size_t>(kBatchBytes, size);
        mBatch = std::make_unique<uint8_t[]>(mBatchCapacity);
      }
    }
    out = mBatch.get() + mBatchUsed;
    mBatchUsed += size;
  }
  composeRecordAt(out, time, kTimeFieldBytes, data, length);
  mCgBlock.incrementNumberOfRecords();
  // The time field was counted by addTimestamp; the signals' bytes are counted here.
  mSize += payloadBytes();
  return true;
}

// True also without a spill or with nothing batched. The batch counts as empty after the append
// whatever its outcome, so the same bytes are not appended twice.
bool MDFCcpXcpMsgDGBlock::flushBatch(const char* method) {
  if (mSpill == nullptr || mBatchUsed == 0) return true;
  mSpill->append(mChain, mBatch.get(), mBatchUsed);
  mBatchUsed = 0;
  if (!mSpill->failed()) return true;
  return refuse(method, MDFCcpXcpErrorText::kDataGroup,
                ("Records cannot be kept (" + mSpill->errorText() + "), ecuId=").c_str());
}

// Drops the records from all three places they can be in, the vector, the batch and the chain, and
// keeps the blocks, so the group can be filled again without a new setup. mSize is not touched
// here; writeBlocks sets it back.
void MDFCcpXcpMsgDGBlock::clearRecords() {
  mRecords.clear();
  mBatchUsed = 0;
  RecordSpill::clear(mChain);
  mCgBlock.numberOfRecords = 0;
}

bool MDFCcpXcpMsgDGBlock::writeBlocks(std::ostream& out) {
  // The batch joins its chain first: the records' size and bytes come from the chain. A spill
  // that failed here is reported when the records are read back.
  flushBatch("MDFCcpXcpMsgDGBlock::writeBlocks");
  const auto p0 = static_cast<uint64_t>(out.tellp());
  // The sum follows the order of output: data group, channel group with its comment, time channel
  // with its conversion, then the signals' blocks. The records come right after them.
  uint64_t blocks = DGBLOCK::kSize + CGBLOCK::kSize + mCgComment.blockSize + CNBLOCK::kSize + mTimeConversion.blockSize;
  for (const auto& [key, block] : mSignalBlocks) blocks += block.byteCount();
  const uint64_t recordBytes = mSpill != nullptr ? mChain.size() : mRecords.size();
  const uint64_t end = p0 + blocks + recordBytes;
  // No link set below points past end, so this one check covers the 32-bit casts that follow.
  // Nothing has gone to the stream yet when it refuses.
  if (end > UINT32_MAX) {
    logError("MDFCcpXcpMsgDGBlock::writeBlocks", "Data group past the 4 GiB links, ecuId=" + std::to_string(mEcuId) + ".");
    return false;
  }
  // With the group at 1000, 600 bytes of blocks and 50 records of 10 bytes, the data start at 1600
  // and the next group at 2100. The next group must therefore be written directly behind this one,
  // and mLastDataGroup must be set before the call.
  mDgBlock.firstChannelGroup = static_cast<uint32_t>(p0 + DGBLOCK::kSize);
  mDgBlock.dataBlock = static_cast<uint32_t>(p0 + blocks);
  mDgBlock.nextDataGroup = mLastDataGroup ? 0 : static_cast<uint32_t>(end);
  out << mDgBlock;

  const uint64_t p1 = p0 + DGBLOCK::kSize;
  mCgBlock.comment = static_cast<uint32_t>(p1 + CGBLOCK::kSize);
  mCgBlock.firstChannel = static_cast<uint32_t>(p1 + CGBLOCK::kSize + mCgComment.blockSize);
  out << mCgBlock << mCgComment;

  // p follows the stream position in step with the output, so a change in the order of writing
  // needs the same change in these sums.
  uint64_t p = mCgBlock.firstChannel;
  mTimeChannel.conversion = static_cast<uint32_t>(p + CNBLOCK::kSize);
  p += CNBLOCK::kSize + mTimeConversion.blockSize;
  mTimeChannel.nextChannel = static_cast<uint32_t>(p);
  out << mTimeChannel << mTimeConversion;

  size_t index = 0;
  for (auto& [key, block] : mSignalBlocks) {
    const bool last = ++index == mSignalBlocks.size();
    CNBLOCK& cn = block.cnBlock;
    const uint64_t afterCc = p + CNBLOCK::kSize + block.ccBlock.blockSize + block.ccBlock.getTextBlocksSize();
    cn.conversion = static_cast<uint32_t>(p + CNBLOCK::kSize);
    cn.sourceExtension = static_cast<uint32_t>(afterCc);
    const uint64_t afterCe = afterCc + CEBLOCK::kSize;
    cn.comment = block.commentBlock ? static_cast<uint32_t>(afterCe) : 0;
    // The long name follows the comment when there is one: a comment block of 200 bytes puts it at
    // afterCe + 200, none puts it at afterCe itself.
    cn.longName = block.longNameBlock ? static_cast<uint32_t>(afterCe + textSize(block.commentBlock)) : 0;
    p += block.byteCount();
    cn.nextChannel = last ? 0 : static_cast<uint32_t>(p);
    out << cn << block.ccBlock << block.ceBlock;
    if (block.commentBlock) out << *block.commentBlock;
    if (block.longNameBlock) out << *block.longNameBlock;
  }
  bool readBack = true;
  if (mSpill != nullptr) {
    // The chain's bytes go out piece by piece as they are read back, so the records need not be in
    // memory as a whole.
    readBack = mSpill->drain(mChain, [&out](const uint8_t* bytes, size_t size) {
      out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    });
  } else {
    out.write(reinterpret_cast<const char*>(mRecords.data()), static_cast<std::streamsize>(mRecords.size()));
  }
  // The records' share leaves the total, which falls back to the size after setup, also when
  // reading back or writing failed.
  mSize = mSetupSize;
  if (!readBack) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError("MDFCcpXcpMsgDGBlock::writeBlocks", "Records cannot be read back (" + mSpill->errorText() +
                                                     "), ecuId=" + std::to_string(mEcuId) + ".");
    return false;
  }
  // Stream errors are not checked one by one above: a failed write leaves the stream in its failed
  // state, which shows here.
  return static_cast<bool>(out);
}
