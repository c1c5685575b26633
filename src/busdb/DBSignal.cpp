#include "busdb/DBSignal.h"

#include <bit>
#include <cstring>
#include <limits>

namespace dbsignal_detail {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t fnv1a(const uint8_t* bytes, size_t size) {
  uint64_t hash = kFnvOffsetBasis;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

uint64_t fnv1a(const std::string& text) { return fnv1a(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

// The eight bytes of the value, least significant first; -0.0 as 0.0 so equal codings meet.
uint64_t fnv1a(double value) {
  if (value == 0.0) value = 0.0;
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return fnv1a(bytes, sizeof bytes);
}

uint64_t lowBitsMask(uint32_t bitLength) {
  return bitLength >= 64 ? ~uint64_t{0} : (uint64_t{1} << bitLength) - 1;
}

}  // namespace dbsignal_detail

DBSignal::~DBSignal() = default;

std::unique_ptr<DBSignal> DBSignal::clone() const {
  std::unique_ptr<DBSignal> copy = createEmpty();
  copy->name_ = name_;
  copy->bitLength_ = bitLength_;
  copy->byteOrder_ = byteOrder_;
  copy->valueType_ = valueType_;
  copy->factor_ = factor_;
  copy->offset_ = offset_;
  copy->minimum_ = minimum_;
  copy->maximum_ = maximum_;
  copy->unit_ = unit_;
  copy->multiplexType_ = multiplexType_;
  copy->multiplexValue_ = multiplexValue_;
  copy->precision_ = precision_;
  for (const auto& field : positionFields_) copy->addPositionField(field->clone());
  return copy;
}

double DBSignal::getMinimum() const {
  return minimum_ == -std::numeric_limits<double>::infinity() ? std::numeric_limits<double>::lowest() : minimum_;
}

double DBSignal::getMaximum() const {
  return maximum_ == std::numeric_limits<double>::infinity() ? std::numeric_limits<double>::max() : maximum_;
}

bool DBSignal::setMultiplexValue(uint32_t value) {
  if (value > kMaxMultiplexValue) return false;
  multiplexValue_ = value;
  return true;
}

bool DBSignal::setComment(std::string comment) {
  if (comment.size() > kMaxCommentLength) return false;
  comment_ = std::move(comment);
  return true;
}

void DBSignal::addValueDescription(double value, std::string text) {
  valueDescriptions_.try_emplace(value, std::move(text));
}

void DBSignal::addValueDescriptions(const std::vector<std::pair<double, std::string>>& descriptions) {
  for (const auto& [value, text] : descriptions) addValueDescription(value, text);
}

PositionField* DBSignal::getPositionField() {
  if (positionFields_.empty()) positionFields_.push_back(createDefaultPositionField());
  return positionFields_.front().get();
}

const PositionField* DBSignal::firstPositionField() const {
  return positionFields_.empty() ? nullptr : positionFields_.front().get();
}

std::vector<PositionField*> DBSignal::getPositionFields() const {
  std::vector<PositionField*> fields;
  fields.reserve(positionFields_.size());
  for (const auto& field : positionFields_) fields.push_back(field.get());
  return fields;
}

PositionField* DBSignal::findPositionFieldByPduId(uint64_t pduId) const {
  for (const auto& field : positionFields_) {
    if (field->getPduId() == pduId) return field.get();
  }
  return nullptr;
}

bool DBSignal::hasPositionFieldFor(uint64_t messageId) const {
  for (const auto& field : positionFields_) {
    if (field->isPduBased() && field->getMessageId() == messageId) return true;
  }
  return false;
}

std::vector<uint64_t> DBSignal::getPduIdsFor(uint64_t messageId) const {
  std::vector<uint64_t> ids;
  for (const auto& field : positionFields_) {
    if (field->isPduBased() && field->getMessageId() == messageId) ids.push_back(field->getPduId());
  }
  return ids;
}

bool DBSignal::insertPositionField(std::unique_ptr<PositionField> field) {
  if (!field) return false;
  for (const auto& held : positionFields_) {
    if (*held == *field) return false;
  }
  positionFields_.push_back(std::move(field));
  return true;
}

int32_t DBSignal::mirrorBitNumbering(int32_t bit) {
  // Floor division, so that the mapping stays its own inverse for negative positions too.
  const int32_t byte = bit >= 0 ? bit / 8 : -((-bit + 7) / 8);
  return 8 * byte + 7 - (bit - 8 * byte);
}

std::optional<DBSignal::BitSpan> DBSignal::locate(int32_t startBit, uint32_t bitLength, bool littleEndian) {
  if (startBit < 0 || bitLength == 0 || bitLength > 64) return std::nullopt;
  BitSpan span;
  span.bitLength = bitLength;
  span.littleEndian = littleEndian;
  const int64_t start = startBit;
  span.firstByte = static_cast<uint32_t>(start / 8);
  if (littleEndian) {
    span.lastByte = static_cast<uint32_t>((start + bitLength - 1) / 8);
    span.shift = static_cast<uint32_t>(start % 8);
  } else {
    // Counted from the most significant bit of byte 0, the signal runs upwards; its last bit
    // there is its least significant one.
    const int64_t mirroredStart = 8 * (start / 8) + 7 - start % 8;
    const int64_t mirroredLsb = mirroredStart + bitLength - 1;
    span.lastByte = static_cast<uint32_t>(mirroredLsb / 8);
    span.shift = static_cast<uint32_t>(7 - mirroredLsb % 8);
  }
  return span;
}

bool DBSignal::extract(const BitSpan& span, const uint8_t* data, size_t size, uint64_t& raw) {
  raw = 0;
  if (data == nullptr || span.lastByte >= size) return false;
  const uint8_t* bytes = data + span.firstByte;
  const uint32_t count = span.lastByte - span.firstByte + 1;  // 1 to 9
  uint64_t value = 0;
  if (span.littleEndian) {
    const uint32_t low = count > 8 ? 8 : count;
    for (uint32_t i = 0; i < low; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    value >>= span.shift;
    // A 64-bit signal that does not start on a byte boundary reaches into a ninth byte.
    if (count > 8) value |= uint64_t{bytes[8]} << (64 - span.shift);
  } else {
    const uint32_t skip = count > 8 ? 1 : 0;
    for (uint32_t i = skip; i < count; ++i) value = (value << 8) | bytes[i];
    value >>= span.shift;
    if (skip != 0) value |= uint64_t{bytes[0]} << (64 - span.shift);
  }
  raw = value & dbsignal_detail::lowBitsMask(span.bitLength);
  return true;
}

std::optional<DBSignal::BitSpan> DBSignal::locateAt(const PositionField& position) const {
  return locate(position.getStartBit(), bitLength_, isLittleEndian());
}

bool DBSignal::getRawValue(const uint8_t* data, size_t size, uint64_t& raw) const {
  raw = 0;
  const PositionField* position = firstPositionField();
  if (position == nullptr) return false;
  const std::optional<BitSpan> span = locateAt(*position);
  return span && extract(*span, data, size, raw);
}

std::optional<double> DBSignal::rawToNumber(uint64_t raw) const {
  switch (valueType_) {
    case kSigned: {
      if (bitLength_ == 0 || bitLength_ > 64) return std::nullopt;
      if (bitLength_ < 64 && (raw >> (bitLength_ - 1)) & 1) raw |= ~dbsignal_detail::lowBitsMask(bitLength_);
      return static_cast<double>(static_cast<int64_t>(raw));
    }
    case kIeeeFloat:
      if (bitLength_ != 32) return std::nullopt;
      return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw)));
    case kIeeeDouble:
      if (bitLength_ != 64) return std::nullopt;
      return std::bit_cast<double>(raw);
    default:
      return static_cast<double>(raw);
  }
}

std::optional<double> DBSignal::decodeAt(const PositionField& position, const uint8_t* data, size_t size) const {
  const std::optional<BitSpan> span = locateAt(position);
  uint64_t raw = 0;
  if (!span || !extract(*span, data, size, raw)) return std::nullopt;
  const std::optional<double> number = rawToNumber(raw);
  if (!number) return std::nullopt;
  return *number * factor_ + offset_;
}

std::optional<double> DBSignal::decode(const uint8_t* data, size_t size) const {
  const PositionField* position = firstPositionField();
  if (position == nullptr) return std::nullopt;
  return decodeAt(*position, data, size);
}

bool DBSignal::getMultiplexerValue(uint64_t& value, const uint8_t* data, size_t size) const {
  value = 0;
  if (multiplexType_ != kMultiplexerSwitch) return false;
  return getRawValue(data, size, value);
}

uint64_t DBSignal::computeKey(const std::string& name, uint32_t unsignedFlag, uint8_t bitLength,
                              const std::string& unit, double factor, double offset, uint8_t byteOrder) {
  using dbsignal_detail::fnv1a;
  uint8_t flagBytes[4];
  for (int i = 0; i < 4; ++i) flagBytes[i] = static_cast<uint8_t>(unsignedFlag >> (8 * i));
  return fnv1a(name) + fnv1a(flagBytes, sizeof flagBytes) + fnv1a(&bitLength, 1) + fnv1a(unit) + fnv1a(factor) +
         fnv1a(offset) + fnv1a(&byteOrder, 1);
}

uint64_t DBSignal::hash() const {
  return computeKey(name_, static_cast<uint32_t>(valueType_), bitLength_, unit_, factor_, offset_, byteOrder_);
}

bool DBSignal::operator==(const DBSignal& other) const {
  if (positionFields_.size() != other.positionFields_.size()) return false;
  if (name_ != other.name_ || valueType_ != other.valueType_ || bitLength_ != other.bitLength_ ||
      unit_ != other.unit_ || factor_ != other.factor_ || offset_ != other.offset_ || byteOrder_ != other.byteOrder_) {
    return false;
  }
  for (size_t i = 0; i < positionFields_.size(); ++i) {
    if (!(*positionFields_[i] == *other.positionFields_[i])) return false;
  }
  return true;
}
