// MOST25 and MOST150 messages as BLF objects.
//
// MOST25 (ID 20): control frames become MOST control objects (type 23), asynchronous packets
// MOST packets (33), ring status records light/lock (24) and register events (36) when a value
// changed. MOST150 (ID 16): control frames, packet data (MDP) and Ethernet packets (MEP) become
// message objects (76, 77, 78), or fragment objects (79, 80, 81) when the frame was cut or not
// acknowledged as a whole; allocation records become the allocation table (83); ring status
// records light/lock, system events (82) and register events. Stream data and cut packets have
// no object and are skipped.
//
// Objects with variable data carry a pointer to it; the library copies the bytes during the
// call, so the data may live in the message or on the stack of the call.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/blf/BLFFile.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/most/MostMessageType.h"

// Named, not anonymous: the library builds in unity mode.
namespace blfmost {

// Every MOST object sits on the one MOST channel of the file.
constexpr uint16_t kChannel = 1;
constexpr uint8_t kTransferTypeNode = 2;

// Register ids of the register events.
constexpr uint16_t kRegisterDelay = 150;  // MOST150: 93 - MDC; MOST25: SBC
constexpr uint16_t kRegisterMpr = 144;
constexpr uint16_t kRegisterNodePosition = 135;

// System event ids: the two bits of the MOST150 status byte 1.
constexpr uint16_t kEventStatus1Bit0 = 1;
constexpr uint16_t kEventStatus1Bit1 = 2;

// A control frame holds this many data bytes.
constexpr size_t kMost25ControlBytes = 17;

// The three kinds of MOST150 frames, numbered as the fragment's valid mask counts them.
enum class Family { Ethernet = 0, Packet = 1, Control = 2 };

// What the message and fragment objects take of a MOST150 frame, whatever its kind.
struct Frame {
  Family family = Family::Control;
  uint8_t preAck = 0;
  uint8_t cack = 0;
  uint8_t priority = 0;
  uint8_t packetNumber = 0;
  uint16_t source = 0;
  uint16_t target = 0;
  uint64_t targetMac = 0;    // Ethernet: the six address bytes, the first one least significant
  uint32_t crc = 0;
  uint32_t announced = 0;    // the MOST length word (L)
  uint32_t received = 0;     // the frame length word (R)
  const std::vector<uint8_t>* data = nullptr;
};

// The transfer state of a frame: its acknowledges, and bit 7 when the frame's length differs
// from what its length word announces.
uint8_t transferState(const Frame& f) {
  const uint32_t b = f.cack;
  const uint32_t a = f.preAck;
  uint32_t s = ((b | (b >> 1)) & 1) | (((b >> 2) & 1) << 1) | ((a & 1) << 2) | ((((a >> 1) | (a >> 2)) & 1) << 3);
  const uint32_t expected = f.announced + (f.family == Family::Control ? 7 : 3);
  if (f.received != expected) s |= 0x80;
  return static_cast<uint8_t>(s);
}

bool isFragment(uint8_t s) {
  return s == 0x80 || s == 0x84 || s == 0x85 || s == 0x04 || s == 0x0E || s == 0x0F;
}

uint8_t acknowledgeCode(uint8_t s) {
  switch (s) {
    case 0x00: return 0x01;
    case 0x04: return 0x28;
    case 0x09: return 0x04;
    case 0x0A: return 0x12;
    case 0x0B: return 0x16;
    case 0x0E: return 0x9A;
    case 0x0F: return 0x9E;
    case 0x80: return 0x81;
    case 0x84: return 0x88;
    case 0x85: return 0x8C;
    default: return 0x00;
  }
}

// Which fields of a fragment the received part of the frame reaches.
uint32_t validMask(const Frame& f) {
  const uint64_t r = f.received;
  const uint64_t n = f.data->size();
  const bool control = f.family == Family::Control;
  const bool packetOrControl = f.family != Family::Ethernet;
  uint32_t mask = 0;
  if (r >= 10) mask |= 0x001;
  if (packetOrControl && r >= 13) mask |= 0x002;
  if (r >= 7) mask |= 0x004;
  if ((control && r >= 8) || (!control && r >= 13)) mask |= 0x010;
  if (packetOrControl && r >= 11) mask |= 0x020;
  if (control && r >= 5) mask |= 0x040;
  if (r >= n + 15) mask |= 0x080;
  if (r >= n + 16) mask |= 0x100;
  return mask;
}

// The data count the length word announces.
uint32_t announcedDataLength(const Frame& f) {
  const uint32_t overhead = f.family == Family::Control ? 7 : f.family == Family::Packet ? 10 : 13;
  return f.announced > overhead ? f.announced - overhead : 0;
}

// The source MAC address of an Ethernet packet: its first six data bytes as a big-endian
// number. A packet of fewer bytes gives what it has, followed by zeros, rather than bytes
// read from beyond its data.
uint64_t sourceMac(const std::vector<uint8_t>& data) {
  uint64_t mac = 0;
  for (size_t i = 0; i < 6; ++i) mac = (mac << 8) | (i < data.size() ? data[i] : 0);
  return mac;
}

// The target MAC address with its first byte most significant, as the source address is.
uint64_t targetMac(uint64_t target) {
  uint64_t mac = 0;
  for (int i = 0; i < 6; ++i) mac = (mac << 8) | ((target >> (8 * i)) & 0xFF);
  return mac;
}

uint8_t most25AcknowledgeCode(uint8_t ack) {
  switch (ack) {
    case 0x10:
    case 0x11: return 2;
    case 0x20: return 4;
    case 0x00:
    case 0x21: return 8;
    case 0x30: return 6;
    case 0x31: return 0x0A;
    default: return 1;
  }
}

// The light/lock state of the object; 0 for light off and locked, which has none.
int16_t lightLockState(bool light, bool lock) {
  if (light) return lock ? 1 : 3;
  return lock ? 0 : 2;
}

// The fields every kind of MOST150 frame carries.
template <class FrameMessage>
void takeCommonFields(Frame& frame, Family family, const FrameMessage& message) {
  frame.family = family;
  frame.preAck = message.getPreAck();
  frame.cack = message.getCack();
  frame.crc = message.getCrc();
  frame.announced = message.getMsgLength();
  frame.received = message.getFrameLength();
  frame.data = &message.getData();
}

}  // namespace blfmost

bool BLFFile::writeMost(const MessageBase& message) {
  return message.getMessageId() == MSGID_MOST25 ? writeMost25(message) : writeMost150(message);
}

bool BLFFile::writeMost25(const MessageBase& message) {
  const auto* base = dynamic_cast<const MOST25TraceMessageBase*>(&message);
  if (base == nullptr) return false;
  const uint8_t kind = base->getMostMessageType();
  if (kind == MOSTMSG_SYNC) return false;
  most_.lastMostKind = 25;
  switch (kind) {
    case MOSTMSG_DATA:
      if (const auto* data = dynamic_cast<const MOST25TraceDataMessage*>(&message)) return writeMost25Packet(*data);
      break;
    case MOSTMSG_CUT_DATA:
      return false;
    case MOSTMSG_STATUS:
      if (const auto* status = dynamic_cast<const MOST25TraceStatusMessage*>(&message))
        return writeMost25Status(*status);
      break;
    default:
      if (const auto* control = dynamic_cast<const MOST25TraceControlMessage*>(&message))
        return writeMost25Control(*control);
      break;
  }
  // A kind whose record is not of the kind's class carries none of the fields of its object.
  notifyInvalidMessage(message);
  return false;
}

bool BLFFile::writeMost25Control(const MOST25TraceControlMessage& message) {
  // The object holds the 17 bytes of a control frame; more would be lost.
  if (message.getDataLength() > blfmost::kMost25ControlBytes) {
    notifyInvalidMessage(message);
    return false;
  }
  blf::MostControl object{};
  if (!initHeader(object, blf::kMostControl, message.getTimeStamp())) return false;
  object.channel = blfmost::kChannel;
  object.sourceAddress = message.getSourceAddress();
  object.targetAddress = message.getTargetAddress();
  if (message.getDataLength() != 0) std::memcpy(object.message, message.getData(), message.getDataLength());
  object.rType = message.getRType();
  object.rTypeAddressing = 0x10;
  object.state = 1;
  object.ackNack = blfmost::most25AcknowledgeCode(message.getAck());
  const uint16_t crc = message.getCrc();
  object.crc = static_cast<uint16_t>((crc << 8) | (crc >> 8));
  writeObject(object.header.base);
  lastTimeStamp_ = message.getTimeStamp();
  return true;
}

bool BLFFile::writeMost25Packet(const MOST25TraceDataMessage& message) {
  const std::vector<uint8_t>& data = message.getDataBytes();
  blf::MostPacket2 object{};
  if (!initHeader(object, blf::kMostPacket2, message.getTimeStamp())) return false;
  object.header.base.objectSize = static_cast<uint32_t>(sizeof object + data.size());
  object.channel = blfmost::kChannel;
  object.sourceAddress = message.getSourceAddress();
  object.targetAddress = message.getTargetAddress();
  object.quadsToFollow = static_cast<uint8_t>((data.size() + 2) / 4);
  object.transferType = blfmost::kTransferTypeNode;
  object.dataLength = static_cast<uint32_t>(data.size());
  object.data = data.empty() ? nullptr : data.data();
  writeObject(object.header.base);
  lastTimeStamp_ = message.getTimeStamp();
  return true;
}

bool BLFFile::writeMostLightLock(bool light, bool lock, uint64_t timeStamp) {
  const int16_t state = blfmost::lightLockState(light, lock);
  if (state == 0) return false;
  blf::MostLightLock object{};
  if (!initHeader(object, blf::kMostLightLock, timeStamp)) return false;
  object.channel = blfmost::kChannel;
  object.state = state;
  writeObject(object.header.base);
  return true;
}

bool BLFFile::writeMostRegister(uint16_t registerId, uint64_t value, uint64_t timeStamp) {
  blf::MostGeneralRegister object{};
  if (!initHeader(object, blf::kMostGeneralRegister, timeStamp)) return false;
  object.channel = blfmost::kChannel;
  object.subType = 1;
  object.registerId = registerId;
  object.registerValue = value;
  return writeObject(object.header.base);
}

bool BLFFile::writeMost25Status(const MOST25TraceStatusMessage& message) {
  // The first record of a file writes every event; later ones only what changed.
  const bool first = !most_.most25StatusSeen;
  most_.most25StatusSeen = true;
  const uint64_t time = message.getTimeStamp();
  const bool light = message.isLightOn();
  const bool lock = message.isLocked();
  bool wrote = false;
  if ((first || light != most_.most25Light || lock != most_.most25Lock) && writeMostLightLock(light, lock, time)) {
    most_.most25Light = light;
    most_.most25Lock = lock;
    wrote = true;
  }
  if (first || message.getMpr() != most_.most25Mpr) {
    if (writeMostRegister(blfmost::kRegisterMpr, message.getMpr(), time)) most_.most25Mpr = message.getMpr();
    wrote = true;
  }
  if (first || message.getSbc() != most_.most25Sbc) {
    if (writeMostRegister(blfmost::kRegisterDelay, message.getSbc(), time)) most_.most25Sbc = message.getSbc();
    wrote = true;
  }
  if (wrote) lastTimeStamp_ = time;
  return wrote;
}

bool BLFFile::writeMost150(const MessageBase& message) {
  const auto* base = dynamic_cast<const MOST150TraceMessageBase*>(&message);
  if (base == nullptr) return false;
  const uint8_t kind = base->getMostMessageType();
  // Stream data and cut packets have no object; they leave the family of the last MOST
  // message as it was, as MOST25 stream records do.
  if (kind == MOSTMSG_SYNC || kind == MOSTMSG_CUT_DATA || kind == MOSTMSG_CUT_ETHERNET) return false;
  most_.lastMostKind = 150;
  blfmost::Frame frame;
  switch (kind) {
    case MOSTMSG_CTRL:
      if (const auto* control = dynamic_cast<const MOST150TraceControlMessage*>(&message)) {
        blfmost::takeCommonFields(frame, blfmost::Family::Control, *control);
        frame.priority = control->getPriority();
        frame.packetNumber = control->getPacketNumber();
        frame.source = control->getSourceAddress();
        frame.target = control->getTargetAddress();
        return writeMost150Frame(frame, message.getTimeStamp());
      }
      break;
    case MOSTMSG_DATA:
      if (const auto* packet = dynamic_cast<const MOST150TraceDataMessage*>(&message)) {
        blfmost::takeCommonFields(frame, blfmost::Family::Packet, *packet);
        frame.packetNumber = packet->getPacketNumber();
        frame.source = packet->getSourceAddress();
        frame.target = packet->getTargetAddress();
        return writeMost150Frame(frame, message.getTimeStamp());
      }
      break;
    case MOSTMSG_ETHERNET:
      if (const auto* packet = dynamic_cast<const MOST150TraceEthernetMessage*>(&message)) {
        blfmost::takeCommonFields(frame, blfmost::Family::Ethernet, *packet);
        frame.targetMac = packet->getTargetAddress();
        return writeMost150Frame(frame, message.getTimeStamp());
      }
      break;
    case MOSTMSG_SYNC_ALLOC:
      if (const auto* alloc = dynamic_cast<const MOST150TraceSyncAllocMessage*>(&message))
        return writeMost150Alloc(*alloc);
      break;
    case MOSTMSG_STATUS:
      if (const auto* status = dynamic_cast<const MOST150TraceStatusMessage*>(&message)) {
        writeMost150Status(*status);
        return true;
      }
      break;
    default:
      return false;
  }
  notifyInvalidMessage(message);
  return false;
}

bool BLFFile::writeMost150Frame(const blfmost::Frame& frame, uint64_t timeStamp) {
  const uint8_t s = blfmost::transferState(frame);
  const uint8_t ack = blfmost::acknowledgeCode(s);
  const std::vector<uint8_t>& data = *frame.data;
  const auto present = static_cast<uint32_t>(data.size());
  const uint32_t announced = blfmost::announcedDataLength(frame);
  const uint8_t* bytes = data.empty() ? nullptr : data.data();

  if (blfmost::isFragment(s)) {
    if (frame.family == blfmost::Family::Ethernet) {
      blf::MostEthernetPacketFragment object{};
      if (!initHeader(object, blf::kMostEthernetPacketFragment, timeStamp)) return false;
      object.header.base.objectSize = static_cast<uint32_t>(sizeof object + present);
      object.channel = blfmost::kChannel;
      object.ackNack = ack;
      object.validMask = blfmost::validMask(frame);
      object.sourceMacAddress = blfmost::sourceMac(data);
      object.targetMacAddress = blfmost::targetMac(frame.targetMac);
      object.preAck = frame.preAck;
      object.cAck = frame.cack;
      object.crc = frame.crc;
      object.dataLength = present;
      object.announcedDataLength = announced;
      object.firstDataLength = present;
      object.firstData = bytes;
      writeObject(object.header.base);
    } else {
      const bool control = frame.family == blfmost::Family::Control;
      blf::Most150Fragment object{};
      if (!initHeader(object, control ? blf::kMost150MessageFragment : blf::kMost150PacketFragment, timeStamp))
        return false;
      object.header.base.objectSize = static_cast<uint32_t>(sizeof object + (control ? announced : present));
      object.channel = blfmost::kChannel;
      object.ackNack = ack;
      object.validMask = blfmost::validMask(frame);
      object.sourceAddress = frame.source;
      object.targetAddress = frame.target;
      object.preAck = frame.preAck;
      object.cAck = frame.cack;
      object.priority = frame.priority;
      object.packetIndex = frame.packetNumber;
      object.crc = frame.crc;
      object.dataLength = present;
      object.announcedDataLength = announced;
      object.firstDataLength = present;
      object.firstData = bytes;
      writeObject(object.header.base);
    }
  } else if (frame.family == blfmost::Family::Ethernet) {
    blf::MostEthernetPacket object{};
    if (!initHeader(object, blf::kMostEthernetPacket, timeStamp)) return false;
    object.header.base.objectSize = static_cast<uint32_t>(sizeof object + present);
    object.channel = blfmost::kChannel;
    object.sourceMacAddress = blfmost::sourceMac(data);
    object.targetMacAddress = blfmost::targetMac(frame.targetMac);
    object.transferType = blfmost::kTransferTypeNode;
    object.ackNack = ack;
    object.crc = frame.crc;
    object.preAck = frame.preAck;
    object.cAck = frame.cack;
    object.dataLength = present;
    object.data = bytes;
    writeObject(object.header.base);
  } else {
    const bool control = frame.family == blfmost::Family::Control;
    // A message object holds the data its length word announces: the bytes the frame has, and
    // zeros for any it lacks.
    std::vector<uint8_t> padded;
    if (control && announced > present) {
      padded.assign(announced, 0);
      std::copy(data.begin(), data.end(), padded.begin());
      bytes = padded.data();
    }
    const uint32_t length = control ? announced : present;
    blf::Most150Message object{};
    if (!initHeader(object, control ? blf::kMost150Message : blf::kMost150Packet, timeStamp)) return false;
    object.header.base.objectSize = static_cast<uint32_t>(sizeof object + length);
    object.channel = blfmost::kChannel;
    object.sourceAddress = frame.source;
    object.targetAddress = frame.target;
    object.transferType = blfmost::kTransferTypeNode;
    object.ackNack = ack;
    object.crc = frame.crc;
    object.preAck = frame.preAck;
    object.cAck = frame.cack;
    object.priority = frame.priority;
    object.packetIndex = frame.packetNumber;
    object.dataLength = length;
    object.data = length == 0 ? nullptr : bytes;
    writeObject(object.header.base);
  }
  lastTimeStamp_ = timeStamp;
  return true;
}

bool BLFFile::writeMost150Alloc(const MOST150TraceSyncAllocMessage& message) {
  const uint16_t label = message.getChannelLabel();
  for (auto& entry : most_.allocTable) entry.second.state = 0;
  const uint8_t allocState = message.getAllocState();
  const uint8_t state = allocState == 12 ? 4 : allocState == 13 ? 8 : 0;
  BlfMostState::AllocData& entry = most_.allocTable[label];
  entry.state = state;
  entry.label = label;
  if (state == 4) entry.width = message.getChannelWidth();

  // Entries still allocated first, then those just de-allocated, each in label order.
  std::vector<uint8_t> table;
  table.reserve(4 * most_.allocTable.size());
  for (const bool deallocated : {false, true}) {
    for (const auto& [key, data] : most_.allocTable) {
      if ((data.state == 8) != deallocated) continue;
      const auto word = static_cast<uint16_t>(((data.state & 0x0F) << 12) | (data.label & 0x0FFF));
      table.insert(table.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                 static_cast<uint8_t>(data.width), static_cast<uint8_t>(data.width >> 8)});
    }
  }
  std::erase_if(most_.allocTable, [](const auto& item) { return item.second.state == 8; });

  blf::Most150AllocationTable object{};
  if (!initHeader(object, blf::kMost150AllocationTable, message.getTimeStamp())) return false;
  object.header.base.objectSize = static_cast<uint32_t>(sizeof object + table.size());
  object.channel = blfmost::kChannel;
  object.freeBytes = message.getFreeBytes();
  object.length = static_cast<uint16_t>(table.size());
  object.table = table.empty() ? nullptr : table.data();
  writeObject(object.header.base);
  lastTimeStamp_ = message.getTimeStamp();
  return true;
}

bool BLFFile::writeMost150SystemEvent(uint16_t id, uint8_t value, uint8_t& remembered, uint64_t timeStamp) {
  blf::MostSystemEvent object{};
  if (!initHeader(object, blf::kMostSystemEvent, timeStamp)) return false;
  object.channel = blfmost::kChannel;
  object.id = id;
  object.value = value;
  object.previousValue = remembered;
  remembered = value;
  writeObject(object.header.base);
  return true;
}

bool BLFFile::writeMost150Status(const MOST150TraceStatusMessage& message) {
  const bool first = !most_.most150StatusSeen;
  most_.most150StatusSeen = true;
  const uint64_t time = message.getTimeStamp();
  const bool light = message.isLightOn();
  const bool lock = message.isLocked();
  bool wrote = false;
  if ((first || light != most_.most150Light || lock != most_.most150Lock) && writeMostLightLock(light, lock, time)) {
    most_.most150Light = light;
    most_.most150Lock = lock;
    wrote = true;
  }
  const auto bit0 = static_cast<uint8_t>(message.getStatus1() & 1);
  const auto bit1 = static_cast<uint8_t>((message.getStatus1() >> 1) & 1);
  if (first || bit0 != most_.most150Status1Bit0)
    wrote |= writeMost150SystemEvent(blfmost::kEventStatus1Bit0, bit0, most_.most150Status1Bit0, time);
  if (first || bit1 != most_.most150Status1Bit1)
    wrote |= writeMost150SystemEvent(blfmost::kEventStatus1Bit1, bit1, most_.most150Status1Bit1, time);
  const auto delay = static_cast<uint8_t>((93 - message.getMdc()) & 0xFF);
  if (first || delay != most_.most150DelayValue) {
    if (writeMostRegister(blfmost::kRegisterDelay, delay, time)) most_.most150DelayValue = delay;
    wrote = true;
  }
  if (first || message.getMpr() != most_.most150Mpr) {
    if (writeMostRegister(blfmost::kRegisterMpr, message.getMpr(), time)) most_.most150Mpr = message.getMpr();
    wrote = true;
  }
  if (first || message.getNodePos() != most_.most150NodePosition) {
    if (writeMostRegister(blfmost::kRegisterNodePosition, message.getNodePos(), time))
      most_.most150NodePosition = message.getNodePos();
    wrote = true;
  }
  if (wrote) lastTimeStamp_ = time;
  return wrote;
}

void BLFFile::writeMostMarkerPseudo(uint16_t number, uint64_t timeStamp) {
  if (most_.lastMostKind == 0) return;
  // Function block, instance 0, function id in the upper 12 bits of a big-endian word, operation
  // type 2, the marker number low byte first.
  const auto function = static_cast<uint16_t>(static_cast<uint32_t>(mostPseudo_.fktId) << 4);
  const std::array<uint8_t, 7> data = {static_cast<uint8_t>(mostPseudo_.fktBlockId),
                                       0,
                                       static_cast<uint8_t>(function >> 8),
                                       static_cast<uint8_t>(function),
                                       2,
                                       static_cast<uint8_t>(number),
                                       static_cast<uint8_t>(number >> 8)};
  const auto source = static_cast<uint16_t>(mostPseudo_.sourceAddr);
  const auto target = static_cast<uint16_t>(mostPseudo_.targetAddr);
  if (most_.lastMostKind == 25) {
    MOST25TraceControlMessage message;
    message.setTimeStamp(timeStamp);
    message.setMostMessageType(MOSTMSG_CTRL);
    message.setStatus(3);
    message.setSourceAddress(source);
    message.setTargetAddress(target);
    message.setData(data.data(), data.size());
    writeMost25(message);
  } else {
    // Its frame length stays 0, unlike a received frame's: it is written as a fragment.
    MOST150TraceControlMessage message;
    message.setTimeStamp(timeStamp);
    message.setMostMessageType(MOSTMSG_CTRL);
    message.setStatus(3);
    message.setSourceAddress(source);
    message.setTargetAddress(target);
    message.setData(data.data(), data.size());
    writeMost150(message);
  }
}
