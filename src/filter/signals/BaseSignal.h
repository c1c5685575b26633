#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/records/SignalDef.h"
#include "filter/signals/SharedValueSlot.h"
#include "filter/signals/SignalRegistry.h"
#include "filter/signals/ValueSlot.h"

// One named signal whose value is decoded from bus messages (or input and status records) into
// its value record. Subclasses per bus take an id, enter their bus maps and decode messages;
// this class holds the definition, the bit layout derived from it and the value record, and
// enters the signal under its instance name in a registry (null: the process-wide one).
//
// Bit numbering: bit 8k is the least and bit 8k+7 the most significant bit of byte k. A
// little-endian signal's startbit names its least significant bit, a big-endian signal's its
// most significant bit. decode works on an 8-byte window; a definition reaching beyond it reads
// only the bytes inside (the rest count as 0), and bytesNeeded tells callers how many bytes of a
// frame the signal really needs.
//
// Threads: outside shared-memory mode a signal, its registry and the id counter are used by one
// thread at a time. In shared-memory mode every read, write, writeRaw, setTimestamp and
// invalidate holds the record's process-shared mutex for its whole body; reset does not.
// Constructors never throw for a bad definition: a refused signal carries kRefusedSignalId.
class BaseSignal {
 public:
  // A signal with its own value record, entered under def.instance in byName. With
  // sharedMemory the record lives in a shared segment (see SharedValueSlot); when the system
  // refuses one, an error line says why and the signal keeps a private record.
  BaseSignal(const signalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  // A further position of parent: it works on the parent's record and takes its id, definition
  // and registry, is entered in no registry map and does not run cInit (the subclass adjusts the
  // definition and runs it). Without a parent: an error line, and the object must not be used.
  explicit BaseSignal(const BaseSignal* parent);
  BaseSignal(const BaseSignal&) = delete;
  BaseSignal& operator=(const BaseSignal&) = delete;
  // Leaves byName and byId where their entries name this object (never another signal's entry
  // under the same keys, such as a parent's); unlinks a shared segment this object made.
  virtual ~BaseSignal();

  // Invalid, raw value and time stamp 0, physical value 0, changed. Takes no lock.
  virtual void reset();
  virtual const std::string& getUnit() const;
  virtual double getScale() const;
  virtual double getOffset() const;
  virtual uint8_t getBits() const;
  virtual int32_t getType() const;
  // The raw value and time stamp of the last write; returns whether the value is valid.
  virtual bool read(uint64_t& raw, uint64_t& timestamp);
  // The physical value (computed now) and time stamp; returns whether the value is valid.
  virtual bool read(double& value, uint64_t& timestamp);
  virtual bool setTimestamp(uint64_t timestamp);
  // The first min(count, 8) bytes, byte 0 least significant, missing bytes 0, through write.
  virtual bool writeBytes(const uint8_t* bytes, size_t count, uint64_t timestamp);
  // Decodes the signal out of 8 message bytes (byte 0 in the low 8 bits); the value is valid.
  // Written here so that a bus class that knows its type gets it inlined into its decoder.
  virtual bool write(uint64_t data, uint64_t timestamp) {
    // The shared record's lock is out of line, so that the common path makes no call.
    if (d_shared != nullptr) [[unlikely]]
      return writeShared(data, timestamp);
    storeDecoded(data, timestamp);
    return true;
  }
  // Stores raw as the value; the value is valid. Written here for the same reason as write.
  virtual bool writeRaw(uint64_t raw, uint64_t timestamp) {
    // The shared record's lock is out of line, so that the common path makes no call.
    if (d_shared != nullptr) [[unlikely]]
      return writeRawShared(raw, timestamp);
    storeRaw(raw, timestamp);
    return true;
  }
  // Whether the last write changed the value: a raw value other than before, or the first value
  // after a reset, a missing value or the start (whatever its raw value); or a reset came.
  virtual bool hasChanged() const;
  // The value description text of raw; empty when the table has none.
  virtual std::string getValueDescription(uint64_t raw) const;

  uint64_t getId() const { return d_gpId; }
  const std::string& getName() const { return d_def.instance; }
  // The signal's own name (the instance name may carry a bus and a number).
  const std::string& getSignalName() const { return d_def.signal; }
  const signalDef_t& getDefinition() const { return d_def; }
  signalRegistry_t* getRegistry() const { return d_registry; }
  // The record in use (the parent's for a child); null for a child made without a parent.
  const signalValueRecord_t* getRecord() const { return d_record; }
  // Name of the shared segment that holds the record, for readers in other processes; empty
  // for a private record.
  std::string getSharedName() const;

  // Bytes of a frame (or of the 8-byte window) from byte 0 up to and including the highest
  // byte the signal's bits lie in. A frame shorter than this does not carry the signal.
  unsigned bytesNeeded() const { return d_bytesNeeded; }
  // Marks the value invalid (a message came that could not carry it), with the message's time
  // stamp; raw value kept. Counts as a change when the value was valid.
  bool invalidate(uint64_t timestamp);

  // Derives the bit layout from the definition; subclasses run it again after moving startbit.
  void cInit();
  // Extracts the signal from 8 message bytes into the record's raw value.
  void decode(uint64_t data) {
    if (!d_wholeWord) return decodeBytes(data);
    uint64_t item = ((d_bigEndian ? __builtin_bswap64(data) : data) >> d_wordShift) & d_maksBits;
    if (d_signed && (item & d_signBit) != 0) item |= ~d_maksBits;
    d_record->raw = item;
  }
  // Sets the physical value from the raw value by the value type.
  void computeValue() {
    const uint64_t raw = d_record->raw;
    double number;
    switch (d_def.type) {
      case SVT_UNSIGNED: number = static_cast<double>(raw); break;
      case SVT_SIGNED: number = static_cast<double>(static_cast<int64_t>(raw)); break;
      case SVT_FLOAT: number = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw))); break;
      case SVT_DOUBLE: number = std::bit_cast<double>(raw); break;
      default: return;
    }
    d_value = number * d_def.scale + d_def.offset;
  }
  // What read gives, without its virtual call: for the loops that read every signal of a
  // filter or an expression per message. No subclass replaces read.
  bool readValue(double& value) {
    // The shared record's lock is out of line, so that the common path makes no call.
    if (d_shared != nullptr) [[unlikely]]
      return readValueShared(value);
    computeValue();
    value = d_value;
    return d_record->valid != 0;
  }
  bool readRaw(uint64_t& raw, uint64_t& timestamp) {
    if (d_shared != nullptr) [[unlikely]]
      return readRawShared(raw, timestamp);
    raw = d_record->raw;
    timestamp = d_record->timestamp;
    return d_record->valid != 0;
  }
  // Guard the record in shared-memory mode; no effect otherwise.
  void lock() {
    if (d_shared != nullptr) lockShared();
  }
  void unlock() {
    if (d_shared != nullptr) unlockShared();
  }

  // The signal entered under instance, or null.
  static BaseSignal* findSignal(const std::string& instance, signalRegistry_t* registry);
  // Ids of the valid signals (in name order) whose time stamp is below before; returns their
  // number. ids is cleared first.
  static size_t collectTimedOutSignals(uint64_t before, std::vector<uint64_t>& ids, signalRegistry_t* registry);
  // Resets every signal whose id is listed.
  static void resetSignals(const std::vector<uint64_t>& ids, signalRegistry_t* registry);
  static void resetAllSignals(signalRegistry_t* registry);
  // Mirrors a bit number inside its byte (0 <-> 7, 8 <-> 15).
  static unsigned flipBitInByte(unsigned bit) { return signalFlipBitInByte(bit); }

 protected:
  // kindBase plus the id counter, which moves on.
  static uint64_t takeSignalId(uint64_t kindBase);
  // Enters (d_gpId, this) in byId; false, leaving the map as it was, when the id is taken.
  bool enterId();

  // What decoding touches comes first, so that a write reaches the record and the bit layout in
  // the object's first two cache lines; the definition and the rest follow.
  signalValueRecord_t d_privateRecord{};
  signalValueRecord_t* d_record = nullptr;
  bool d_changed = false;
  bool d_ownsRecord = true;
  bool d_shmem = false;
  // The signal lies inside the 8 bytes: decode takes it from the message word with one shift.
  bool d_wholeWord = false;
  bool d_bigEndian = false;  // copies of the definition's endian and signed type, for decode
  bool d_signed = false;
  uint8_t d_wordShift = 0;
  uint8_t d_lsbBit = 0;
  uint64_t d_maksBits = 0;
  uint64_t d_signBit = 0;
  uint64_t d_gpId = 0;
  SharedValueSlot* d_shared = nullptr;  // the segment the record lives in (its own or its parent's)
  uint8_t d_startByte = 0;
  uint8_t d_bytes = 0;
  uint8_t d_shift = 0;
  int32_t d_shmId = -1;
  unsigned d_bytesNeeded = 0;  // frame length the signal needs
  double d_value = 0.0;
  signalRegistry_t* d_registry = nullptr;
  signalDef_t d_def;
  std::unique_ptr<SharedValueSlot> d_sharedOwned;  // the segment this object created

 private:
  // decode byte by byte, for a definition that reaches beyond the 8 bytes.
  void decodeBytes(uint64_t data);
  // The stores of write and writeRaw; the ...Shared forms run them under the shared record's
  // lock.
  void storeDecoded(uint64_t data, uint64_t timestamp) {
    const uint64_t old = d_record->raw;
    const bool wasValid = d_record->valid != 0;
    d_record->timestamp = timestamp;
    decode(data);
    d_record->valid = 1;
    d_changed = !wasValid || d_record->raw != old;
  }
  bool writeShared(uint64_t data, uint64_t timestamp);
  void storeRaw(uint64_t raw, uint64_t timestamp) {
    const uint64_t old = d_record->raw;
    const bool wasValid = d_record->valid != 0;
    d_record->timestamp = timestamp;
    d_record->raw = raw;
    d_record->valid = 1;
    d_changed = !wasValid || raw != old;
  }
  bool writeRawShared(uint64_t raw, uint64_t timestamp);
  // readValue and readRaw under the shared record's lock.
  bool readValueShared(double& value);
  bool readRawShared(uint64_t& raw, uint64_t& timestamp);
  void lockShared();
  void unlockShared();
};
