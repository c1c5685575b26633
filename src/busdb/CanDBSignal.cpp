#include "busdb/CanDBSignal.h"

#include <charconv>
#include <typeinfo>

#include "busdb/CanPositionField.h"

namespace candbsignal_detail {

// "%g" of the C locale: six significant digits, no trailing zeros; independent of the host's
// locale, so a decimal comma never reaches the file.
void appendNumber(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  out.append(text, result.ptr);
}

}  // namespace candbsignal_detail

// DBSignal finds a placed field right after its own part: the room follows it without a gap.
static_assert(sizeof(CanDBSignal) == sizeof(DBSignal) + sizeof(CanPositionField));

// The room for the first field stays unset until a field is placed in it.
CanDBSignal::CanDBSignal() = default;

CanDBSignal::~CanDBSignal() {
  if (isFirstPositionFieldPlaced()) placedField()->~CanPositionField();
}

bool CanDBSignal::addPositionField(std::unique_ptr<PositionField> field) {
  if (!field || (field->getType() != PositionField::CAN && field->getType() != PositionField::CANFD)) return false;
  if (getPositionFieldCount() == 0 && typeid(*field) == typeid(CanPositionField)) {
    if (place(*new (place_) CanPositionField(std::move(static_cast<CanPositionField&>(*field))))) return true;
  }
  return insertPositionField(std::move(field));
}

bool CanDBSignal::addCanPositionField(int32_t startBit, int32_t messageId, int32_t addressingMode) {
  if (getPositionFieldCount() == 0 &&
      place(*new (place_) CanPositionField(startBit, std::string(), std::string(), messageId, addressingMode)))
    return true;
  return addPositionField(std::make_unique<CanPositionField>(startBit, std::string(), std::string(), messageId,
                                                             addressingMode));
}

bool CanDBSignal::addCanPositionField(int32_t startBit, SharedValue<PositionField::Names> names, int32_t messageId,
                                      int32_t addressingMode) {
  if (getPositionFieldCount() == 0 &&
      place(*new (place_) CanPositionField(startBit, std::move(names), messageId, addressingMode)))
    return true;
  return addPositionField(std::make_unique<CanPositionField>(startBit, std::move(names), messageId, addressingMode));
}

bool CanDBSignal::place(CanPositionField& field) {
  if (placeFirstPositionField(field)) return true;
  // Where the room does not lie where the signal looks for it, the field is held as any other.
  std::unique_ptr<CanPositionField> copy = std::make_unique<CanPositionField>(std::move(field));
  field.~CanPositionField();
  return insertPositionField(std::move(copy));
}

std::unique_ptr<PositionField> CanDBSignal::createDefaultPositionField() const {
  return std::make_unique<CanPositionField>(-1, std::string(), std::string(), -1, 1);
}

std::unique_ptr<DBSignal> CanDBSignal::createEmpty() const { return std::make_unique<CanDBSignal>(); }

std::string CanDBSignal::toDbcString() {
  using candbsignal_detail::appendNumber;
  std::string line = " SG_ ";
  line += getName();
  line += " : ";
  line += std::to_string(getPositionField()->getStartBit());
  line += '|';
  line += std::to_string(getBitLength());
  line += '@';
  line += isLittleEndian() ? '1' : '0';
  line += getValueType() != kSigned ? '+' : '-';
  line += " (";
  appendNumber(line, getFactor());
  line += ',';
  appendNumber(line, getOffset());
  line += ") [";
  appendNumber(line, getMinimum());
  line += '|';
  appendNumber(line, getMaximum());
  line += "] \"";
  line += getUnit();
  line += "\"  ";
  if (getReceivers().empty()) {
    line += "Vector__XXX";
  } else {
    for (size_t i = 0; i < getReceivers().size(); ++i) {
      if (i != 0) line += ',';
      line += getReceivers()[i];
    }
  }
  return line;
}
