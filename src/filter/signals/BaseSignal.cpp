#include "filter/signals/BaseSignal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "config/ConfigConsoleLog.h"

namespace BaseSignalDetail {

std::string systemText(int code) {
  char buffer[128];
  return strerror_r(code, buffer, sizeof(buffer));
}

}  // namespace BaseSignalDetail

BaseSignal::BaseSignal(const signalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : d_record(&d_privateRecord),
      d_changed(false),
      d_ownsRecord(true),
      d_shmem(sharedMemory),
      d_gpId(0),
      d_shmId(-1),
      d_value(0.0),
      d_registry(&signalRegistryOrGlobal(registry)),
      d_def(def) {
  if (!d_registry->byName.emplace(d_def.instance, this).second)
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "BaseSignal", d_def.instance + " already exists");
  if (sharedMemory) {
    std::string error;
    d_sharedOwned = SharedValueSlot::create(error);
    if (d_sharedOwned) {
      d_shared = d_sharedOwned.get();
      d_record = d_shared->record();
      d_shmId = d_shared->id();
    } else {
      ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "BaseSignal",
                              d_def.instance + " keeps its value in private memory: " + error);
    }
  }
  initSignalValueRecord(*d_record, d_def.signal);
  cInit();
}

BaseSignal::BaseSignal(const BaseSignal* parent) : d_record(&d_privateRecord), d_ownsRecord(false) {
  if (parent == nullptr) {
    // The object stays on its own zeroed record, so a mistaken use reads zeros, not memory.
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "BaseSignal", "no parent");
    return;
  }
  d_gpId = parent->d_gpId;
  d_def = parent->d_def;
  d_shmem = parent->d_shmem;
  d_record = parent->d_record;
  d_registry = parent->d_registry;
  d_shared = parent->d_shared;
  d_shmId = parent->d_shmId;
  // The parent's layout until the subclass moves the position and runs cInit.
  d_wholeWord = parent->d_wholeWord;
  d_bigEndian = parent->d_bigEndian;
  d_signed = parent->d_signed;
  d_wordShift = parent->d_wordShift;
  d_lsbBit = parent->d_lsbBit;
  d_maksBits = parent->d_maksBits;
  d_signBit = parent->d_signBit;
  d_startByte = parent->d_startByte;
  d_bytes = parent->d_bytes;
  d_shift = parent->d_shift;
  d_bytesNeeded = parent->d_bytesNeeded;
}

BaseSignal::~BaseSignal() {
  if (d_registry == nullptr) return;
  // Only entries that name this object go: a child shares its parent's keys, and a signal refused
  // for a duplicate name or id finds another signal's entry under its keys.
  const auto byName = d_registry->byName.find(d_def.instance);
  if (byName != d_registry->byName.end() && byName->second == this) d_registry->byName.erase(byName);
  const auto byId = d_registry->byId.find(d_gpId);
  if (byId != d_registry->byId.end() && byId->second == this) d_registry->byId.erase(byId);
}

void BaseSignal::cInit() {
  const unsigned bits = d_def.bits;
  const unsigned width = bits == 0 ? 1 : bits;  // a 0-bit definition is placed as 1 bit wide
  const unsigned startbit = d_def.startbit;
  const unsigned lsb = d_def.endian ? flipBitInByte(flipBitInByte(startbit) + width - 1) : startbit;
  d_lsbBit = static_cast<uint8_t>(lsb);
  d_startByte = static_cast<uint8_t>(d_lsbBit / 8);
  d_shift = static_cast<uint8_t>(d_lsbBit % 8);
  d_bytes = static_cast<uint8_t>((d_lsbBit + width - 1) / 8 - d_startByte + 1);
  d_maksBits = bits >= 64 ? ~0ull : (1ull << bits) - 1;
  d_signBit = bits == 0 || bits > 64 ? 0 : 1ull << (bits - 1);
  // The highest byte is that of the most significant bit for little endian and that of the
  // least significant bit for big endian; counted without the 8-bit cut of the fields above.
  d_bytesNeeded = (d_def.endian ? lsb : startbit + width - 1) / 8 + 1;
  // Inside the 8 bytes the byte-by-byte assembly of decode is one shift of the message word (read
  // big-endian for Motorola signals): the same bits, without the loop.
  d_bigEndian = d_def.endian;
  d_signed = d_def.type == SVT_SIGNED;
  d_wholeWord = bits >= 1 && bits <= 64 && d_bytesNeeded <= 8;
  d_wordShift = static_cast<uint8_t>(d_def.endian ? 8 * (7 - d_startByte) + d_shift : d_lsbBit);
}

void BaseSignal::decodeBytes(uint64_t data) {
  uint64_t item = 0;
  for (int k = d_bytes - 1; k >= 0; --k) {
    const int index = d_def.endian ? d_startByte - k : d_startByte + k;
    // Bytes outside the 8-byte window count as 0: only a definition beyond it gets here.
    const uint64_t byte = index >= 0 && index < 8 ? (data >> (8 * index)) & 0xFF : 0;
    item = (item << 8) | byte;
  }
  if (d_shift != 0) item >>= d_shift;
  item &= d_maksBits;
  if (d_def.type == SVT_SIGNED && (item & d_signBit) != 0) item |= ~d_maksBits;
  d_record->raw = item;
}

bool BaseSignal::writeShared(uint64_t data, uint64_t timestamp) {
  lockShared();
  storeDecoded(data, timestamp);
  unlockShared();
  return true;
}

bool BaseSignal::writeRawShared(uint64_t raw, uint64_t timestamp) {
  lockShared();
  storeRaw(raw, timestamp);
  unlockShared();
  return true;
}

bool BaseSignal::readValueShared(double& value) {
  uint64_t timestamp = 0;
  return BaseSignal::read(value, timestamp);
}

bool BaseSignal::readRawShared(uint64_t& raw, uint64_t& timestamp) {
  lockShared();
  raw = d_record->raw;
  timestamp = d_record->timestamp;
  const bool valid = d_record->valid != 0;
  unlockShared();
  return valid;
}

void BaseSignal::lockShared() {
  const int rc = d_shared->lock();
  if (rc == EOWNERDEAD) {
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "lock",
                            "mutex lock(" + d_def.instance + "): previous holder died, lock taken over", true);
  } else if (rc != 0) {
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "lock",
                            "mutex lock(" + d_def.instance + "): " + BaseSignalDetail::systemText(rc), true);
  }
}

void BaseSignal::unlockShared() {
  const int rc = d_shared->unlock();
  if (rc != 0)
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "unlock",
                            "mutex unlock(" + d_def.instance + "): " + BaseSignalDetail::systemText(rc), true);
}

void BaseSignal::reset() {
  // Under the lock as well: in shared-memory mode a reader elsewhere must not see half a reset.
  lock();
  d_record->valid = 0;
  d_record->raw = 0;
  d_record->timestamp = 0;
  unlock();
  d_value = 0.0;
  d_changed = true;
}

const std::string& BaseSignal::getUnit() const { return d_def.unit; }
double BaseSignal::getScale() const { return d_def.scale; }
double BaseSignal::getOffset() const { return d_def.offset; }
uint8_t BaseSignal::getBits() const { return d_def.bits; }
int32_t BaseSignal::getType() const { return d_def.type; }

bool BaseSignal::read(uint64_t& raw, uint64_t& timestamp) { return readRaw(raw, timestamp); }

bool BaseSignal::read(double& value, uint64_t& timestamp) {
  lock();
  computeValue();
  value = d_value;
  timestamp = d_record->timestamp;
  const bool valid = d_record->valid != 0;
  unlock();
  return valid;
}

bool BaseSignal::setTimestamp(uint64_t timestamp) {
  lock();
  d_record->timestamp = timestamp;
  unlock();
  return true;
}

bool BaseSignal::writeBytes(const uint8_t* bytes, size_t count, uint64_t timestamp) {
  uint64_t data = 0;
  if (count >= 8) {
    std::memcpy(&data, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) data = __builtin_bswap64(data);
  } else {
    for (size_t i = 0; i < count; ++i) data |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  }
  return write(data, timestamp);
}

bool BaseSignal::invalidate(uint64_t timestamp) {
  lock();
  d_changed = d_record->valid != 0;
  d_record->valid = 0;
  d_record->timestamp = timestamp;
  unlock();
  return true;
}

bool BaseSignal::hasChanged() const { return d_changed; }

std::string BaseSignal::getValueDescription(uint64_t raw) const {
  const auto it = d_def.valueDescriptionTable.find(raw);
  return it == d_def.valueDescriptionTable.end() ? std::string() : it->second;
}

std::string BaseSignal::getSharedName() const { return d_shared != nullptr ? d_shared->name() : std::string(); }

BaseSignal* BaseSignal::findSignal(const std::string& instance, signalRegistry_t* registry) {
  const auto& byName = signalRegistryOrGlobal(registry).byName;
  const auto it = byName.find(instance);
  return it == byName.end() ? nullptr : it->second;
}

size_t BaseSignal::collectTimedOutSignals(uint64_t before, std::vector<uint64_t>& ids, signalRegistry_t* registry) {
  ids.clear();
  for (const auto& [name, signal] : signalRegistryOrGlobal(registry).byName) {
    uint64_t raw = 0;
    uint64_t timestamp = 0;
    if (signal->read(raw, timestamp) && timestamp < before) ids.push_back(signal->getId());
  }
  return ids.size();
}

void BaseSignal::resetSignals(const std::vector<uint64_t>& ids, signalRegistry_t* registry) {
  // One pass over the registry against the sorted list: the lists can be long on both sides.
  std::vector<uint64_t> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  for (const auto& [name, signal] : signalRegistryOrGlobal(registry).byName)
    if (std::binary_search(sorted.begin(), sorted.end(), signal->getId())) signal->reset();
}

void BaseSignal::resetAllSignals(signalRegistry_t* registry) {
  for (const auto& [name, signal] : signalRegistryOrGlobal(registry).byName) signal->reset();
}

uint64_t BaseSignal::takeSignalId(uint64_t kindBase) { return kindBase + signalIdCounter.fetch_add(1); }

bool BaseSignal::enterId() { return d_registry->byId.emplace(d_gpId, this).second; }
