#include "protocol/QDPResponseInstances.h"

#include "protocol/QDPResponseQRZLog.h"
#include "protocol/QDPResponseTemplates.h"

// The response classes by request identifier: 33 without fields, 16 with one value, 5 with two,
// 1 with three, 4 with a value and a text, 1 with a list of values, 29 with a text, 2 with two
// texts, 4 with a list of texts and 2 script-package logs. The identifiers answered by
// hand-written classes (0x13, 0x19, 0x2B, 0x2C, 0x32, 0x4F, 0x50, 0x51, 0x53-0x56, 0x5A, 0x60,
// 0x61, 0x75, 0x7F, 0x82, 0x89, 0x8D, 0x98, 0x9C, 0x9E) and those without a class are not here.

namespace {

constexpr QDPMessageBase::qdpMsgID_t I(uint32_t id) { return static_cast<QDPMessageBase::qdpMsgID_t>(id); }

template <typename R>
std::unique_ptr<QDPMessageResponse> make(uint8_t status, const uint8_t* payload, size_t length) {
  return std::make_unique<R>(status, payload, length);
}

}  // namespace

std::unique_ptr<QDPMessageResponse> createTemplateResponse(QDPMessageBase::qdpMsgID_t id, uint8_t status,
                                                           const uint8_t* payload, size_t length) {
  switch (static_cast<uint32_t>(id)) {
    case 0x00:
      return make<SimpleMessageResponse<I(0x00)>>(status, payload, length);
    case 0x01:
      return make<SimpleMessageResponse<I(0x01)>>(status, payload, length);
    case 0x02:
      return make<SimpleMessageResponse<I(0x02)>>(status, payload, length);
    case 0x03:
      return make<SimpleMessageResponse<I(0x03)>>(status, payload, length);
    case 0x04:
      return make<SimpleMessageResponse<I(0x04)>>(status, payload, length);
    case 0x07:
      return make<SimpleMessageResponse<I(0x07)>>(status, payload, length);
    case 0x08:
      return make<SimpleMessageResponse<I(0x08)>>(status, payload, length);
    case 0x0A:
      return make<SimpleMessageResponse<I(0x0A)>>(status, payload, length);
    case 0x26:
      return make<SimpleMessageResponse<I(0x26)>>(status, payload, length);
    case 0x29:
      return make<SimpleMessageResponse<I(0x29)>>(status, payload, length);
    case 0x2A:
      return make<SimpleMessageResponse<I(0x2A)>>(status, payload, length);
    case 0x2D:
      return make<SimpleMessageResponse<I(0x2D)>>(status, payload, length);
    case 0x2E:
      return make<SimpleMessageResponse<I(0x2E)>>(status, payload, length);
    case 0x31:
      return make<SimpleMessageResponse<I(0x31)>>(status, payload, length);
    case 0x37:
      return make<SimpleMessageResponse<I(0x37)>>(status, payload, length);
    case 0x3E:
      return make<SimpleMessageResponse<I(0x3E)>>(status, payload, length);
    case 0x4E:
      return make<SimpleMessageResponse<I(0x4E)>>(status, payload, length);
    case 0x57:
      return make<SimpleMessageResponse<I(0x57)>>(status, payload, length);
    case 0x64:
      return make<SimpleMessageResponse<I(0x64)>>(status, payload, length);
    case 0x65:
      return make<SimpleMessageResponse<I(0x65)>>(status, payload, length);
    case 0x70:
      return make<SimpleMessageResponse<I(0x70)>>(status, payload, length);
    case 0x71:
      return make<SimpleMessageResponse<I(0x71)>>(status, payload, length);
    case 0x72:
      return make<SimpleMessageResponse<I(0x72)>>(status, payload, length);
    case 0x73:
      return make<SimpleMessageResponse<I(0x73)>>(status, payload, length);
    case 0x74:
      return make<SimpleMessageResponse<I(0x74)>>(status, payload, length);
    case 0x78:
      return make<SimpleMessageResponse<I(0x78)>>(status, payload, length);
    case 0x79:
      return make<SimpleMessageResponse<I(0x79)>>(status, payload, length);
    case 0x7E:
      return make<SimpleMessageResponse<I(0x7E)>>(status, payload, length);
    case 0x84:
      return make<SimpleMessageResponse<I(0x84)>>(status, payload, length);
    case 0x8E:
      return make<SimpleMessageResponse<I(0x8E)>>(status, payload, length);
    case 0x99:
      return make<SimpleMessageResponse<I(0x99)>>(status, payload, length);
    case 0x9D:
      return make<SimpleMessageResponse<I(0x9D)>>(status, payload, length);
    case 0xA6:
      return make<SimpleMessageResponse<I(0xA6)>>(status, payload, length);
    case 0x05:
      return make<Simple1MessageResponse<I(0x05), uint64_t>>(status, payload, length);
    case 0x14:
      return make<Simple1MessageResponse<I(0x14), uint8_t>>(status, payload, length);
    case 0x17:
      return make<Simple1MessageResponse<I(0x17), uint8_t>>(status, payload, length);
    case 0x1A:
      return make<Simple1MessageResponse<I(0x1A), uint8_t>>(status, payload, length);
    case 0x1D:
      return make<Simple1MessageResponse<I(0x1D), uint8_t>>(status, payload, length);
    case 0x21:
      return make<Simple1MessageResponse<I(0x21), uint8_t>>(status, payload, length);
    case 0x22:
      return make<Simple1MessageResponse<I(0x22), uint8_t>>(status, payload, length);
    case 0x23:
      return make<Simple1MessageResponse<I(0x23), uint8_t>>(status, payload, length);
    case 0x24:
      return make<Simple1MessageResponse<I(0x24), uint8_t>>(status, payload, length);
    case 0x38:
      return make<Simple1MessageResponse<I(0x38), uint8_t>>(status, payload, length);
    case 0x39:
      return make<Simple1MessageResponse<I(0x39), uint8_t>>(status, payload, length);
    case 0x3A:
      return make<Simple1MessageResponse<I(0x3A), uint8_t>>(status, payload, length);
    case 0x41:
      return make<Simple1MessageResponse<I(0x41), uint32_t>>(status, payload, length);
    case 0x59:
      return make<Simple1MessageResponse<I(0x59), int64_t>>(status, payload, length);
    case 0x8B:
      return make<Simple1MessageResponse<I(0x8B), uint8_t>>(status, payload, length);
    case 0x8C:
      return make<Simple1MessageResponse<I(0x8C), uint8_t>>(status, payload, length);
    case 0x1C:
      return make<Simple2MessageResponse<I(0x1C), uint8_t, uint8_t>>(status, payload, length);
    case 0x20:
      return make<Simple2MessageResponse<I(0x20), uint8_t, uint8_t>>(status, payload, length);
    case 0x83:
      return make<Simple2MessageResponse<I(0x83), uint8_t, uint8_t>>(status, payload, length);
    case 0x9A:
      return make<Simple2MessageResponse<I(0x9A), uint16_t, uint16_t>>(status, payload, length);
    case 0x9B:
      return make<Simple2MessageResponse<I(0x9B), uint16_t, uint16_t>>(status, payload, length);
    case 0x3B:
      return make<Simple3MessageResponse<I(0x3B), uint8_t, uint8_t, uint8_t>>(status, payload, length);
    case 0x0D:
      return make<Simple2SMessageResponse<I(0x0D), uint8_t, 1>>(status, payload, length);
    case 0x0F:
      return make<Simple2SMessageResponse<I(0x0F), uint8_t, 2>>(status, payload, length);
    case 0x33:
      return make<Simple2SMessageResponse<I(0x33), uint8_t, 2>>(status, payload, length);
    case 0x4C:
      return make<Simple2SMessageResponse<I(0x4C), uint8_t, 1>>(status, payload, length);
    case 0x5B:
      return make<SimpleVectorMessageResponse<I(0x5B), uint8_t>>(status, payload, length);
    case 0x06:
      return make<StringMessageResponse<I(0x06), 1>>(status, payload, length);
    case 0x09:
      return make<StringMessageResponse<I(0x09), 1>>(status, payload, length);
    case 0x0B:
      return make<StringMessageResponse<I(0x0B), 1>>(status, payload, length);
    case 0x0C:
      return make<StringMessageResponse<I(0x0C), 2>>(status, payload, length);
    case 0x0E:
      return make<StringMessageResponse<I(0x0E), 1>>(status, payload, length);
    case 0x15:
      return make<StringMessageResponse<I(0x15), 2>>(status, payload, length);
    case 0x16:
      return make<StringMessageResponse<I(0x16), 2>>(status, payload, length);
    case 0x18:
      return make<StringMessageResponse<I(0x18), 1>>(status, payload, length);
    case 0x1B:
      return make<StringMessageResponse<I(0x1B), 1>>(status, payload, length);
    case 0x1E:
      return make<StringMessageResponse<I(0x1E), 2>>(status, payload, length);
    case 0x1F:
      return make<StringMessageResponse<I(0x1F), 1>>(status, payload, length);
    case 0x25:
      return make<StringMessageResponse<I(0x25), 2>>(status, payload, length);
    case 0x27:
      return make<StringMessageResponse<I(0x27), 2>>(status, payload, length);
    case 0x28:
      return make<StringMessageResponse<I(0x28), 2>>(status, payload, length);
    case 0x2F:
      return make<StringMessageResponse<I(0x2F), 2>>(status, payload, length);
    case 0x34:
      return make<StringMessageResponse<I(0x34), 1>>(status, payload, length);
    case 0x35:
      return make<StringMessageResponse<I(0x35), 1>>(status, payload, length);
    case 0x36:
      return make<StringMessageResponse<I(0x36), 2>>(status, payload, length);
    case 0x40:
      return make<StringMessageResponse<I(0x40), 2>>(status, payload, length);
    case 0x4D:
      return make<StringMessageResponse<I(0x4D), 1>>(status, payload, length);
    case 0x67:
      return make<StringMessageResponse<I(0x67), 2>>(status, payload, length);
    case 0x7A:
      return make<StringMessageResponse<I(0x7A), 1>>(status, payload, length);
    case 0x7D:
      return make<StringMessageResponse<I(0x7D), 1>>(status, payload, length);
    case 0x86:
      return make<StringMessageResponse<I(0x86), 1>>(status, payload, length);
    case 0x87:
      return make<StringMessageResponse<I(0x87), 2>>(status, payload, length);
    case 0x88:
      return make<StringMessageResponse<I(0x88), 1>>(status, payload, length);
    case 0x8A:
      return make<StringMessageResponse<I(0x8A), 1>>(status, payload, length);
    case 0x8F:
      return make<StringMessageResponse<I(0x8F), 1>>(status, payload, length);
    case 0x90:
      return make<StringMessageResponse<I(0x90), 1>>(status, payload, length);
    case 0x3D:
      return make<String2MessageResponse<I(0x3D)>>(status, payload, length);
    case 0x52:
      return make<String2MessageResponse<I(0x52)>>(status, payload, length);
    case 0x58:
      return make<StringVectorMessageResponse<I(0x58)>>(status, payload, length);
    case 0x62:
      return make<StringVectorMessageResponse<I(0x62)>>(status, payload, length);
    case 0x85:
      return make<StringVectorMessageResponse<I(0x85)>>(status, payload, length);
    case 0xA5:
      return make<StringVectorMessageResponse<I(0xA5)>>(status, payload, length);
    case 0x63:
      return make<QDPResponseQRZLog<I(0x63)>>(status, payload, length);
    case 0x66:
      return make<QDPResponseQRZLog<I(0x66)>>(status, payload, length);
    default:
      return nullptr;
  }
}
