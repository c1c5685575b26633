#include "ccpxcp/MeasureSignal.h"

#include "ccpxcp/DebugText.h"

namespace ccp_xcp {

namespace {

struct DataTypeInfo {
  const char* name;
  uint8_t size;
  uint8_t valueType;
};

constexpr DataTypeInfo kDataTypes[] = {
    {"ubyte", 1, 1}, {"sbyte", 1, 0},        {"uword", 2, 1},    {"sword", 2, 0},   {"ulong", 4, 1},
    {"slong", 4, 0}, {"float32_ieee", 4, 2}, {"a_uint64", 8, 1}, {"a_int64", 8, 0}, {"float64_ieee", 8, 3},
};
constexpr DataTypeInfo kUnknownDataType = {"unknown", 1, 1};

const DataTypeInfo& infoOf(MeasureSignalDataType type) {
  const auto index = static_cast<int32_t>(type);
  return index >= 0 && index < 10 ? kDataTypes[index] : kUnknownDataType;
}

}  // namespace

void MeasureSignal::init() {
  signalNo = 0;
  shortName.clear();
  name.clear();
  dataType = UBYTE;
  startCondition.init();
  executionMode.init();
  address.init();
  minValue = 0.0;
  maxValue = 0.0;
  physUnit.clear();
  comment.clear();
  mDaqNo = 0;
  mOdtNo = 0;
  mOdtElementNo = 0;
  mBitMask.init();
  mCompuMethodRef.clear();
  bitOffset = kNoBitOffset;
  defEventChNo = kNoEventChannel;
  availEventChNo.clear();
}

bool MeasureSignal::operator==(const MeasureSignal& other) const {
  return signalNo == other.signalNo && shortName == other.shortName && name == other.name &&
         dataType == other.dataType && startCondition == other.startCondition && executionMode == other.executionMode &&
         address == other.address && minValue == other.minValue && maxValue == other.maxValue &&
         physUnit == other.physUnit && comment == other.comment && mDaqNo == other.mDaqNo && mOdtNo == other.mOdtNo &&
         mOdtElementNo == other.mOdtElementNo && mBitMask == other.mBitMask &&
         mCompuMethodRef == other.mCompuMethodRef && bitOffset == other.bitOffset &&
         defEventChNo == other.defEventChNo && availEventChNo == other.availEventChNo;
}

uint8_t MeasureSignal::getDataTypeSize() const { return infoOf(dataType).size; }
uint8_t MeasureSignal::getSignalValueType() const { return infoOf(dataType).valueType; }
const char* MeasureSignal::getDataTypeName(MeasureSignalDataType type) { return infoOf(type).name; }

std::ostream& operator<<(std::ostream& os, MeasureSignalDataType type) {
  return os << MeasureSignal::getDataTypeName(type);
}

std::ostream& operator<<(std::ostream& os, const MeasureSignal& signal) {
  os << "[DEBUG] ccp_xcp::MeasureSignal"
     << "\nsignalNo=" << signal.signalNo << "\nshortName=" << signal.shortName << "\nname=" << signal.name
     << "\ndataType=" << signal.dataType;
  os << "\nstartCondition=\n" << signal.startCondition;
  os << "\nexecutionMode=\n" << signal.executionMode;
  os << "\naddress=\n" << signal.address;
  os << "\nminValue=" << signal.minValue << "\nmaxValue=" << signal.maxValue << "\nphysUnit=" << signal.physUnit
     << "\ncomment=" << signal.comment;
  if (signal.executionMode.mode == Execution::CYCLIC)
    os << "\nmDaqNo=" << signal.mDaqNo << "\nmOdtNo=" << unsigned{signal.mOdtNo}
       << "\nmOdtElementNo=" << signal.mOdtElementNo;
  os << "\nmBitMask=\n" << signal.mBitMask;
  os << "\nmCompuMethodRef=" << signal.mCompuMethodRef << "\nbitOffset=" << unsigned{signal.bitOffset}
     << "\ndefEventChNo=";
  writeEventChannelNo(os, signal.defEventChNo) << std::endl;
  for (size_t i = 0; i < signal.availEventChNo.size(); ++i)
    os << "\navailEventChNo[" << i << "]=" << signal.availEventChNo[i];
  return os << '\n';
}

}  // namespace ccp_xcp
