#include "protocol/QDPRequestInstances.h"

#include "protocol/QDPRequestTemplates.h"

// The request classes by identifier: 56 without payload, 23 with one value, 7 with two, 1 with
// three, 5 with a value and a text, 1 with a list and 14 with a text. The hand-written classes
// (0x03, 0x07, 0x0E, 0x2B, 0x39, 0x3A, 0x50, 0x57, 0x78, 0x79, 0x8A, 0x8E, 0x9D) and the
// identifiers without a class are not in this table.

namespace {

using Q = QDPMessageBase;

template <typename R>
std::unique_ptr<QDPMessageRequest> make(const uint8_t* payload, size_t length) {
  return std::make_unique<R>(payload, length);
}

}  // namespace

std::unique_ptr<QDPMessageRequest> createTemplateRequest(QDPMessageBase::qdpMsgID_t id, const uint8_t* payload,
                                                         size_t length) {
  switch (static_cast<uint32_t>(id)) {
    case 0x00:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x00)>>();
    case 0x01:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x01)>>();
    case 0x02:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x02)>>();
    case 0x05:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x05)>>();
    case 0x08:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x08)>>();
    case 0x0B:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x0B)>>();
    case 0x0C:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x0C)>>();
    case 0x0F:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x0F)>>();
    case 0x16:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x16)>>();
    case 0x17:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x17)>>();
    case 0x19:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x19)>>();
    case 0x1B:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x1B)>>();
    case 0x1F:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x1F)>>();
    case 0x27:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x27)>>();
    case 0x2D:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x2D)>>();
    case 0x2E:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x2E)>>();
    case 0x2F:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x2F)>>();
    case 0x31:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x31)>>();
    case 0x34:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x34)>>();
    case 0x35:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x35)>>();
    case 0x36:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x36)>>();
    case 0x3D:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x3D)>>();
    case 0x3E:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x3E)>>();
    case 0x40:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x40)>>();
    case 0x4C:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x4C)>>();
    case 0x4E:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x4E)>>();
    case 0x4F:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x4F)>>();
    case 0x52:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x52)>>();
    case 0x53:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x53)>>();
    case 0x54:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x54)>>();
    case 0x55:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x55)>>();
    case 0x56:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x56)>>();
    case 0x58:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x58)>>();
    case 0x59:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x59)>>();
    case 0x5B:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x5B)>>();
    case 0x62:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x62)>>();
    case 0x64:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x64)>>();
    case 0x65:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x65)>>();
    case 0x66:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x66)>>();
    case 0x67:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x67)>>();
    case 0x72:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x72)>>();
    case 0x74:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x74)>>();
    case 0x75:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x75)>>();
    case 0x7D:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x7D)>>();
    case 0x7F:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x7F)>>();
    case 0x83:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x83)>>();
    case 0x85:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x85)>>();
    case 0x87:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x87)>>();
    case 0x89:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x89)>>();
    case 0x8B:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x8B)>>();
    case 0x8D:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x8D)>>();
    case 0x98:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x98)>>();
    case 0x99:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x99)>>();
    case 0x9C:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x9C)>>();
    case 0x9E:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0x9E)>>();
    case 0xA5:
      return std::make_unique<SimpleMessageRequest<static_cast<Q::qdpMsgID_t>(0xA5)>>();
    case 0x04:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x04), uint64_t>>(payload, length);
    case 0x14:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x14), uint8_t>>(payload, length);
    case 0x1A:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x1A), uint8_t>>(payload, length);
    case 0x1C:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x1C), uint8_t>>(payload, length);
    case 0x1D:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x1D), uint8_t>>(payload, length);
    case 0x21:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x21), uint8_t>>(payload, length);
    case 0x22:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x22), uint8_t>>(payload, length);
    case 0x23:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x23), uint8_t>>(payload, length);
    case 0x24:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x24), uint8_t>>(payload, length);
    case 0x28:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x28), uint32_t>>(payload, length);
    case 0x2A:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x2A), uint8_t>>(payload, length);
    case 0x32:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x32), uint8_t>>(payload, length);
    case 0x33:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x33), uint8_t>>(payload, length);
    case 0x38:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x38), uint32_t>>(payload, length);
    case 0x51:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x51), uint8_t>>(payload, length);
    case 0x5A:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x5A), uint64_t>>(payload, length);
    case 0x60:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x60), uint8_t>>(payload, length);
    case 0x70:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x70), uint8_t>>(payload, length);
    case 0x82:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x82), uint8_t>>(payload, length);
    case 0x84:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x84), uint8_t>>(payload, length);
    case 0x8C:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x8C), uint8_t>>(payload, length);
    case 0x9B:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0x9B), uint16_t>>(payload, length);
    case 0xA6:
      return make<Simple1MessageRequest<static_cast<Q::qdpMsgID_t>(0xA6), uint8_t>>(payload, length);
    case 0x13:
      return make<Simple2MessageRequest<static_cast<Q::qdpMsgID_t>(0x13), uint8_t, uint16_t>>(payload, length);
    case 0x20:
      return make<Simple2MessageRequest<static_cast<Q::qdpMsgID_t>(0x20), uint8_t, uint8_t>>(payload, length);
    case 0x29:
      return make<Simple2MessageRequest<static_cast<Q::qdpMsgID_t>(0x29), uint8_t, uint8_t>>(payload, length);
    case 0x61:
      return make<Simple2MessageRequest<static_cast<Q::qdpMsgID_t>(0x61), uint8_t, uint32_t>>(payload, length);
    case 0x7A:
      return make<Simple2MessageRequest<static_cast<Q::qdpMsgID_t>(0x7A), uint8_t, uint8_t>>(payload, length);
    case 0x7E:
      return make<Simple2MessageRequest<static_cast<Q::qdpMsgID_t>(0x7E), uint16_t, uint16_t>>(payload, length);
    case 0x9A:
      return make<Simple2MessageRequest<static_cast<Q::qdpMsgID_t>(0x9A), uint16_t, uint16_t>>(payload, length);
    case 0x3B:
      return make<Simple3MessageRequest<static_cast<Q::qdpMsgID_t>(0x3B), uint8_t, uint8_t, uint16_t>>(payload, length);
    case 0x09:
      return make<Simple2SMessageRequest<static_cast<Q::qdpMsgID_t>(0x09), uint8_t>>(payload, length);
    case 0x0A:
      return make<Simple2SMessageRequest<static_cast<Q::qdpMsgID_t>(0x0A), uint8_t>>(payload, length);
    case 0x0D:
      return make<Simple2SMessageRequest<static_cast<Q::qdpMsgID_t>(0x0D), uint8_t>>(payload, length);
    case 0x2C:
      return make<Simple2SMessageRequest<static_cast<Q::qdpMsgID_t>(0x2C), uint8_t>>(payload, length);
    case 0x37:
      return make<Simple2SMessageRequest<static_cast<Q::qdpMsgID_t>(0x37), uint8_t>>(payload, length);
    case 0x06:
      return make<SimpleVectorMessageRequest<static_cast<Q::qdpMsgID_t>(0x06), uint8_t>>(payload, length);
    case 0x15:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x15), 1>>(payload, length);
    case 0x18:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x18), 1>>(payload, length);
    case 0x1E:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x1E), 1>>(payload, length);
    case 0x25:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x25), 2>>(payload, length);
    case 0x26:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x26), 1>>(payload, length);
    case 0x41:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x41), 1>>(payload, length);
    case 0x4D:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x4D), 1>>(payload, length);
    case 0x63:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x63), 1>>(payload, length);
    case 0x71:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x71), 1>>(payload, length);
    case 0x73:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x73), 1>>(payload, length);
    case 0x86:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x86), 1>>(payload, length);
    case 0x88:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x88), 1>>(payload, length);
    case 0x8F:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x8F), 1>>(payload, length);
    case 0x90:
      return make<StringMessageRequest<static_cast<Q::qdpMsgID_t>(0x90), 1>>(payload, length);
    default:
      return nullptr;
  }
}
