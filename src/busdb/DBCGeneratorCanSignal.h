#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One signal of a DBC file being written, with its SG_ line and the CM_, VAL_ and SIG_VALTYPE_
// lines that refer to it. A plain value: a message holds copies. The setters that return a
// result refuse what the file cannot hold and then leave the field unchanged; the others store
// what they get. One object may be reused for several signals, with clear() in between.
class DBCCanSignal {
 public:
  // Value types of the sign and SIG_VALTYPE_ fields.
  enum ValueType : int32_t { SIGNED = 0, UNSIGNED = 1, IEEE_FLOAT = 2, IEEE_DOUBLE = 3 };
  // Multiplexing roles: plain, the multiplexer switch ("M"), a multiplexed signal ("m<value>").
  enum MultiplexType : int32_t { PLAIN = 0, MULTIPLEXER = 1, MULTIPLEXED = 2 };

  DBCCanSignal();

  // Every field back to its default (Intel, unsigned, factor 1, all else 0 or empty).
  void clear();

  bool setName(const std::string& name);
  bool setParentMessageName(const std::string& name);
  // 0 to 63.
  bool setStartBit(uint8_t startBit);
  // 1 to 64 bits.
  bool setLength(uint8_t length);
  // At most 32 characters, none of them a double quote, line break or NUL.
  bool setUnit(const std::string& unit);
  // The switch value at which a multiplexed signal is present: at most 0x7FFFFFFF. Refused
  // without a diagnostic.
  bool setMultiplexValue(uint32_t value);
  // A receiving node: a valid name, not yet in the list; appended at the end.
  bool appendSignalReceiver(const std::string& name);
  // Text of one raw value: fewer than 256 characters, as for a comment. The first text given for
  // a value stays; a later one for the same value is dropped and still reported as success.
  bool setValueDescription(uint32_t value, const std::string& text);
  bool setComment(const std::string& comment);
  bool setComment(const char* comment);

  // true: Intel (little-endian, written "1"); false: Motorola (big-endian, written "0").
  void setByteOrder(bool intel) { intel_ = intel; }
  void setValueType(int32_t valueType) { valueType_ = valueType; }
  void setFactor(double factor) { factor_ = factor; }
  void setOffset(double offset) { offset_ = offset; }
  void setMinimum(double minimum) { minimum_ = minimum; }
  void setMaximum(double maximum) { maximum_ = maximum; }
  void setMultiplexType(int32_t multiplexType) { multiplexType_ = multiplexType; }
  // The owning message's ID, kept by that message.
  void setMessageId(uint32_t id) { messageId_ = id; }
  // The setters above store what they get; what the file cannot hold is found here, before a
  // file is written: empty when the signal can be written into a message of that DLC, else
  // what is wrong.
  std::string findFileProblem(uint8_t dlc) const;

  const std::string& getName() const { return name_; }
  const std::vector<std::string>& getReceivers() const { return receivers_; }
  int32_t getValueType() const { return valueType_; }
  uint8_t getStartBit() const { return startBit_; }
  int32_t getMultiplexType() const { return multiplexType_; }

  // The file's lines for this signal, without line ends; empty where the signal has none.
  std::string toSgLine() const;
  std::string toCmLine() const;
  std::string toValLine() const;
  std::string toSigValTypeLine() const;

  // Signals are told apart by their names only.
  bool operator==(const DBCCanSignal& other) const { return name_ == other.name_; }

 private:
  uint32_t messageId_;
  std::string parentMessageName_;
  std::string name_;
  uint8_t startBit_;
  uint8_t length_;
  bool intel_;
  int32_t valueType_;
  double factor_;
  double offset_;
  double minimum_;
  double maximum_;
  std::string unit_;
  int32_t multiplexType_;
  uint32_t multiplexValue_;
  std::vector<std::string> receivers_;
  std::string comment_;
  std::map<uint32_t, std::string> valueDescriptions_;
};
