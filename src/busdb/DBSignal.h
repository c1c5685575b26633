#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "busdb/PositionField.h"
#include "busdb/SharedValue.h"

// The bus-independent part of a database signal: name, coding (length, byte order, value type,
// factor and offset), limits, unit, multiplexing role, receivers, comment, value descriptions,
// and the places where the signal sits in frames or PDUs. Each bus derives its own class, which
// decides the kinds of position field it accepts. Signals are shared by the messages that list
// them; a signal owns its position fields. Units and receiver lists may be shared between
// signals (SharedValue): changing one signal's copies it first. A reader that gives many
// signals the same unit and receivers hands them both in one shared block (Labels).
//
// Bit numbering of start bits: bit n of a frame is bit (n mod 8) of byte (n div 8), bit 0 being
// the least significant bit of its byte. A little-endian (Intel) signal starts at its least
// significant bit and runs upwards; a big-endian (Motorola) signal starts at its most
// significant bit and runs downwards inside a byte, then on into the next byte.
//
// Decoding never reads past the bytes it is given: a signal that does not fit the payload, has
// no position, or has a coding that cannot be carried in 64 bits, decodes as invalid.
class DBSignal {
 public:
  // Value types.
  static constexpr int32_t kSigned = 0;
  static constexpr int32_t kUnsigned = 1;
  static constexpr int32_t kIeeeFloat = 2;
  static constexpr int32_t kIeeeDouble = 3;
  // Multiplexing roles.
  static constexpr int32_t kPlain = 0;
  static constexpr int32_t kMultiplexerSwitch = 1;
  static constexpr int32_t kMultiplexed = 2;
  // Byte orders, as the digit after "@" in a DBC signal line.
  static constexpr uint8_t kBigEndian = 0;
  static constexpr uint8_t kLittleEndian = 1;

  static constexpr size_t kMaxCommentLength = 512;
  static constexpr uint32_t kMaxMultiplexValue = 0x7FFFFFFF;
  // The longest raw value a signal decodes (and an MDF channel of it holds), in bits.
  static constexpr int32_t kMaxBitLength = 64;

  // A unit and a receiver list held together: one pointer in each signal for the pair.
  struct Labels {
    SharedValue<std::string> unit;                    // none: no unit
    SharedValue<std::vector<std::string>> receivers;  // none: no receivers
  };

  // Where a signal lies in a payload, worked out from start bit, length and byte order.
  struct BitSpan {
    uint32_t firstByte = 0;  // byte of the most (big endian) or least (little endian) significant bits
    uint32_t lastByte = 0;   // the other end; the signal needs a payload of lastByte + 1 bytes
    uint32_t shift = 0;      // right shift of the assembled bytes that puts the lowest bit at bit 0
    uint32_t bitLength = 0;
    bool littleEndian = true;
  };

  // A signal's decoding fixed for one position, for loops over many payloads. It holds copies,
  // so later changes of the signal or its position do not reach it: prepare a new one then.
  // Usable from several threads at once.
  class Decoder {
   public:
    // Decodes nothing.
    Decoder() = default;
    bool isValid() const { return span_.lastByte != kNoByte; }
    // The raw bits; false (raw 0) when the payload is too short or the decoder is not valid.
    bool raw(const uint8_t* data, size_t size, uint64_t& raw) const { return extract(span_, data, size, raw); }
    // Raw bits as a number of the value type.
    double number(uint64_t raw) const;
    // The physical value, none when the payload is too short or the decoder is not valid.
    std::optional<double> decode(const uint8_t* data, size_t size) const;

   private:
    friend class DBSignal;
    static constexpr uint32_t kNoByte = UINT32_MAX;  // a span no payload holds
    enum Kind : uint8_t { kInteger, kFloat, kDouble, kUnsigned64 };
    BitSpan span_{0, kNoByte, 0, 1, true};
    Kind kind_ = kInteger;
    uint64_t sign_ = 0;  // the sign bit of a signed integer, 0 otherwise
    double factor_ = 0.0;
    double offset_ = 0.0;
  };

  virtual ~DBSignal();
  DBSignal(const DBSignal&) = delete;
  DBSignal& operator=(const DBSignal&) = delete;

  // Takes the field when its kind belongs to the bus and no equal field (same start bit and
  // carrier) is held yet. True when kept; a refused field is released.
  virtual bool addPositionField(std::unique_ptr<PositionField> field) = 0;
  // A new position field of the bus's default kind, start bit -1 (no position).
  virtual std::unique_ptr<PositionField> createDefaultPositionField() const = 0;
  // A new signal of the same class with default fields.
  virtual std::unique_ptr<DBSignal> createEmpty() const = 0;

  // A signal of the same class with the same name, coding, limits, unit, multiplexing and
  // precision, and copies of every position field. Receivers, comment and value descriptions
  // are not copied.
  std::unique_ptr<DBSignal> clone() const;

  // ---- fields
  const std::string& getName() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  uint8_t getBitLength() const { return bitLength_; }
  void setBitLength(uint8_t bitLength) { bitLength_ = bitLength; }
  // 1 little endian (Intel), 0 big endian (Motorola).
  uint8_t getByteOrder() const { return byteOrder_; }
  void setByteOrder(uint8_t byteOrder) { byteOrder_ = byteOrder != 0 ? kLittleEndian : kBigEndian; }
  bool isLittleEndian() const { return byteOrder_ != 0; }
  int32_t getValueType() const { return multiplexType_ == kWideTypes ? annotations_->valueType : valueType_; }
  void setValueType(int32_t valueType);
  // Decimal places for display.
  uint8_t getPrecision() const { return precision_; }
  void setPrecision(uint8_t precision) { precision_ = precision; }
  // Physical value = raw value * factor + offset.
  double getFactor() const { return factor_; }
  void setFactor(double factor) { factor_ = factor; }
  double getOffset() const { return offset_; }
  void setOffset(double offset) { offset_ = offset; }
  // Infinite limits are reported as the largest finite doubles of their sign.
  double getMinimum() const;
  void setMinimum(double minimum) { minimum_ = minimum; }
  double getMaximum() const;
  void setMaximum(double maximum) { maximum_ = maximum; }
  const std::string& getUnit() const {
    const SharedValue<std::string>& unit = unitValue();
    return unit ? *unit : noText();
  }
  void setUnit(std::string unit);
  // Takes a unit held by other signals too.
  void setUnit(SharedValue<std::string> unit);
  int32_t getMultiplexType() const {
    return multiplexType_ == kWideTypes ? annotations_->multiplexType : multiplexType_;
  }
  void setMultiplexType(int32_t multiplexType);
  // Switch value at which a multiplexed signal is present. Values above kMaxMultiplexValue
  // (negative ones, when passed as signed) are refused: false, the value unchanged.
  uint32_t getMultiplexValue() const { return multiplexValue_; }
  bool setMultiplexValue(uint32_t value);
  const std::vector<std::string>& getReceivers() const {
    const Labels* labels = labelsOrNone();
    return labels && labels->receivers ? *labels->receivers : noTexts();
  }
  void addReceiver(std::string receiver);
  // Takes a receiver list held by other signals too, in place of the signal's own.
  void setReceivers(SharedValue<std::vector<std::string>> receivers);
  // Takes unit and receivers at once, in a block held by other signals too.
  void setLabels(SharedValue<Labels> labels);
  const std::string& getComment() const;
  // Texts longer than kMaxCommentLength are refused: false, the comment unchanged.
  bool setComment(std::string comment);
  // Text of raw values; the first text given for a value stays.
  const std::map<double, std::string>& getValueDescriptions() const;
  void addValueDescription(double value, std::string text);
  void addValueDescriptions(const std::vector<std::pair<double, std::string>>& descriptions);

  // ---- positions
  // The first position field; a default one is added first when there is none.
  PositionField* getPositionField();
  // The first position field, or none.
  const PositionField* firstPositionField() const {
    if (firstPlaced_) return placedField();
    return held_ == kAnnotated && !annotations_->fields.empty() ? annotations_->fields.front().get() : nullptr;
  }
  // The fields themselves stay owned by the signal.
  std::vector<PositionField*> getPositionFields() const;
  size_t getPositionFieldCount() const { return fieldCount(); }
  // The first field whose PDU id is the given one, or none.
  PositionField* findPositionFieldByPduId(uint64_t pduId) const;
  // Whether a PDU-based field has this carrier id.
  bool hasPositionFieldFor(uint64_t messageId) const;
  // PDU ids of the PDU-based fields with this carrier id, in list order.
  std::vector<uint64_t> getPduIdsFor(uint64_t messageId) const;

  // ---- decoding
  // mirrorBitNumbering(n) = 8 * (n div 8) + 7 - (n mod 8): between the numbering above and one
  // that starts at the most significant bit of byte 0. Its own inverse.
  static int32_t mirrorBitNumbering(int32_t bit);
  // The bytes and shift of a signal; none for a negative start bit, a length of 0 or above 64,
  // or a big-endian signal that runs out of the front of the payload.
  static inline std::optional<BitSpan> locate(int32_t startBit, uint32_t bitLength, bool littleEndian);
  // The raw bits of a located signal: false, raw 0, when the payload is shorter than the span.
  static inline bool extract(const BitSpan& span, const uint8_t* data, size_t size, uint64_t& raw);
  // The span of this signal at the given position (its start bit, this signal's coding).
  std::optional<BitSpan> locateAt(const PositionField& position) const {
    return locate(position.getStartBit(), bitLength_, isLittleEndian());
  }

  // Raw bits at the first position; false when the signal has no position, cannot be located
  // or does not fit the payload.
  bool getRawValue(const uint8_t* data, size_t size, uint64_t& raw) const;
  // Raw bits as a number of the value type: sign-extended when signed, the IEEE value when
  // float (length 32) or double (length 64). None when the length does not suit the type.
  inline std::optional<double> rawToNumber(uint64_t raw) const;
  // Physical value at the first position, or at a given one; none when invalid.
  inline std::optional<double> decode(const uint8_t* data, size_t size) const;
  inline std::optional<double> decodeAt(const PositionField& position, const uint8_t* data, size_t size) const;
  // The decoding at the first position (an invalid decoder when there is none), or at a given one.
  Decoder prepareDecoder() const;
  inline Decoder prepareDecoder(const PositionField& position) const;
  // Raw switch value of a multiplexer switch; false (value 0) for other signals and for a
  // payload too short for the switch.
  bool getMultiplexerValue(uint64_t& value, const uint8_t* data, size_t size) const;

  // ---- identity
  // Key over the coding of a signal (name, value type, length, unit, factor, offset, byte order)
  // for finding an equal signal among those already made: the sum of the 64-bit FNV-1a hashes of
  // each value, -0.0 hashed as 0.0.
  static uint64_t computeKey(const std::string& name, uint32_t unsignedFlag, uint8_t bitLength,
                             const std::string& unit, double factor, double offset, uint8_t byteOrder);
  uint64_t hash() const;
  // Same coding and pairwise equal position fields in the same order.
  bool operator==(const DBSignal& other) const;

 protected:
  DBSignal() : unit_() {}
  static inline uint64_t lowBitsMask(uint32_t bitLength);
  // The value-type part of a decoder, without a position.
  struct CodingOnly {};
  inline Decoder prepareDecoder(CodingOnly) const;
  // Appends the field unless an equal one is held; for the bus classes once they accepted the kind.
  bool insertPositionField(std::unique_ptr<PositionField> field);
  // A first field that the bus class holds inside itself and destroys itself, for signals
  // without a field yet: a separate object for it would cost an allocation and a pointer more.
  // It must be the bus class's first member, at sizeof(DBSignal) from the start of this part;
  // false (nothing taken) for a field elsewhere or a signal that has a field already.
  bool placeFirstPositionField(PositionField& field);
  bool isFirstPositionFieldPlaced() const { return firstPlaced_; }
  // Flags of the bus class, kept in a byte the signal's layout leaves free.
  uint8_t busFlags() const { return busFlags_; }
  void setBusFlags(uint8_t flags) { busFlags_ = flags; }

 private:
  // The position fields in order. Nearly every signal has exactly one, and a database may hold
  // millions of signals: the bus class may hold the first inside itself, right after this part
  // of the signal (firstPlaced_), where no pointer is needed to find it. Every other field is
  // owned and kept with the annotations.
  size_t fieldCount() const;
  const PositionField* placedField() const {
    return std::launder(reinterpret_cast<const PositionField*>(reinterpret_cast<const char*>(this) + sizeof(DBSignal)));
  }
  PositionField* fieldAt(size_t i) const;
  void appendField(std::unique_ptr<PositionField> field);
  const SharedValue<std::string>& unitValue() const {
    const Labels* labels = labelsOrNone();
    return labels ? labels->unit : unit_;
  }
  const Labels* labelsOrNone() const {
    return held_ == kLabels ? &*labels_ : held_ == kAnnotated ? &annotations_->labels : nullptr;
  }
  // The signal's own pair, copied first when other signals hold it too.
  Labels& ownLabels();
  // Ends the member of the union in use, leaving none (held_ unset).
  void dropHeld();

  // Comment, value descriptions, owned position fields and wide types, which most signals
  // lack: kept apart, so that a signal without them does not carry their empty containers.
  struct Annotations {
    Labels labels;
    std::string comment;
    std::map<double, std::string> valueDescriptions;
    std::vector<std::unique_ptr<PositionField>> fields;  // after the placed one, when there is one
    int32_t valueType = kUnsigned;
    int32_t multiplexType = kPlain;
  };
  Annotations& annotations();
  // What the union below holds.
  enum Held : uint8_t { kUnitOnly = 0, kLabels = 1, kAnnotated = 2 };
  // The multiplexing role's code for value type and role kept with the annotations.
  static constexpr uint8_t kWideTypes = 3;

  // What decoding reads comes first, so that it shares one cache line. Value type and
  // multiplexing role are held in two bits each; one outside them (no constant of this class)
  // is kept exactly with the annotations (role code kWideTypes), both then read from there.
  uint8_t bitLength_ = 0;
  uint8_t precision_ = 0;
  uint8_t busFlags_ = 0;
  uint8_t byteOrder_ : 1 = kLittleEndian;
  bool firstPlaced_ : 1 = false;  // the first field is the bus class's, at placedField()
  uint8_t held_ : 2 = kUnitOnly;
  uint8_t valueType_ : 2 = kUnsigned;
  uint8_t multiplexType_ : 2 = kPlain;
  uint32_t multiplexValue_ = 0;
  double factor_ = 0.0;
  double offset_ = 0.0;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  std::string name_;
  // The unit alone, unit and receivers together, or the signal's own annotations with both:
  // most signals share unit and receivers with many others and have nothing else, and one
  // pointer for it all saves two in each of millions. Last, and 8 bytes long, so that a bus
  // class's first member starts right at sizeof(DBSignal).
  union {
    SharedValue<std::string> unit_;  // none: no unit
    SharedValue<Labels> labels_;     // never none
    Annotations* annotations_;       // owned
  };
  static const std::string& noText();
  static const std::vector<std::string>& noTexts();
};

// The decoding path is inline: it runs for every signal of every recorded frame.

inline uint64_t DBSignal::lowBitsMask(uint32_t bitLength) {
  return bitLength >= 64 ? ~uint64_t{0} : (uint64_t{1} << bitLength) - 1;
}

inline std::optional<DBSignal::BitSpan> DBSignal::locate(int32_t startBit, uint32_t bitLength, bool littleEndian) {
  if (startBit < 0 || bitLength == 0 || bitLength > 64) return std::nullopt;
  BitSpan span;
  span.bitLength = bitLength;
  span.littleEndian = littleEndian;
  const uint64_t start = static_cast<uint32_t>(startBit);
  span.firstByte = static_cast<uint32_t>(start / 8);
  if (littleEndian) {
    span.lastByte = static_cast<uint32_t>((start + bitLength - 1) / 8);
    span.shift = static_cast<uint32_t>(start % 8);
  } else {
    // Counted from the most significant bit of byte 0 the signal runs upwards; its last bit
    // there is its least significant one.
    const uint64_t mirroredLsb = 8 * (start / 8) + 7 - start % 8 + bitLength - 1;
    span.lastByte = static_cast<uint32_t>(mirroredLsb / 8);
    span.shift = static_cast<uint32_t>(7 - mirroredLsb % 8);
  }
  return span;
}

inline bool DBSignal::extract(const BitSpan& span, const uint8_t* data, size_t size, uint64_t& raw) {
  raw = 0;
  if (data == nullptr || span.lastByte >= size) return false;
  const uint8_t* bytes = data + span.firstByte;
  const uint32_t count = span.lastByte - span.firstByte + 1;  // 1 to 9
  uint64_t value = 0;
  if (count <= 8 && size - span.firstByte >= 8) {
    // Eight bytes lie inside the payload from the first one: one load does, for both byte
    // orders without a branch (a random mix of orders would mispredict one).
    uint64_t loaded;
    std::memcpy(&loaded, bytes, sizeof loaded);
    if constexpr (std::endian::native == std::endian::big) loaded = __builtin_bswap64(loaded);
    const uint64_t reversed = __builtin_bswap64(loaded);
    value = span.littleEndian ? loaded : reversed;
    const uint32_t shift = span.littleEndian ? span.shift : 8 * (8 - count) + span.shift;
    value >>= shift;
  } else if (span.littleEndian) {
    // A 64-bit signal that does not start on a byte boundary reaches into a ninth byte.
    const uint32_t low = count > 8 ? 8 : count;
    for (uint32_t i = low; i-- > 0;) value = (value << 8) | bytes[i];
    value >>= span.shift;
    if (count > 8) value |= uint64_t{bytes[8]} << (64 - span.shift);
  } else {
    const uint32_t skip = count > 8 ? 1 : 0;
    for (uint32_t i = skip; i < count; ++i) value = (value << 8) | bytes[i];
    value >>= span.shift;
    if (skip != 0) value |= uint64_t{bytes[0]} << (64 - span.shift);
  }
  raw = value & lowBitsMask(span.bitLength);
  return true;
}

inline std::optional<double> DBSignal::rawToNumber(uint64_t raw) const {
  const Decoder decoder = prepareDecoder(CodingOnly{});
  if (!decoder.isValid()) return std::nullopt;
  return decoder.number(raw & lowBitsMask(bitLength_));
}

inline double DBSignal::Decoder::number(uint64_t raw) const {
  switch (kind_) {
    case kInteger:
      // Sign-extends a signed value; an unsigned one below 64 bits has sign_ 0 and stays as it is.
      return static_cast<double>(static_cast<int64_t>((raw ^ sign_) - sign_));
    case kFloat:
      return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw)));
    case kDouble:
      return std::bit_cast<double>(raw);
    default:
      return static_cast<double>(raw);
  }
}

inline std::optional<double> DBSignal::Decoder::decode(const uint8_t* data, size_t size) const {
  uint64_t bits = 0;
  if (!extract(span_, data, size, bits)) return std::nullopt;
  return number(bits) * factor_ + offset_;
}

inline std::optional<double> DBSignal::decodeAt(const PositionField& position, const uint8_t* data,
                                                size_t size) const {
  return prepareDecoder(position).decode(data, size);
}

inline std::optional<double> DBSignal::decode(const uint8_t* data, size_t size) const {
  const PositionField* position = firstPositionField();
  if (position == nullptr) return std::nullopt;
  return decodeAt(*position, data, size);
}

inline DBSignal::Decoder DBSignal::prepareDecoder(CodingOnly) const {
  Decoder decoder;
  decoder.factor_ = factor_;
  decoder.offset_ = offset_;
  decoder.span_.bitLength = bitLength_;
  const bool lengthOk = bitLength_ >= 1 && bitLength_ <= 64;
  switch (getValueType()) {
    case kSigned:
      decoder.kind_ = Decoder::kInteger;
      decoder.sign_ = lengthOk ? uint64_t{1} << (bitLength_ - 1) : 0;
      break;
    case kIeeeFloat:
      decoder.kind_ = Decoder::kFloat;
      if (bitLength_ != 32) return Decoder();
      break;
    case kIeeeDouble:
      decoder.kind_ = Decoder::kDouble;
      if (bitLength_ != 64) return Decoder();
      break;
    default:
      decoder.kind_ = bitLength_ < 64 ? Decoder::kInteger : Decoder::kUnsigned64;
      break;
  }
  if (!lengthOk) return Decoder();
  decoder.span_.lastByte = 0;  // valid as a coding; a position gives the real span
  return decoder;
}

inline DBSignal::Decoder DBSignal::prepareDecoder(const PositionField& position) const {
  Decoder decoder = prepareDecoder(CodingOnly{});
  if (!decoder.isValid()) return decoder;
  const std::optional<BitSpan> span = locateAt(position);
  if (!span) return Decoder();
  decoder.span_ = *span;
  return decoder;
}
