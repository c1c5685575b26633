#pragma once

// The response class templates of the logger protocol: one class per request identifier and
// payload shape, keyed by the identifier of the request answered at compile time.
//
//   SimpleMessageResponse<ID>              no fields
//   Simple1MessageResponse<ID,T>           value1 (T)
//   Simple2MessageResponse<ID,T1,T2>       value1, value2 at s1
//   Simple3MessageResponse<ID,T1,T2,T3>    value1, value2, value3 at s1 + s2
//   Simple2SMessageResponse<ID,T,N>        value1, then a text behind an N-byte length
//   SimpleVectorMessageResponse<ID,T>      a 16-bit count, then that many values
//   StringMessageResponse<ID,N>            a text behind an N-byte length (N = 1 or 2)
//   String2MessageResponse<ID>             two texts, each behind a 16-bit length
//   StringVectorMessageResponse<ID>        a 16-bit count, then that many texts behind 16-bit lengths
//
// Integers are big-endian with their full width (1, 2, 4 or 8 bytes; int64_t is two's
// complement); texts are bytes as they are. Every instance keeps the payload exactly as
// received, whatever the status, and writes it back unchanged. Fields are decoded only from an
// OK response: under any other status they stay 0 or empty and the response stays valid, the
// payload being a progress or error report (read through QDPMessageResponse). Where an OK
// payload is too short for a field, that field and the ones behind it stay 0 or empty and the
// valid flag is cleared; bytes behind the last field are not looked at. Decoding never throws
// and never reads past the payload.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"

// Payload readers: the value at p, big-endian; the caller has checked that the bytes are there.
inline uint8_t extractUInt8(const uint8_t* p) { return p[0]; }
inline uint16_t extractUInt16(const uint8_t* p) { return readUInt16BE(p); }
inline uint32_t extractUInt32(const uint8_t* p) { return readUInt32BE(p); }
inline uint64_t extractUInt64(const uint8_t* p) { return readUInt64BE(p); }
inline int64_t extractInt64(const uint8_t* p) { return static_cast<int64_t>(readUInt64BE(p)); }

namespace qdp_response_detail {

template <typename T>
concept ResponseInt = std::same_as<T, uint8_t> || std::same_as<T, uint16_t> || std::same_as<T, uint32_t> ||
                      std::same_as<T, uint64_t> || std::same_as<T, int64_t>;

template <ResponseInt T>
T readValue(const uint8_t* p) {
  if constexpr (std::same_as<T, uint8_t>) {
    return extractUInt8(p);
  } else if constexpr (std::same_as<T, uint16_t>) {
    return extractUInt16(p);
  } else if constexpr (std::same_as<T, uint32_t>) {
    return extractUInt32(p);
  } else if constexpr (std::same_as<T, uint64_t>) {
    return extractUInt64(p);
  } else {
    return extractInt64(p);
  }
}

// The n-byte length prefix at p (n = 1 or 2); the caller has checked the bytes.
template <unsigned N>
size_t readLength(const uint8_t* p) {
  static_assert(N == 1 || N == 2, "a text's length prefix has one or two bytes");
  if constexpr (N == 1) {
    return p[0];
  } else {
    return readUInt16BE(p);
  }
}

inline std::string textAt(const std::vector<uint8_t>& payload, size_t at, size_t length) {
  return std::string(reinterpret_cast<const char*>(payload.data() + at), length);
}

// The text behind the two-byte length at `at`; moves `at` behind it. False, with nothing
// moved, when the length or the text runs past the payload.
inline bool readText16(const std::vector<uint8_t>& payload, size_t& at, std::string& text) {
  if (payload.size() < at || payload.size() - at < 2) return false;
  const size_t length = readUInt16BE(payload.data() + at);
  if (payload.size() - at - 2 < length) return false;
  text = textAt(payload, at + 2, length);
  at += 2 + length;
  return true;
}

// The decoded fields behind the common response line, by identifier; called only for the
// statuses under which a template shows its fields, with the stream decimal, fixed and filled
// with '0'.
void writeSimple1Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1);
void writeSigned1Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, int64_t value1);
void writeSimple2Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, uint64_t value2);
void writeSimple3Fields(std::ostream& os, uint64_t value1, uint64_t value2, uint64_t value3);
void writeSimple2SFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, uint64_t value1, const std::string& text);
void writeVectorFields(std::ostream& os, const std::vector<uint64_t>& values);
void writeStringFields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::string& text);
void writeString2Fields(std::ostream& os, QDPMessageBase::qdpMsgID_t id, const std::string& text1,
                        const std::string& text2);
void writeStringVectorFields(std::ostream& os, const std::vector<std::string>& texts);

// Common response line, then the fields, with the stream's format restored afterwards.
template <typename WriteFields>
std::ostream& printResponse(std::ostream& os, const QDPMessageResponse& response, WriteFields&& writeFields) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << response;
  writeFields();
  return os;
}

// Refuses a payload built from values that the record's length word cannot state.
void checkResponsePayloadSize(size_t size);

}  // namespace qdp_response_detail

// Status only; whatever payload comes stays stored and is printed by the common line.
template <QDPMessageBase::qdpMsgID_t ID>
class SimpleMessageResponse : public QDPMessageResponse {
 public:
  SimpleMessageResponse(uint8_t status, const uint8_t* data, size_t length)
      : QDPMessageResponse(ID, status, data, length) {}
  SimpleMessageResponse(const SimpleMessageResponse& other) = default;
  ~SimpleMessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<SimpleMessageResponse>(*this); }
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_response_detail::ResponseInt T>
class Simple1MessageResponse : public QDPMessageResponse {
 public:
  Simple1MessageResponse(uint8_t status, const uint8_t* data, size_t length)
      : QDPMessageResponse(ID, status, data, length) {
    if (status != QDPSTATUS_OK) return;
    if (getPayloadSize() >= sizeof(T)) {
      value1_ = qdp_response_detail::readValue<T>(getPayload(0));
    } else {
      setInvalid();
    }
  }
  Simple1MessageResponse(const Simple1MessageResponse& other) = default;
  ~Simple1MessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple1MessageResponse>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      if (getStatus() != QDPSTATUS_OK) return;
      if constexpr (std::is_signed_v<T>) {
        qdp_response_detail::writeSigned1Fields(os, ID, value1_);
      } else {
        qdp_response_detail::writeSimple1Fields(os, ID, value1_);
      }
    });
  }

  T getValue1() const { return value1_; }
  // The same value under the name the request states read it by.
  T getValue() const { return value1_; }

 private:
  T value1_ = 0;
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_response_detail::ResponseInt T1, qdp_response_detail::ResponseInt T2>
class Simple2MessageResponse : public Simple1MessageResponse<ID, T1> {
  using Base = Simple1MessageResponse<ID, T1>;

 public:
  Simple2MessageResponse(uint8_t status, const uint8_t* data, size_t length) : Base(status, data, length) {
    if (status != QDPSTATUS_OK) return;
    if (this->getPayloadSize() >= sizeof(T1) + sizeof(T2)) {
      value2_ = qdp_response_detail::readValue<T2>(this->getPayload(sizeof(T1)));
    } else {
      this->setInvalid();
    }
  }
  Simple2MessageResponse(const Simple2MessageResponse& other) = default;
  ~Simple2MessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple2MessageResponse>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      if (this->getStatus() != QDPSTATUS_OK) return;
      qdp_response_detail::writeSimple2Fields(os, ID, static_cast<uint64_t>(this->getValue1()),
                                              static_cast<uint64_t>(value2_));
    });
  }

  T2 getValue2() const { return value2_; }

 private:
  T2 value2_ = 0;
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_response_detail::ResponseInt T1, qdp_response_detail::ResponseInt T2,
          qdp_response_detail::ResponseInt T3>
class Simple3MessageResponse : public Simple2MessageResponse<ID, T1, T2> {
  using Base = Simple2MessageResponse<ID, T1, T2>;

 public:
  Simple3MessageResponse(uint8_t status, const uint8_t* data, size_t length) : Base(status, data, length) {
    if (status != QDPSTATUS_OK) return;
    if (this->getPayloadSize() >= sizeof(T1) + sizeof(T2) + sizeof(T3)) {
      value3_ = qdp_response_detail::readValue<T3>(this->getPayload(sizeof(T1) + sizeof(T2)));
    } else {
      this->setInvalid();
    }
  }
  Simple3MessageResponse(const Simple3MessageResponse& other) = default;
  ~Simple3MessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple3MessageResponse>(*this); }
  // The three values whatever the status (zeros when nothing was decoded).
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      qdp_response_detail::writeSimple3Fields(os, static_cast<uint64_t>(this->getValue1()),
                                              static_cast<uint64_t>(this->getValue2()),
                                              static_cast<uint64_t>(value3_));
    });
  }

  T3 getValue3() const { return value3_; }

 private:
  T3 value3_ = 0;
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_response_detail::ResponseInt T, unsigned N>
class Simple2SMessageResponse : public Simple1MessageResponse<ID, T> {
  using Base = Simple1MessageResponse<ID, T>;

 public:
  Simple2SMessageResponse(uint8_t status, const uint8_t* data, size_t length) : Base(status, data, length) {
    if (status != QDPSTATUS_OK) return;
    const size_t size = this->getPayloadSize();
    if (size < sizeof(T) + N) {
      this->setInvalid();
      return;
    }
    const size_t textLength = qdp_response_detail::readLength<N>(this->getPayload(sizeof(T)));
    if (size - sizeof(T) - N >= textLength) {
      text_ = qdp_response_detail::textAt(this->getPayloadBytes(), sizeof(T) + N, textLength);
    } else {
      this->setInvalid();
    }
  }
  Simple2SMessageResponse(const Simple2SMessageResponse& other) = default;
  ~Simple2SMessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Simple2SMessageResponse>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      if (this->getStatus() != QDPSTATUS_OK) return;
      qdp_response_detail::writeSimple2SFields(os, ID, static_cast<uint64_t>(this->getValue1()), text_);
    });
  }

  const std::string& getText() const { return text_; }
  // The text under the name the request states read it by; the payload reader keeps its name.
  using QDPMessageBase::getString;
  const std::string& getString() const { return text_; }

 private:
  std::string text_;
};

template <QDPMessageBase::qdpMsgID_t ID, qdp_response_detail::ResponseInt T>
class SimpleVectorMessageResponse : public QDPMessageResponse {
 public:
  // Takes the whole values that are there, up to the count: fewer than counted is no fault.
  SimpleVectorMessageResponse(uint8_t status, const uint8_t* data, size_t length)
      : QDPMessageResponse(ID, status, data, length) {
    if (status != QDPSTATUS_OK) return;
    const size_t size = getPayloadSize();
    if (size < 2) {
      setInvalid();
      return;
    }
    const size_t count = readUInt16BE(getPayload(0));
    const size_t present = (size - 2) / sizeof(T);
    values_.reserve(count < present ? count : present);
    for (size_t at = 2; values_.size() < count && at + sizeof(T) <= size; at += sizeof(T)) {
      values_.push_back(qdp_response_detail::readValue<T>(getPayload(at)));
    }
  }
  SimpleVectorMessageResponse(const SimpleVectorMessageResponse& other) = default;
  ~SimpleVectorMessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override {
    return std::make_unique<SimpleVectorMessageResponse>(*this);
  }
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      if (getStatus() != QDPSTATUS_OK) return;
      std::vector<uint64_t> shown;
      shown.reserve(values_.size());
      for (T value : values_) shown.push_back(static_cast<uint64_t>(value));
      qdp_response_detail::writeVectorFields(os, shown);
    });
  }

  const std::vector<T>& getValues() const { return values_; }

 private:
  std::vector<T> values_;
};

template <QDPMessageBase::qdpMsgID_t ID, unsigned N>
class StringMessageResponse : public QDPMessageResponse {
  static_assert(N == 1 || N == 2, "a text's length prefix has one or two bytes");

 public:
  StringMessageResponse(uint8_t status, const uint8_t* data, size_t length)
      : QDPMessageResponse(ID, status, data, length) {
    if (status != QDPSTATUS_OK) return;
    const size_t size = getPayloadSize();
    if (size < N) {
      setInvalid();
      return;
    }
    const size_t textLength = qdp_response_detail::readLength<N>(getPayload(0));
    if (size - N >= textLength) {
      text_ = qdp_response_detail::textAt(getPayloadBytes(), N, textLength);
    } else {
      setInvalid();
    }
  }
  // An OK response carrying text, as a logger sends it. A text that the length prefix cannot
  // state throws std::length_error.
  explicit StringMessageResponse(const std::string& text) : QDPMessageResponse(ID, QDPSTATUS_OK, nullptr, 0) {
    setText(text);
  }
  StringMessageResponse(const StringMessageResponse& other) = default;
  ~StringMessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<StringMessageResponse>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      if (getStatus() != QDPSTATUS_OK) return;
      qdp_response_detail::writeStringFields(os, ID, text_);
    });
  }

  // Makes this an OK response carrying text (payload: the length prefix and the bytes). A text
  // that the length prefix cannot state throws std::length_error and changes nothing.
  void setText(const std::string& text) {
    std::vector<uint8_t> bytes;
    if constexpr (N == 1) {
      appendString(bytes, text);
    } else {
      appendString16(bytes, text);
    }
    qdp_response_detail::checkResponsePayloadSize(bytes.size());
    std::string copy = text;
    payload() = std::move(bytes);
    text_ = std::move(copy);
    setStatus(QDPSTATUS_OK);
  }

  const std::string& getText() const { return text_; }
  // The text under the name the request states read it by; the payload reader keeps its name.
  using QDPMessageBase::getString;
  const std::string& getString() const { return text_; }

 private:
  std::string text_;
};

// A missing or cut second text leaves it empty and the response valid: older loggers send the
// first alone.
template <QDPMessageBase::qdpMsgID_t ID>
class String2MessageResponse : public QDPMessageResponse {
 public:
  String2MessageResponse(uint8_t status, const uint8_t* data, size_t length)
      : QDPMessageResponse(ID, status, data, length) {
    if (status != QDPSTATUS_OK) return;
    size_t at = 0;
    if (!qdp_response_detail::readText16(getPayloadBytes(), at, text1_)) {
      setInvalid();
      return;
    }
    qdp_response_detail::readText16(getPayloadBytes(), at, text2_);
  }
  String2MessageResponse(const String2MessageResponse& other) = default;
  ~String2MessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<String2MessageResponse>(*this); }
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      if (getStatus() != QDPSTATUS_OK) return;
      qdp_response_detail::writeString2Fields(os, ID, text1_, text2_);
    });
  }

  const std::string& getText1() const { return text1_; }
  const std::string& getText2() const { return text2_; }
  // The texts under the names the request states read them by.
  const std::string& getFirstString() const { return text1_; }
  const std::string& getSecondString() const { return text2_; }

 private:
  std::string text1_;
  std::string text2_;
};

// Fewer texts than counted clear the valid flag; the texts read stay in the list.
template <QDPMessageBase::qdpMsgID_t ID>
class StringVectorMessageResponse : public QDPMessageResponse {
 public:
  StringVectorMessageResponse(uint8_t status, const uint8_t* data, size_t length)
      : QDPMessageResponse(ID, status, data, length) {
    if (status != QDPSTATUS_OK) return;
    const size_t size = getPayloadSize();
    if (size < 2) {
      setInvalid();
      return;
    }
    const size_t count = readUInt16BE(getPayload(0));
    size_t at = 2;
    std::string text;
    while (texts_.size() < count && qdp_response_detail::readText16(getPayloadBytes(), at, text)) {
      texts_.push_back(std::move(text));
    }
    if (texts_.size() != count) setInvalid();
  }
  StringVectorMessageResponse(const StringVectorMessageResponse& other) = default;
  ~StringVectorMessageResponse() override = default;

  std::unique_ptr<MessageBase> clone() const override {
    return std::make_unique<StringVectorMessageResponse>(*this);
  }
  std::ostream& print(std::ostream& os) const override {
    return qdp_response_detail::printResponse(os, *this, [&] {
      if (getStatus() != QDPSTATUS_OK) return;
      qdp_response_detail::writeStringVectorFields(os, texts_);
    });
  }

  const std::vector<std::string>& getTexts() const { return texts_; }
  // The list under the name the request states read it by.
  const std::vector<std::string>& getStrings() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};
