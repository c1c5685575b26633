/*
 * Stores a signal's optional parts compactly and answers queries, identity checks and decoding
 * from them. A union tagged by held_ grows from a bare unit to a unit and receiver pair to owned
 * annotations; ownLabels() and annotations() make that step when a setter needs the room. Position
 * access goes through fieldCount() and fieldAt(), which present the placed field and the owned
 * ones as one list. Raw decoding takes the first field, turns it into a bit span and extracts the
 * bits. Nothing here locks, so changing a signal that other threads use needs synchronisation
 * outside.
 */
#include "busdb/DBSignal.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "common/Fnv1a.h"

namespace dbsignal_detail {

uint64_t fnv1a(const uint8_t* bytes, size_t size) { return fnv1a64(bytes, size); }

uint64_t fnv1a(const std::string& text) { return fnv1a(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

// The eight bytes of the value, least significant first; -0.0 as 0.0 so equal codings meet.
uint64_t fnv1a(double value) {
  // Not a no-op: -0.0 compares equal to 0.0, so the assignment clears its sign bit before the bits
  // are hashed.
  if (value == 0.0) value = 0.0;
  return fnv1a64OfNumber(std::bit_cast<uint64_t>(value));
}

}  // namespace dbsignal_detail

size_t DBSignal::fieldCount() const {
  // annotations_ may be read only under kAnnotated; otherwise the same eight bytes hold another
  // union member.
  return (firstPlaced_ ? 1 : 0) + (held_ == kAnnotated ? annotations_->fields.size() : 0);
}

// Requires i < fieldCount(); there is no range check. With a placed field, index 0 is that field
// and index 2 is annotations_->fields[1].
PositionField* DBSignal::fieldAt(size_t i) const {
  if (firstPlaced_) {
    if (i == 0) return const_cast<PositionField*>(placedField());
    --i;
  }
  return annotations_->fields[i].get();
}

void DBSignal::appendField(std::unique_ptr<PositionField> field) { annotations().fields.push_back(std::move(field)); }

// Only the address is compared, and placedField() later finds the field by that address alone, so
// no pointer is stored. A signal that already has a field refuses, because the placed one must be
// index 0.
bool DBSignal::placeFirstPositionField(PositionField& field) {
  if (fieldCount() != 0 || reinterpret_cast<const char*>(&field) != reinterpret_cast<const char*>(placedField()))
    return false;
  firstPlaced_ = true;
  return true;
}

// Once either type has gone wide, both stay in the annotations, even if a later value would fit
// two bits again. Example: role 1 and setValueType(7) leave multiplexType_ at 3, with 1 and 7 in
// the annotations.
void DBSignal::setValueType(int32_t valueType) {
  if (multiplexType_ != kWideTypes && valueType >= 0 && valueType <= 3) {
    valueType_ = static_cast<uint8_t>(valueType);
    return;
  }
  if (multiplexType_ != kWideTypes) {
    // The role must be saved before the next line overwrites it with the marker; existing
    // annotations may still hold the default role.
    annotations().multiplexType = multiplexType_;
    multiplexType_ = kWideTypes;
  }
  annotations_->valueType = valueType;
}

void DBSignal::setMultiplexType(int32_t multiplexType) {
  if (multiplexType_ != kWideTypes && multiplexType >= 0 && multiplexType < kWideTypes) {
    multiplexType_ = static_cast<uint8_t>(multiplexType);
    return;
  }
  if (multiplexType_ != kWideTypes) {
    annotations().valueType = valueType_;
    multiplexType_ = kWideTypes;
  }
  annotations_->multiplexType = multiplexType;
}

const std::string& DBSignal::noText() {
  // Never deleted, so references handed out stay valid even while other static objects are
  // destroyed at exit.
  static const std::string* const none = new std::string();
  return *none;
}

const std::vector<std::string>& DBSignal::noTexts() {
  static const std::vector<std::string>* const none = new std::vector<std::string>();
  return *none;
}

// held_ still names the ended member afterwards, so a caller must construct the new member and set
// held_ before anything else reads the union.
void DBSignal::dropHeld() {
  switch (held_) {
    case kUnitOnly:
      unit_.~SharedValue();
      break;
    case kLabels:
      labels_.~SharedValue();
      break;
    default:
      delete annotations_;
      break;
  }
}

DBSignal::Annotations& DBSignal::annotations() {
  if (held_ != kAnnotated) {
    Labels labels;
    if (held_ == kLabels) {
      labels = *labels_;
    } else {
      labels.unit = unit_;
    }
    // Built completely before the old member is dropped: if an allocation throws, the signal still
    // holds what it had.
    auto* made = new Annotations{std::move(labels), {}, {}, {}, kUnsigned, kPlain};
    dropHeld();
    annotations_ = made;
    held_ = kAnnotated;
  }
  return *annotations_;
}

DBSignal::Labels& DBSignal::ownLabels() {
  switch (held_) {
    case kUnitOnly: {
      // Copies the unit holder out first, since labels_ will occupy the same storage as unit_.
      Labels labels{unit_, {}};
      dropHeld();
      new (&labels_) SharedValue<Labels>(std::move(labels));
      held_ = kLabels;
      break;
    }
    case kLabels:
      // Only the pair is duplicated; the unit and receiver list inside remain shared until a
      // setter replaces them or finds itself their sole holder.
      if (!labels_.sole()) labels_ = SharedValue<Labels>(Labels{labels_->unit, labels_->receivers});
      break;
    default:
      return annotations_->labels;
  }
  return *labels_.sole();
}

void DBSignal::setUnit(SharedValue<std::string> unit) {
  if (held_ == kUnitOnly) {
    unit_ = std::move(unit);
  } else {
    ownLabels().unit = std::move(unit);
  }
}

void DBSignal::setUnit(std::string unit) {
  // Sharing has two levels: ownLabels() makes the pair this signal's own, then sole() tells
  // whether the string inside is too. After a pair was copied the string still has two holders, so
  // a new one is made.
  SharedValue<std::string>& slot = held_ == kUnitOnly ? unit_ : ownLabels().unit;
  // The signal's own unit is changed where it is, so that a reference to it stays valid.
  if (std::string* own = slot.sole()) {
    *own = std::move(unit);
  } else if (unit.empty()) {
    slot = SharedValue<std::string>();
  } else {
    slot = SharedValue<std::string>(std::move(unit));
  }
}

void DBSignal::setReceivers(SharedValue<std::vector<std::string>> receivers) {
  ownLabels().receivers = std::move(receivers);
}

void DBSignal::setLabels(SharedValue<Labels> labels) {
  // An empty holder stands for a pair of nothing, so that the getters need no second check.
  if (!labels) labels = SharedValue<Labels>(Labels{});
  if (held_ == kAnnotated) {
    // Replaces unit and receivers together but keeps comment, descriptions, fields and wide types.
    annotations_->labels = *labels;
    return;
  }
  dropHeld();
  new (&labels_) SharedValue<Labels>(std::move(labels));
  held_ = kLabels;
}

void DBSignal::addReceiver(std::string receiver) {
  SharedValue<std::vector<std::string>>& receivers = ownLabels().receivers;
  if (std::vector<std::string>* own = receivers.sole()) {
    own->push_back(std::move(receiver));
    return;
  }
  std::vector<std::string> list;
  if (receivers) {
    // Room for the copy and the new entry: three shared receivers become a separate list of four,
    // and the other signals keep three.
    list.reserve(receivers->size() + 1);
    list = *receivers;
  }
  list.push_back(std::move(receiver));
  receivers = SharedValue<std::vector<std::string>>(std::move(list));
}

// Frees the owned fields only. The bus class has already destroyed a placed field by the time this
// runs, so no field may be accessed here.
DBSignal::~DBSignal() { dropHeld(); }

std::unique_ptr<DBSignal> DBSignal::clone() const {
  std::unique_ptr<DBSignal> copy = createEmpty();
  copy->name_ = name_;
  copy->bitLength_ = bitLength_;
  copy->byteOrder_ = byteOrder_;
  // Goes through the setter because a wide value type lives in the annotations; copying the
  // two-bit member would lose it.
  copy->setValueType(getValueType());
  copy->factor_ = factor_;
  copy->offset_ = offset_;
  copy->minimum_ = minimum_;
  copy->maximum_ = maximum_;
  copy->setUnit(unitValue());
  copy->setMultiplexType(getMultiplexType());
  copy->multiplexValue_ = multiplexValue_;
  copy->precision_ = precision_;
  // Each copy passes the bus class's own acceptance check, which also lets that class choose where
  // to keep it.
  for (size_t i = 0; i < fieldCount(); ++i) copy->addPositionField(fieldAt(i)->clone());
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

const std::string& DBSignal::getComment() const {
  return held_ == kAnnotated ? annotations_->comment : noText();
}

const std::map<double, std::string>& DBSignal::getValueDescriptions() const {
  static const std::map<double, std::string>* const none = new std::map<double, std::string>();
  return held_ == kAnnotated ? annotations_->valueDescriptions : *none;
}

bool DBSignal::setComment(std::string comment) {
  if (comment.size() > kMaxCommentLength) return false;
  // Clearing a comment that was never set must not allocate annotations.
  if (comment.empty() && held_ != kAnnotated) return true;
  annotations().comment = std::move(comment);
  return true;
}

void DBSignal::addValueDescription(double value, std::string text) {
  // try_emplace leaves an existing entry alone, which is what keeps the first text for a value.
  annotations().valueDescriptions.try_emplace(value, std::move(text));
}

void DBSignal::addValueDescriptions(const std::vector<std::pair<double, std::string>>& descriptions) {
  for (const auto& [value, text] : descriptions) addValueDescription(value, text);
}

// Not a pure read: on a signal without fields it allocates annotations and adds one, which changes
// the result of operator== and rules out placing a field later. Use firstPositionField() just to
// look.
PositionField* DBSignal::getPositionField() {
  if (fieldCount() == 0) appendField(createDefaultPositionField());
  return fieldAt(0);
}

// The pointers survive later appends, since the owned fields are separate objects and only the
// list of pointers moves.
std::vector<PositionField*> DBSignal::getPositionFields() const {
  std::vector<PositionField*> fields;
  const size_t count = fieldCount();
  fields.reserve(count);
  for (size_t i = 0; i < count; ++i) fields.push_back(fieldAt(i));
  return fields;
}

PositionField* DBSignal::findPositionFieldByPduId(uint64_t pduId) const {
  for (size_t i = 0; i < fieldCount(); ++i) {
    if (fieldAt(i)->getPduId() == pduId) return fieldAt(i);
  }
  return nullptr;
}

bool DBSignal::hasPositionFieldFor(uint64_t messageId) const {
  for (size_t i = 0; i < fieldCount(); ++i) {
    const PositionField* field = fieldAt(i);
    if (field->isPduBased() && field->getMessageId() == messageId) return true;
  }
  return false;
}

std::vector<uint64_t> DBSignal::getPduIdsFor(uint64_t messageId) const {
  std::vector<uint64_t> ids;
  for (size_t i = 0; i < fieldCount(); ++i) {
    const PositionField* field = fieldAt(i);
    if (field->isPduBased() && field->getMessageId() == messageId) ids.push_back(field->getPduId());
  }
  return ids;
}

// A null or duplicate field gives false, and a refused field is freed when the parameter goes out
// of scope.
bool DBSignal::insertPositionField(std::unique_ptr<PositionField> field) {
  if (!field) return false;
  for (size_t i = 0; i < fieldCount(); ++i) {
    if (*fieldAt(i) == *field) return false;
  }
  appendField(std::move(field));
  return true;
}

int32_t DBSignal::mirrorBitNumbering(int32_t bit) {
  // Floor division, so that the mapping stays its own inverse for negative positions too.
  const int32_t byte = bit >= 0 ? bit / 8 : -((-bit + 7) / 8);
  // Bit 10 is bit 2 of byte 1 and becomes 8 + 7 - 2 = 13; 13 maps back to 10. Likewise -1 lies in
  // byte -1 and becomes -8.
  return 8 * byte + 7 - (bit - 8 * byte);
}

bool DBSignal::getRawValue(const uint8_t* data, size_t size, uint64_t& raw) const {
  raw = 0;
  const PositionField* position = firstPositionField();
  if (position == nullptr) return false;
  const std::optional<BitSpan> span = locateAt(*position);
  return span && extract(*span, data, size, raw);
}

bool DBSignal::getMultiplexerValue(uint64_t& value, const uint8_t* data, size_t size) const {
  value = 0;
  if (getMultiplexType() != kMultiplexerSwitch) return false;
  return getRawValue(data, size, value);
}

uint64_t DBSignal::computeKey(const std::string& name, uint32_t unsignedFlag, uint8_t bitLength,
                              const std::string& unit, double factor, double offset, uint8_t byteOrder) {
  using dbsignal_detail::fnv1a;
  uint8_t flagBytes[4];
  // Split by shifting, so the key does not depend on the host's byte order: 1 is hashed as 01 00
  // 00 00.
  for (int i = 0; i < 4; ++i) flagBytes[i] = static_cast<uint8_t>(unsignedFlag >> (8 * i));
  // A sum ignores order, so factor 1 with offset 0 and factor 0 with offset 1 give the same key.
  // Positions are not included either; a key match must be confirmed by comparing the signals.
  return fnv1a(name) + fnv1a(flagBytes, sizeof flagBytes) + fnv1a(&bitLength, 1) + fnv1a(unit) + fnv1a(factor) +
         fnv1a(offset) + fnv1a(&byteOrder, 1);
}

uint64_t DBSignal::hash() const {
  return computeKey(name_, static_cast<uint32_t>(getValueType()), bitLength_, getUnit(), factor_, offset_, byteOrder_);
}

// Limits, precision, multiplexing, receivers, comment and descriptions do not count, so equal
// signals may still differ in those.
bool DBSignal::operator==(const DBSignal& other) const {
  const size_t count = fieldCount();
  if (count != other.fieldCount()) return false;
  if (name_ != other.name_ || getValueType() != other.getValueType() || bitLength_ != other.bitLength_ ||
      getUnit() != other.getUnit() || factor_ != other.factor_ || offset_ != other.offset_ || byteOrder_ != other.byteOrder_) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!(*fieldAt(i) == *other.fieldAt(i))) return false;
  }
  return true;
}

DBSignal::Decoder DBSignal::prepareDecoder() const {
  const PositionField* position = firstPositionField();
  // The default decoder's last byte is beyond what a payload holds, so callers may run it
  // unchecked and get no value.
  return position == nullptr ? Decoder() : prepareDecoder(*position);
}
