#include "busdb/DBCGeneratorCanSignal.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "busdb/DBCGeneratorUtilities.h"

namespace dbccansignal {

constexpr uint8_t kMaxStartBit = 63;
constexpr uint8_t kMaxLength = 64;
constexpr size_t kMaxUnitLength = 32;
constexpr size_t kMaxValueTextLength = 255;
constexpr uint32_t kMaxMultiplexValue = 0x7FFFFFFF;

}  // namespace dbccansignal

DBCCanSignal::DBCCanSignal() { clear(); }

void DBCCanSignal::clear() {
  messageId_ = 0;
  parentMessageName_.clear();
  name_.clear();
  startBit_ = 0;
  length_ = 0;
  intel_ = true;
  valueType_ = UNSIGNED;
  factor_ = 1.0;
  offset_ = 0.0;
  minimum_ = 0.0;
  maximum_ = 0.0;
  unit_.clear();
  multiplexType_ = PLAIN;
  multiplexValue_ = 0;
  receivers_.clear();
  comment_.clear();
  valueDescriptions_.clear();
}

bool DBCCanSignal::setName(const std::string& name) {
  if (!DBCUtilities::isValidName(name)) {
    dbcgen::writeErrorLine(false, "[ERROR] DBCCanSignal::setName: name isn't valid");
    return false;
  }
  name_ = name;
  return true;
}

bool DBCCanSignal::setParentMessageName(const std::string& name) {
  if (!DBCUtilities::isValidName(name)) {
    dbcgen::writeErrorLine(false, "[ERROR] DBCCanSignal::setParentMessageName: name isn't valid");
    return false;
  }
  parentMessageName_ = name;
  return true;
}

bool DBCCanSignal::setStartBit(uint8_t startBit) {
  if (startBit > dbccansignal::kMaxStartBit) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCCanSignal::setStartBit: wrong start bit");
    return false;
  }
  startBit_ = startBit;
  return true;
}

bool DBCCanSignal::setLength(uint8_t length) {
  if (length == 0 || length > dbccansignal::kMaxLength) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCCanSignal::setLength: wrong length");
    return false;
  }
  length_ = length;
  return true;
}

bool DBCCanSignal::setUnit(const std::string& unit) {
  if (unit.size() > dbccansignal::kMaxUnitLength) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCCanSignal::setUnit: to many characters");
    return false;
  }
  // A trailing backslash is harmless here: the unit's field has no escapes.
  if (dbcgen::holdsUnquotableChar(unit)) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCCanSignal::setUnit: character not allowed");
    return false;
  }
  unit_ = unit;
  return true;
}

bool DBCCanSignal::setMultiplexValue(uint32_t value) {
  if (value > dbccansignal::kMaxMultiplexValue) return false;
  multiplexValue_ = value;
  return true;
}

bool DBCCanSignal::appendSignalReceiver(const std::string& name) {
  if (!DBCUtilities::isValidName(name)) {
    dbcgen::writeErrorLine(false, "[ERROR] DBCCanSignal::appendSignalReceiver: name isn't valid");
    return false;
  }
  if (std::find(receivers_.begin(), receivers_.end(), name) != receivers_.end()) {
    dbcgen::writeErrorLine(false, "[ERROR] DBCCanSignal::appendSignalReceiver: name already exists");
    return false;
  }
  receivers_.push_back(name);
  return true;
}

bool DBCCanSignal::setValueDescription(uint32_t value, const std::string& text) {
  if (text.size() > dbccansignal::kMaxValueTextLength || !dbcgen::isQuotableText(text)) {
    dbcgen::writeErrorLine(false, "[ERROR] DBCCanMessage::setValueDescription: text isn't valid");
    return false;
  }
  // try_emplace copies the text only for a value not described yet.
  valueDescriptions_.try_emplace(value, text);
  return true;
}

bool DBCCanSignal::setComment(const std::string& comment) {
  if (!DBCUtilities::checkComment(comment)) return false;
  comment_ = comment;
  return true;
}

bool DBCCanSignal::setComment(const char* comment) {
  if (!DBCUtilities::checkComment(comment)) return false;
  comment_ = comment == nullptr ? "" : comment;
  return true;
}

std::string DBCCanSignal::findFileProblem(uint8_t dlc) const {
  if (name_.empty()) return "signal without name";
  if (length_ == 0) return "signal without length";
  if (valueType_ < SIGNED || valueType_ > IEEE_DOUBLE) return "unknown value type " + std::to_string(valueType_);
  if (multiplexType_ < PLAIN || multiplexType_ > MULTIPLEXED)
    return "unknown multiplex type " + std::to_string(multiplexType_);
  // Readers take the width of a float or double from the SIG_VALTYPE_ code alone.
  if (valueType_ == IEEE_FLOAT && length_ != 32) return "float signal not 32 bits long";
  if (valueType_ == IEEE_DOUBLE && length_ != 64) return "double signal not 64 bits long";
  if (!std::isfinite(factor_) || !std::isfinite(offset_) || !std::isfinite(minimum_) || !std::isfinite(maximum_))
    return "factor, offset or range not finite";
  // Position of the last bit counted from the first bit of the frame: Intel signals run up from
  // their start bit, Motorola signals down from it and on into the next byte's top bit.
  const unsigned first = intel_ ? startBit_ : (startBit_ / 8u) * 8u + 7u - startBit_ % 8u;
  if (first + length_ > 8u * dlc) return "signal beyond the message's " + std::to_string(dlc) + " data bytes";
  return {};
}

std::string DBCCanSignal::toSgLine() const {
  std::string line = " SG_ ";
  line += name_;
  if (multiplexType_ == MULTIPLEXER) {
    line += " M";
  } else if (multiplexType_ == MULTIPLEXED) {
    line += " m";
    line += std::to_string(multiplexValue_);
  }
  line += " : ";
  line += std::to_string(startBit_);
  line += '|';
  line += std::to_string(length_);
  line += intel_ ? "@1" : "@0";
  line += valueType_ == SIGNED ? "- (" : "+ (";
  dbcgen::appendReal(line, factor_);
  line += ',';
  dbcgen::appendReal(line, offset_);
  line += ") [";
  dbcgen::appendReal(line, minimum_);
  line += '|';
  dbcgen::appendReal(line, maximum_);
  line += "] \"";
  line += unit_;
  line += "\" ";
  if (receivers_.empty()) {
    line += "Vector__XXX";
  } else {
    for (size_t i = 0; i < receivers_.size(); ++i) {
      line += i == 0 ? ' ' : ',';
      line += receivers_[i];
    }
  }
  return line;
}

std::string DBCCanSignal::toCmLine() const {
  if (comment_.empty()) return {};
  return "CM_ SG_ " + std::to_string(messageId_) + ' ' + name_ + " \"" + comment_ + "\";";
}

std::string DBCCanSignal::toValLine() const {
  if (valueDescriptions_.empty()) return {};
  std::string line = "VAL_ " + std::to_string(messageId_) + ' ' + name_;
  for (const auto& [value, text] : valueDescriptions_) {
    line += ' ';
    line += std::to_string(value);
    line += " \"";
    line += text;
    line += '"';
  }
  line += ';';
  return line;
}

std::string DBCCanSignal::toSigValTypeLine() const {
  if (valueType_ != IEEE_FLOAT && valueType_ != IEEE_DOUBLE) return {};
  return "SIG_VALTYPE_ " + std::to_string(messageId_) + ' ' + name_ + " : " + (valueType_ == IEEE_FLOAT ? "1;" : "2;");
}
