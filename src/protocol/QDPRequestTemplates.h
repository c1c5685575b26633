#pragma once

// The request class templates of the logger protocol: one class per request identifier and
// payload shape, keyed by the identifier at compile time.
//
//   SimpleMessageRequest<ID>             no payload
//   Simple1MessageRequest<ID,T>          value1 (T)
//   Simple2MessageRequest<ID,T1,T2>      value1, value2 at w1
//   Simple3MessageRequest<ID,T1,T2,T3>   value1, value2, value3 at w1 + w2
//   Simple2SMessageRequest<ID,T>         value1, then a text behind a one-byte length
//   SimpleVectorMessageRequest<ID,T>     the elements back to back, no count
//   StringMessageRequest<ID,n>           a text behind an n-byte length (n = 1 or 2)
//
// Integers are unsigned and big-endian with their full width (w = 1, 2, 4 or 8 bytes); texts are
// bytes as they are, without terminator. A constructor from values encodes the payload once; a
// constructor from payload bytes keeps the bytes unchanged and decodes the fields from them:
// where the bytes run out, the missing fields stay 0 or empty and the valid flag is cleared.
// Bytes behind the last field stay in the payload. Decoding never throws; encoding a text or a
// payload that its length field cannot state throws std::length_error.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPMessageRequest.h"

namespace qdp_request_detail {

template <typename T>
concept PayloadInt = std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
                     (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

template <PayloadInt T>
void appendValue(std::vector<uint8_t>& payload, T value) {
  if constexpr (sizeof(T) == 1) {
    appendUInt8(payload, value);
  } else if constexpr (sizeof(T) == 2) {
    appendUInt16(payload, value);
  } else if constexpr (sizeof(T) == 4) {
    appendUInt32(payload, value);
  } else {
    appendUInt64(payload, value);
  }
}

// The encoded size of a text behind an n-byte length.
inline size_t prefixedTextSize(size_t lengthBytes, const std::string& text) { return lengthBytes + text.size(); }

// The caller has checked that sizeof(T) bytes are there.
template <PayloadInt T>
T readValue(const uint8_t* p) {
  if constexpr (sizeof(T) == 1) {
    return p[0];
  } else if constexpr (sizeof(T) == 2) {
    return readUInt16BE(p);
  } else if constexpr (sizeof(T) == 4) {
    return readUInt32BE(p);
  } else {
    return readUInt64BE(p);
  }
}

// The decoded fields behind the request line, by identifier; the stream is decimal, fixed and
// filled with '0' when they are called.
void writeSimple1Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1);
void writeSimple2Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, uint64_t value2);
void writeSimple3Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, uint64_t value2,
                        uint64_t value3);
void writeSimple2SFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, const std::string& text);
void writeVectorFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::vector<uint64_t>& values);
void writeStringFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::string& text);

// Request line, then the fields, with the stream's format restored afterwards.
template <typename WriteFields>
std::ostream& printRequest(std::ostream& os, const QDPMessageRequest& request, WriteFields&& writeFields) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << request;
  writeFields();
  return os;
}

}  // namespace qdp_request_detail

template <QDPMessageBase::qdpMsgID_t ID>
class SimpleMessageRequest : public QDPMessageRequest {
 public:
  SimpleMessageRequest() : QDPMessageRequest(ID) {}
  SimpleMessageRequest(const SimpleMessageRequest& other) = default;
  ~SimpleMessageRequest() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<SimpleMessageRequest>(*this); }
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_request_detail::PayloadInt T>
class Simple1MessageRequest : public QDPMessageRequest {
 public:
  explicit Simple1MessageRequest(T value1) : Simple1MessageRequest(value1, PayloadCapacity{sizeof(T)}) {}
  Simple1MessageRequest(const uint8_t* data, size_t length) : QDPMessageRequest(ID, data, length) {
    if (getPayloadSize() >= sizeof(T)) {
      value1_ = qdp_request_detail::readValue<T>(getPayload(0));
    } else {
      setInvalid();
    }
  }
  Simple1MessageRequest(const Simple1MessageRequest& other) = default;
  ~Simple1MessageRequest() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple1MessageRequest>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_request_detail::printRequest(os, *this,
                                            [&] { qdp_request_detail::writeSimple1Fields(os, ID, value1_); });
  }

  T getValue1() const { return value1_; }

 protected:
  // value1 as the first field of a payload that will hold capacity bytes once the derived
  // constructor has encoded its own fields.
  Simple1MessageRequest(T value1, PayloadCapacity capacity) : QDPMessageRequest(ID, capacity), value1_(value1) {
    qdp_request_detail::appendValue(payload(), value1);
  }

 private:
  T value1_ = 0;
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_request_detail::PayloadInt T1, qdp_request_detail::PayloadInt T2>
class Simple2MessageRequest : public Simple1MessageRequest<ID, T1> {
  using Base = Simple1MessageRequest<ID, T1>;

 public:
  // Values of any integer type (a literal 0 must not be taken for a null payload address); each
  // is converted to its field's type.
  template <std::integral A, std::integral B>
  Simple2MessageRequest(A value1, B value2)
      : Simple2MessageRequest(value1, value2, QDPMessageBase::PayloadCapacity{sizeof(T1) + sizeof(T2)}) {}
  Simple2MessageRequest(const uint8_t* data, size_t length) : Base(data, length) {
    if (this->getPayloadSize() >= sizeof(T1) + sizeof(T2)) {
      value2_ = qdp_request_detail::readValue<T2>(this->getPayload(sizeof(T1)));
    } else {
      this->setInvalid();
    }
  }
  Simple2MessageRequest(const Simple2MessageRequest& other) = default;
  ~Simple2MessageRequest() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple2MessageRequest>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_request_detail::printRequest(
        os, *this, [&] { qdp_request_detail::writeSimple2Fields(os, ID, this->getValue1(), value2_); });
  }

  T2 getValue2() const { return value2_; }

 protected:
  template <std::integral A, std::integral B>
  Simple2MessageRequest(A value1, B value2, QDPMessageBase::PayloadCapacity capacity)
      : Base(static_cast<T1>(value1), capacity), value2_(static_cast<T2>(value2)) {
    qdp_request_detail::appendValue(this->payload(), value2_);
  }

 private:
  T2 value2_ = 0;
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_request_detail::PayloadInt T1, qdp_request_detail::PayloadInt T2,
          qdp_request_detail::PayloadInt T3>
class Simple3MessageRequest : public Simple2MessageRequest<ID, T1, T2> {
  using Base = Simple2MessageRequest<ID, T1, T2>;

 public:
  template <std::integral A, std::integral B, std::integral C>
  Simple3MessageRequest(A value1, B value2, C value3)
      : Simple3MessageRequest(value1, value2, value3,
                              QDPMessageBase::PayloadCapacity{sizeof(T1) + sizeof(T2) + sizeof(T3)}) {}
  Simple3MessageRequest(const uint8_t* data, size_t length) : Base(data, length) {
    if (this->getPayloadSize() >= sizeof(T1) + sizeof(T2) + sizeof(T3)) {
      value3_ = qdp_request_detail::readValue<T3>(this->getPayload(sizeof(T1) + sizeof(T2)));
    } else {
      this->setInvalid();
    }
  }
  Simple3MessageRequest(const Simple3MessageRequest& other) = default;
  ~Simple3MessageRequest() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple3MessageRequest>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_request_detail::printRequest(os, *this, [&] {
      qdp_request_detail::writeSimple3Fields(os, ID, this->getValue1(), this->getValue2(), value3_);
    });
  }

  T3 getValue3() const { return value3_; }

 protected:
  template <std::integral A, std::integral B, std::integral C>
  Simple3MessageRequest(A value1, B value2, C value3, QDPMessageBase::PayloadCapacity capacity)
      : Base(value1, value2, capacity), value3_(static_cast<T3>(value3)) {
    qdp_request_detail::appendValue(this->payload(), value3_);
  }

 private:
  T3 value3_ = 0;
};

// value1, then an optional text: a payload of value1 alone is complete.
template <QDPMessageBase::qdpMsgID_t ID, qdp_request_detail::PayloadInt T>
class Simple2SMessageRequest : public Simple1MessageRequest<ID, T> {
  using Base = Simple1MessageRequest<ID, T>;

 public:
  template <std::integral A>
  Simple2SMessageRequest(A value1, std::string text)
      : Base(static_cast<T>(value1),
             QDPMessageBase::PayloadCapacity{sizeof(T) + qdp_request_detail::prefixedTextSize(1, text)}),
        text_(std::move(text)) {
    appendString(this->payload(), text_);
  }
  Simple2SMessageRequest(const uint8_t* data, size_t length) : Base(data, length) {
    const size_t size = this->getPayloadSize();
    if (size <= sizeof(T)) return;  // no text part, or no value1 (already invalid)
    const size_t textLength = *this->getPayload(sizeof(T));
    if (size - sizeof(T) - 1 >= textLength) {
      const uint8_t* text = this->getPayloadBytes().data() + sizeof(T) + 1;
      text_.assign(reinterpret_cast<const char*>(text), textLength);
    } else {
      this->setInvalid();
    }
  }
  Simple2SMessageRequest(const Simple2SMessageRequest& other) = default;
  ~Simple2SMessageRequest() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple2SMessageRequest>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_request_detail::printRequest(
        os, *this, [&] { qdp_request_detail::writeSimple2SFields(os, ID, this->getValue1(), text_); });
  }

  const std::string& getText() const { return text_; }

 private:
  std::string text_;
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_request_detail::PayloadInt T>
class SimpleVectorMessageRequest : public QDPMessageRequest {
 public:
  explicit SimpleVectorMessageRequest(std::vector<T> values)
      : QDPMessageRequest(ID, PayloadCapacity{values.size() * sizeof(T)}), values_(std::move(values)) {
    checkListSize();
    std::vector<uint8_t>& out = payload();
    if constexpr (sizeof(T) == 1) {
      out.insert(out.end(), values_.begin(), values_.end());
    } else {
      for (T value : values_) qdp_request_detail::appendValue(out, value);
    }
  }
  // Every whole element of the payload, in order; an empty payload is invalid, and so is a tail
  // shorter than one element.
  SimpleVectorMessageRequest(const uint8_t* data, size_t length) : QDPMessageRequest(ID, data, length) {
    const size_t size = getPayloadSize();
    if (size == 0 || size % sizeof(T) != 0) setInvalid();
    values_.reserve(size / sizeof(T));
    for (size_t at = 0; at + sizeof(T) <= size; at += sizeof(T)) {
      values_.push_back(qdp_request_detail::readValue<T>(getPayload(at)));
    }
  }
  SimpleVectorMessageRequest(const SimpleVectorMessageRequest& other) = default;
  ~SimpleVectorMessageRequest() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<SimpleVectorMessageRequest>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_request_detail::printRequest(os, *this, [&] {
      qdp_request_detail::writeVectorFields(os, ID, std::vector<uint64_t>(values_.begin(), values_.end()));
    });
  }

  const std::vector<T>& getValues() const { return values_; }

 private:
  // Refused before a byte is encoded: a list the record's length word cannot state.
  void checkListSize() const {
    if (values_.size() > kMaxRequestPayload / sizeof(T)) {
      throw std::length_error("QDP request payload of " + std::to_string(values_.size() * sizeof(T)) +
                              " bytes exceeds the record's length word");
    }
  }

  std::vector<T> values_;
};

template <QDPMessageBase::qdpMsgID_t ID, unsigned N>
class StringMessageRequest : public QDPMessageRequest {
  static_assert(N == 1 || N == 2, "a text's length prefix has one or two bytes");

 public:
  explicit StringMessageRequest(std::string text)
      : StringMessageRequest(std::move(text), PayloadCapacity{0}) {}
  explicit StringMessageRequest(const char* text) : StringMessageRequest(std::string(text != nullptr ? text : "")) {}
  StringMessageRequest(const uint8_t* data, size_t length) : QDPMessageRequest(ID, data, length) {
    const size_t size = getPayloadSize();
    if (size < N) {
      setInvalid();
      return;
    }
    const size_t textLength = N == 1 ? *getPayload(0) : readUInt16BE(getPayload(0));
    if (size - N >= textLength) {
      text_.assign(reinterpret_cast<const char*>(getPayloadBytes().data() + N), textLength);
    } else {
      setInvalid();
    }
  }
  StringMessageRequest(const StringMessageRequest& other) = default;
  ~StringMessageRequest() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<StringMessageRequest>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_request_detail::printRequest(os, *this,
                                            [&] { qdp_request_detail::writeStringFields(os, ID, text_); });
  }

  const std::string& getText() const { return text_; }

 protected:
  // The text as the first field; fieldsBehind is the size of what the derived constructor
  // encodes behind it.
  StringMessageRequest(std::string text, PayloadCapacity fieldsBehind)
      : QDPMessageRequest(ID, PayloadCapacity{qdp_request_detail::prefixedTextSize(N, text) + fieldsBehind.bytes}),
        text_(std::move(text)) {
    if constexpr (N == 1) {
      appendString(payload(), text_);
    } else {
      appendString16(payload(), text_);
    }
    checkEncodedPayloadSize();
  }

 private:
  std::string text_;
};
