/*
 * Builds, fills and writes one MDF 4.10 data group with a single channel group, a time channel and
 * a channel per signal. Setup makes the blocks from the device configuration and adds their
 * lengths to mSize; setupBlocks has to run before setupSignalBlocks, which places the signals
 * behind the time field. addRecord then joins time and payload into records and counts them. For
 * output, calcFilePositions assigns positions and links and writeBlocks writes the blocks in the
 * same order, so a change to the order in one needs the same change in the other.
 */
#include "mdf/mdf41/MDFCcpXcpMsgDGBlock_4_10.h"

#include <cstdio>
#include <string>

#include "ccpxcp/FormCompuMethod.h"
#include "ccpxcp/IdenticalCompuMethod.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "ccpxcp/NumCompuTab.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/TransportBase.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "common/TextEncoding.h"
#include "mdf/ccpxcp/MDFCcpXcpErrorText.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/EscapeXml.h"
#include "mdf/v4_10/MDBLOCK.h"

using namespace mdf_v4_10;

namespace mdf41 {
namespace ccpxcpgroup {

// Width of the logger's own time in front of the payload, a 64-bit count of ns. Groups that take
// ECU time stamps use the width of the stamp instead.
constexpr uint8_t kTimeFieldBytes = 8;
constexpr uint8_t kSourceEcu = 1;
constexpr uint8_t kSiBusCan = 2;
constexpr uint8_t kSiBusEthernet = 7;
constexpr uint8_t kMasterChannel = 2;
constexpr uint8_t kSyncTime = 1;

std::unique_ptr<TXBLOCK> text(const std::string& s) { return std::make_unique<TXBLOCK>(s.data(), s.size()); }
std::unique_ptr<MDBLOCK> xml(const std::string& s) { return std::make_unique<MDBLOCK>(s.data(), s.size()); }

// Places the block at position, moves position on to where the next block starts, and returns the
// block's own start, which is the value a link to it needs. A 64-byte block at 1000 returns 1000
// and leaves position at 1064.
template <typename Block>
int64_t placeAt(Block& block, int64_t& position) {
  const int64_t at = position;
  position = static_cast<int64_t>(placeBlock(block, static_cast<uint64_t>(position)));
  return at;
}

// Readers show a source by its name: the name is the path text.
void nameByPath(MDFChannelSource* source) {
  // This copies a link, so the source must have been given its positions first. Name and path then
  // share one text block.
  if (source != nullptr && source->getSIBlock() != nullptr)
    source->getSIBlock()->setNameLink(source->getSIBlock()->getPathLink());
}

// The comment of the time channel by the XCP unit code; seconds for the logger's own time.
std::string timeComment(int unitCode) {
  // Only the decimal family is named: code 7, 10 ms, gives "1ms", and the exact size of a tick is
  // left to the channel's conversion. Code 9 and unknown codes keep "1s".
  const char* unit = "1s";
  if (unitCode >= 0 && unitCode <= 2) unit = "1ns";
  else if (unitCode >= 3 && unitCode <= 5) unit = "1us";
  else if (unitCode >= 6 && unitCode <= 8) unit = "1ms";
  else if (unitCode >= 10 && unitCode <= 12) unit = "1ps";
  return std::string("<CNcomment>\r\n<TX>") + unit + "</TX>\r\n</CNcomment>";
}

}  // namespace ccpxcpgroup
}  // namespace mdf41

using namespace mdf41::ccpxcpgroup;

// The configurations and the transport are held as plain pointers and have to outlive the group.
// The links of mDgBlock start at 0 and are filled in by calcFilePositions.
MDFCcpXcpMsgDGBlock_4_10::MDFCcpXcpMsgDGBlock_4_10(bool isCcp, const ccp_xcp::DeviceConfigBase* ccpConfig,
                                                   const ccp_xcp::DeviceConfigBase* xcpConfig,
                                                   const TransportBase* transport, const LogInstance* parent,
                                                   std::ostream* sink, std::size_t blockLimit)
    : MDFCcpXcpMsgDGBlockBase(isCcp, ccpConfig, xcpConfig, parent),
      mDgBlock(0, 0, 0, 0),
      mRecords("DT", sink, blockLimit),
      mEcuTransport(transport) {}

MDFCcpXcpMsgDGBlock_4_10::~MDFCcpXcpMsgDGBlock_4_10() = default;

// Ethernet needs an XCP device with an Ethernet transport; CCP, a null transport and other XCP
// transports are given as CAN.
uint8_t MDFCcpXcpMsgDGBlock_4_10::busType() const {
  return !mIsCcp && mEcuTransport != nullptr && mEcuTransport->getTransportType() == ccp_xcp::TK_ETHERNET
             ? kSiBusEthernet
             : kSiBusCan;
}

bool MDFCcpXcpMsgDGBlock_4_10::setupBlocks() {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlock_4_10::setupBlocks";
  // Records carry no record id: one channel group per data group.
  mDgBlock.setRecordIdSize(0);
  mSize += DGBLOCK::kLength;
  // With a record id size of 0 this id stands in the channel group block alone and takes no room
  // in the records.
  mCgBlock.setRecordId(1);
  mSize += CGBLOCK::kLength;

  const ccp_xcp::DaqListBase* list = nullptr;
  // A polled group has no DAQ list, so list stays null for it and is passed on as null below.
  if (mDaqMode) {
    list = groupDaqList(kMethod);
    if (list == nullptr) return false;
  }
  const std::string ecu = ecuDescription();
  mAcquisitionName.setText(ecu);
  mSize += mAcquisitionName.calcLength();
  const std::string measurement = measurementDescription(list);
  mGroupComment.setText(ecu + "; " + measurement);
  mSize += mGroupComment.calcLength();
  mAcquisitionSource.setUp(kSourceEcu, busType(), measurement, "");
  mSize += mAcquisitionSource.getTotalLength();

  // The time field holds either the ECU's stamp or the logger's time. The data bytes cover just
  // that field for now, for example 4 with 4-byte stamps and 8 with the logger's time;
  // setupSignalBlocks adds the signals.
  if (takeDtoTimestamps(list)) {
    const ccp_xcp::XCPDeviceConfig* xcp = xcpDevice();
    setupTimeChannel(static_cast<int>(xcp->timestampType), static_cast<int>(xcp->timestampUnit), xcp->timestampTicks);
    mCgBlock.setDataBytes(static_cast<uint32_t>(xcp->timestampType));
  } else {
    // Size 0 selects the logger's time, for which the unit and tick arguments are not looked at.
    setupTimeChannel(0, 9, 1);
    mCgBlock.setDataBytes(kTimeFieldBytes);
  }
  return true;
}

// The conversion turns the raw time into the unit by a factor with offset 0: the logger's
// 1500000000 ns times 1e-9 reads as 1.5 s. For ECU stamps the bit count follows the stamp's size,
// and getTimestampUnit supplies unit and factor.
void MDFCcpXcpMsgDGBlock_4_10::setupTimeChannel(int timestampSize, int timestampUnit, uint16_t timestampTicks) {
  uint32_t bits = 64;
  std::string unit = "s";
  double factor = 1e-9;
  std::string comment = timeComment(9);
  if (timestampSize > 0) {
    bits = 8 * static_cast<uint32_t>(timestampSize);
    if (getTimestampUnit(timestampUnit, timestampTicks, unit, factor)) comment = timeComment(timestampUnit);
  }
  auto cn = std::make_unique<CNBLOCK>(kMasterChannel, kSyncTime, 0, 0, 0, 0);
  cn->setByteOffset(0);
  cn->setBitOffset(0);
  cn->setBitCount(bits);
  mTimeChannel.setCNBlock(std::move(cn));
  mTimeChannel.setNameBlock(text("time axis"));
  mTimeChannel.setCommentBlock(xml(comment));
  auto conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kLinear, unit);
  conversion->getCCBlock().setLinear(0.0, factor);
  mTimeChannel.setConversion(std::move(conversion));
  // Taken last, when name, comment and conversion are attached, so that their lengths are counted
  // too.
  mSize += mTimeChannel.getTotalLength();
}

// Lays the signals out one behind the other in the order of the map, so the payload must hold them
// in that order. A failure leaves the signals done so far in mSignalBlocks, and the group is not
// usable.
bool MDFCcpXcpMsgDGBlock_4_10::setupSignalBlocks(const SignalMap& signals) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlock_4_10::setupSignalBlocks";
  if (signals.empty()) {
    logError(kMethod, "No signals, ecuId=" + std::to_string(mEcuId) + ".");
    return false;
  }
  // Read from the finished time channel, so the signals start behind the time field whichever
  // width it has.
  const uint32_t timeBits = mTimeChannel.getCNBlock()->getBitCount();
  for (const auto& [key, signal] : signals) {
    // Bit offsets of 16 bits do not reach far enough for records past 8 KiB, so the start is
    // counted here in 32 bits.
    uint32_t startBit = timeBits;
    bool found = false;
    // Adds up the sizes of the signals in front of this one. With a 4-byte time and signals of 2,
    // 4 and 1 bytes the start bits are 32, 48 and 80. The search ends at the first equal signalNo,
    // so these numbers have to be unique within the group.
    for (const auto& [otherKey, other] : signals) {
      if (other.signalNo == signal.signalNo) {
        found = true;
        break;
      }
      startBit += 8u * other.getDataTypeSize();
    }
    if (!found) {
      logError(kMethod, "Can't calculate start offset, signalNo=" + std::to_string(signal.signalNo) + ".");
      return false;
    }
    auto block = std::make_unique<SignalBlock>();
    if (!setupSignalBlock(signal, startBit, *block)) {
      logError(kMethod, "Can't setup signal block, signalNo=" + std::to_string(signal.signalNo) + ".");
      return false;
    }
    block->signal = signal;
    mSignalBlocks[key] = std::move(block);
    // In the same example the record grows from 4 to 4 + 2 + 4 + 1 = 11 bytes. The channel group
    // has to state this length, as readers use it to step from record to record.
    mCgBlock.setDataBytes(mCgBlock.getDataBytes() + signal.getDataTypeSize());
  }
  return true;
}

bool MDFCcpXcpMsgDGBlock_4_10::setupSignalBlock(const ccp_xcp::MeasureSignal& signal, uint32_t startBit,
                                                SignalBlock& block) {
  const uint16_t type = convertValueType(signal.dataType, device().commonByteOrderLE);
  // A channel of no data type would leave readers without a way to read the group.
  if (type == 0xFFFF) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kSettings);
    return false;
  }
  auto cn = std::make_unique<CNBLOCK>(0, 0, static_cast<uint8_t>(type), 0, 0, 0);
  // Time and signals take whole bytes, so the bit offset comes out as 0 and the byte offset
  // carries the position: start bit 80 gives 80 / 8 = 10, plus mRecordIdCount.
  cn->setBitOffset(static_cast<uint8_t>(startBit % 8));
  cn->setByteOffset(static_cast<uint32_t>(mRecordIdCount + startBit / 8));
  cn->setBitCount(8u * signal.getDataTypeSize());
  block.channel.setCNBlock(std::move(cn));
  // MDF 4 texts are UTF-8: a name that is not is repaired, its other bytes read as Windows-1252.
  bool repaired = false;
  const std::string name = wellFormedUtf8(signal.name, repaired);
  if (repaired)
    logWarning("MDFCcpXcpMsgDGBlock_4_10::setupSignalBlock",
               "Signal name \"" + name + "\" (signalNo=" + std::to_string(signal.signalNo) +
                   ") is not UTF-8: its bytes that are not are read as Windows-1252");
  block.channel.setNameBlock(text(name));
  block.channel.setCommentBlock(xml(createCNComment(signal.comment)));
  if (!setupSignalConversionBlock(signal, block)) {
    logError("MDFCcpXcpMsgDGBlock_4_10::setupSignalBlock", "Can't setup conversion block.");
    return false;
  }
  auto source = std::make_unique<MDFChannelSource>();
  // The repaired name is used here as well, because the source's path is an MDF text too.
  source->setUp(kSourceEcu, busType(), name, "");
  source->setCommentXml(createSIComment(signal.address));
  block.channel.setSource(std::move(source));
  // Measured after name, comment, conversion and source are attached; taken earlier, the size of
  // the group would come out too small.
  mSize += block.channel.getTotalLength();
  return true;
}

bool MDFCcpXcpMsgDGBlock_4_10::setupSignalConversionBlock(const ccp_xcp::MeasureSignal& signal, SignalBlock& block) {
  const ccp_xcp::CompuMethodBase* method = device().getCompuMethod(signal.mCompuMethodRef);
  if (!setupCompuMethodBlock(method, device().getSignalUnit(signal.signalNo), block)) {
    logError("MDFCcpXcpMsgDGBlock_4_10::setupSignalConversionBlock", "Can't setup conversion method.");
    return false;
  }
  // Minimum and maximum both 0 mean that the device gives no range, so none is marked as valid.
  if (signal.minValue != 0.0 || signal.maxValue != 0.0) {  // a NaN compares unequal to 0
    // The conversion exists here: setupCompuMethodBlock attaches one on each path that returns
    // true.
    CCBLOCK& cc = block.channel.getConversion()->getCCBlock();
    cc.setPhysicalRangeValid(true);
    cc.setPhysicalRangeMin(signal.minValue);
    cc.setPhysicalRangeMax(signal.maxValue);
  }
  return true;
}

// Picks the MDF conversion by the class of the method. No method at all counts as identity, so the
// raw value is shown with its unit; a class not listed here fails the signal and with it the setup
// of the group.
bool MDFCcpXcpMsgDGBlock_4_10::setupCompuMethodBlock(const ccp_xcp::CompuMethodBase* method, const std::string& unit,
                                                     SignalBlock& block) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlock_4_10::setupCompuMethodBlock";
  std::unique_ptr<MDFChannelConversion> conversion;
  if (method == nullptr || dynamic_cast<const ccp_xcp::IdenticalCompuMethod*>(method) != nullptr) {
    conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kIdentity, unit);
  } else if (const auto* form = dynamic_cast<const ccp_xcp::FormCompuMethod*>(method)) {
    conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kAlgebraic, unit);
    conversion->setFormulaText(text(form->formula));
  } else if (const auto* linear = dynamic_cast<const ccp_xcp::LinearCompuMethod*>(method)) {
    conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kLinear, unit);
    conversion->getCCBlock().setLinear(linear->offset, linear->factor);
  } else if (const auto* rational = dynamic_cast<const ccp_xcp::RatFuncCompuMethod*>(method)) {
    std::array<double, 6> p{};
    // If the six parameters cannot be had, the signal fails rather than being stored with a
    // scaling that does not fit.
    if (!physicalRational(*rational, p)) return false;
    conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kRational, unit);
    conversion->getCCBlock().setRational(p[0], p[1], p[2], p[3], p[4], p[5]);
  } else if (const auto* tab = dynamic_cast<const ccp_xcp::TabCompuMethod*>(method)) {
    const ccp_xcp::CompuTabBase* table = device().getCompuTab(tab->compuTabRef);
    if (table == nullptr) {
      logError(kMethod, "Invalid compuTabRef.");
      return false;
    }
    if (!setupCompuTabBlock(table, block, unit)) {
      logError(kMethod, "Can't setup conversion tab.");
      return false;
    }
    // setupCompuTabBlock has already attached its conversion. Going on to the end would replace it
    // with the local pointer, which is still null on this branch.
    return true;
  } else {
    logError(kMethod, "We should never end here :-/");
    return false;
  }
  block.channel.setConversion(std::move(conversion));
  return true;
}

bool MDFCcpXcpMsgDGBlock_4_10::setupCompuTabBlock(const ccp_xcp::CompuTabBase* table, SignalBlock& block,
                                                  const std::string& unit) {
  std::unique_ptr<MDFChannelConversion> conversion;
  if (const auto* verbal = dynamic_cast<const ccp_xcp::VerbalCompuTab*>(table)) {
    conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kValueToText, unit);
    for (const auto& row : verbal->rows) conversion->addValueText(row.inValue, row.outValue);
  } else if (const auto* range = dynamic_cast<const ccp_xcp::VerbalRangeCompuTab*>(table)) {
    conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kValueRangeToText, unit);
    for (const auto& row : range->rows) conversion->addRangeText(row.inValueMin, row.inValueMax, row.outValue);
  } else if (const auto* num = dynamic_cast<const ccp_xcp::NumCompuTab*>(table)) {
    // The table's interpolation flag decides whether readers interpolate between two rows or take
    // the value of a row. It goes into the block type here and into the values below, and the two
    // have to agree.
    conversion = std::make_unique<MDFChannelConversion>(
        num->interpolation ? CCBLOCK::kValueToValueInterpolated : CCBLOCK::kValueToValue, unit);
    CCBLOCK::ValueTable values;
    for (const auto& row : num->rows) values[row.inValue] = row.outValue;  // a later row wins
    conversion->getCCBlock().setValueToValue(num->interpolation, values);
  } else {
    logError("MDFCcpXcpMsgDGBlock_4_10::setupCompuTabBlock", "We should never end here.");
    return false;
  }
  // Values outside a text table read as the device's default text, if it names one.
  const bool texts = dynamic_cast<const ccp_xcp::NumCompuTab*>(table) == nullptr;
  // Without a default text, values that match no row are left without one. Numeric tables are
  // passed over, as their results are numbers.
  if (texts && !table->defValue.empty()) conversion->setDefaultText(table->defValue);
  block.channel.setConversion(std::move(conversion));
  return true;
}

// MDF numbers its data types in pairs, little endian first: 0 and 1 unsigned, 2 and 3 signed, 4
// and 5 floating point. The width is not part of the type and goes into the channel's bit count.
// 0xFFFF lies outside these values and tells the caller that the type cannot be stored.
uint16_t MDFCcpXcpMsgDGBlock_4_10::convertValueType(ccp_xcp::MeasureSignalDataType dataType,
                                                    bool littleEndian) const {
  using T = ccp_xcp::MeasureSignalDataType;
  uint16_t type = 0;
  switch (dataType) {
    case T::UBYTE:
    case T::UWORD:
    case T::ULONG:
    case T::A_UINT64:
      type = 0;
      break;
    case T::SBYTE:
    case T::SWORD:
    case T::SLONG:
    case T::A_INT64:
      type = 2;
      break;
    case T::FLOAT32_IEEE:
    case T::FLOAT64_IEEE:
      type = 4;
      break;
    default:
      logError("MDFCcpXcpMsgDGBlock_4_10::convertValueType",
               "Given data type is not supported, dataType=" + std::to_string(static_cast<int32_t>(dataType)) + ".");
      return 0xFFFF;
  }
  // A big-endian SWORD, for example, becomes 2 + 1 = 3.
  return littleEndian ? type : static_cast<uint16_t>(type + 1);
}

// The comment is escaped because it goes inside XML, where a bare < or & would break the block for
// readers.
std::string MDFCcpXcpMsgDGBlock_4_10::createCNComment(const std::string& comment) {
  return "<CNcomment>\r\n<TX>" + escapeXmlText(comment.empty() ? std::string("n.c") : comment) +
         " </TX>\r\n</CNcomment>";
}

std::string MDFCcpXcpMsgDGBlock_4_10::createSIComment(const ccp_xcp::Address& address) const {
  char hex[16];
  // Pads to eight digits, so 0x1A2B is written as 0x00001A2B; ten characters and the terminator
  // fit the buffer.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(address.address));
  const ccp_xcp::A2LInfo& a2l = device().a2lInfo;
  return "<SIcomment>\r\n<TX>Project = " + escapeXmlText(a2l.projectName) + "; Module = " +
         escapeXmlText(a2l.moduleName) + "; Address = " + escapeXmlText(hex) + " </TX>\r\n<protocol>" +
         (mIsCcp ? "CCP" : "XCP") + "</protocol>\r\n</SIcomment>";
}

// The channel stays owned by the group; an unknown key gives null.
const MDFChannel* MDFCcpXcpMsgDGBlock_4_10::signalChannel(uint16_t key) const {
  const auto found = mSignalBlocks.find(key);
  return found == mSignalBlocks.end() ? nullptr : &found->second->channel;
}

// The record is composed and the output checked before anything is appended, so a refused record
// leaves the stored records and the cycle count as they were.
bool MDFCcpXcpMsgDGBlock_4_10::addRecord(const uint64_t& time, const uint8_t* data, const uint64_t& length) {
  if (!composeRecordOrRefuse("MDFCcpXcpMsgDGBlock_4_10::addRecord", time, kTimeFieldBytes, data, length)) return false;
  if (mRecords.failed())
    return refuse("MDFCcpXcpMsgDGBlock_4_10::addRecord", MDFCcpXcpErrorText::kDataGroup,
                  "Records cannot be written to the output, ecuId=");
  const std::vector<uint8_t>& bytes = record();
  mRecords.startItem();
  mRecords.append(bytes.data(), bytes.size());
  // The cycle count must match the number of stored records, since readers take the length of the
  // data from it.
  mCgBlock.incrementCycleCount();
  // The time field was counted when the record was composed.
  mSize += payloadBytes();
  return true;
}

// Records and cycle count are reset together so that they keep agreeing. The blocks made by setup
// stay and can take new records.
void MDFCcpXcpMsgDGBlock_4_10::clearRecords() {
  mRecords.clear();
  mCgBlock.setCycleCount(0);
}

// Each block is placed in the order in which writeBlocks writes it. position comes in as the start
// of this group and leaves as the first free place behind it.
void MDFCcpXcpMsgDGBlock_4_10::calcFilePositions(int64_t& position) {
  placeAt(mDgBlock, position);
  mDgBlock.setDataLink(mRecords.place(position));
  mDgBlock.setFirstChannelGroupLink(placeAt(mCgBlock, position));
  mCgBlock.setNameLink(placeAt(mAcquisitionName, position));
  // The source is placed next, so the current position is already its address; the link to the
  // first channel below is taken the same way.
  mCgBlock.setSourceLink(position);
  mAcquisitionSource.calcPositions(position);
  nameByPath(&mAcquisitionSource);
  mCgBlock.setCommentLink(placeAt(mGroupComment, position));
  mCgBlock.setFirstChannelLink(position);
  // The last channel must not link to a following one. With no signals that is the time channel,
  // otherwise the signal with the highest key. The mark is set just for the calculation and
  // cleared again, so it does not linger if the positions are worked out anew.
  mTimeChannel.setLastChannel(mSignalBlocks.empty());
  mTimeChannel.calcPositions(position, 0);
  mTimeChannel.setLastChannel(false);
  if (!mSignalBlocks.empty()) {
    MDFChannel& last = mSignalBlocks.rbegin()->second->channel;
    last.setLastChannel(true);
    for (auto& [key, block] : mSignalBlocks) {
      block->channel.calcPositions(position, 0);
      nameByPath(block->channel.getSource());
    }
    last.setLastChannel(false);
  }
  // The next data group starts where this one ends. mLastDataGroup has to be set before this call,
  // or the chain would point behind the last group.
  mDgBlock.setNextLink(mLastDataGroup ? 0 : position);
}

// Expects calcFilePositions to have run with no change to the group since, and out to stand at the
// position that call started from; otherwise the links miss their blocks.
bool MDFCcpXcpMsgDGBlock_4_10::writeBlocks(std::ostream& out) {
  writeBlockPadded(out, mDgBlock);
  mRecords.write(out);
  writeBlockPadded(out, mCgBlock);
  writeBlockPadded(out, mAcquisitionName);
  out << mAcquisitionSource;
  writeBlockPadded(out, mGroupComment);
  out << mTimeChannel;
  for (const auto& [key, block] : mSignalBlocks) out << block->channel;
  // Counting starts over from the size of the setup blocks, without the records just handed out.
  mSize = mSetupSize;
  // A failure of the record store is reported apart from the stream, with an error text; a bad
  // stream shows only in the result below.
  if (mRecords.failed()) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError("MDFCcpXcpMsgDGBlock_4_10::writeBlocks",
             "Records could not be written, ecuId=" + std::to_string(mEcuId) + ".");
    return false;
  }
  return static_cast<bool>(out);
}
