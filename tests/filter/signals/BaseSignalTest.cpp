/*
 * Drives BaseSignal from message bytes through its value record to the values a reader gets, then
 * through the registry and shared memory. Values go in by write, writeBytes or writeRaw and come
 * out by read; getRecord or a second mapping of the segment shows what was stored in between.
 * Tests with a local registry declare it before the signals, because a signal removes its own
 * entries when it ends and needs the registry to be alive then. IdSignal adds an id to a signal,
 * and ChildSignal adds a further position that shares its parent's record and keys. The shared
 * memory tests play the other side themselves, with a mapping, a forked child or a second thread.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "filter/signals/BaseSignal.h"
#include "filter/signals/BaseSignalTestSupport.h"

namespace BaseSignalTest {
namespace {

using signaltest::CapturedConsole;
using signaltest::signalDefinition;

// A bus signal as the subclasses make one: an id from the counter (or a given one) in byId.
class IdSignal : public BaseSignal {
 public:
  // d_gpId has to be set before enterId() runs, because that call files the object in byId under
  // this id.
  IdSignal(const signalDef_t& def, signalRegistry_t* registry, bool sharedMemory = false)
      : BaseSignal(def, sharedMemory, registry) {
    d_gpId = takeSignalId(kGpsSignalIdBase);
    entered = enterId();
  }
  // A type of its own keeps this constructor apart from the one taking a bool. With a plain
  // uint64_t parameter, a call passing the int 42 could convert to either type and would be
  // ambiguous.
  struct GivenId {
    uint64_t id;
  };
  IdSignal(const signalDef_t& def, signalRegistry_t* registry, GivenId given) : BaseSignal(def, false, registry) {
    d_gpId = given.id;
    entered = enterId();
  }
  // Result of enterId(): false when the id already belongs to another object, which then keeps the
  // entry.
  bool entered = false;
};

// A further position of a parent signal, on the parent's record.
class ChildSignal : public BaseSignal {
 public:
  // The null parent is passed on to the base constructor, which reports it; cInit() is run only
  // when there is a parent to work from.
  explicit ChildSignal(const BaseSignal* parent) : BaseSignal(parent) {
    if (parent != nullptr) cInit();
  }
};

// Packs the message so that byte 0 lands in the lowest eight bits, whatever the byte order of the
// host. The bytes {0x12, 0x34} followed by zeros give 0x3412. This is the form write() takes.
uint64_t le64(const std::array<uint8_t, 8>& bytes) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | bytes[i];
  return v;
}

// Each case: a definition, the 8 message bytes (with neighbouring bits set where the layout
// must not take them), the raw value, the physical value and the frame length it needs.
struct DecodeCase {
  const char* name;
  // Bits are numbered from the low bit of byte 0, so 7 is the top bit of byte 0 and 8 the low bit
  // of byte 1. For Intel layouts this is the least significant bit of the signal, for Motorola
  // layouts the most significant one.
  uint16_t startbit;
  uint8_t bits;
  bool bigEndian;
  int32_t type;
  double scale;
  double offset;
  std::array<uint8_t, 8> bytes;
  // Expected after sign extension to 64 bits, so a signed 12-bit 0x800 appears as
  // 0xFFFFFFFFFFFFF800.
  uint64_t raw;
  // The typed value times scale plus offset: the signed 0x800 is -2048, and -2048 * 0.5 + 1 gives
  // -1023.
  double physical;
  // Counted from byte 0 to the last byte touched. It may exceed the 8-byte window: startbit 60
  // with 8 bits ends at bit 67, which lies in a ninth byte.
  unsigned bytesNeeded;
};

// Two cases by hand: Intel 12/10 takes bytes 1 and 2 as 0xEABF, shifts right by 4 to 0xEAB and
// masks ten bits to 0x2AB. Motorola 11/12 starts at bit 3 of byte 1, so it takes the low nibble
// 0xA of 0xFA and then the whole byte 0xBC, giving 0xABC. For layouts that run past byte 7 the
// missing bits count as zero, hence 0x0F for Intel and 0xA0 for Motorola.
TEST(BaseSignalDecode, BitLayoutsAndValueTypes) {
  const DecodeCase cases[] = {
      {"intel 12/10 among set bits", 12, 10, false, SVT_UNSIGNED, 1, 0, {0xFF, 0xBF, 0xEA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       0x2AB, 683, 3},
      {"motorola 7/16", 7, 16, true, SVT_UNSIGNED, 1, 0, {0x12, 0x34, 0xFF}, 0x1234, 4660, 2},
      {"motorola 11/12 from mid-byte", 11, 12, true, SVT_UNSIGNED, 1, 0, {0xFF, 0xFA, 0xBC, 0xFF}, 0xABC, 2748, 3},
      {"motorola nibble 3/4", 3, 4, true, SVT_UNSIGNED, 1, 0, {0xA5}, 5, 5, 1},
      {"signed 12-bit 0x800", 0, 12, false, SVT_SIGNED, 0.5, 1, {0x00, 0x08}, 0xFFFFFFFFFFFFF800ull, -1023, 2},
      {"signed 1-bit set", 5, 1, false, SVT_SIGNED, 1, 0, {0x20}, ~0ull, -1, 1},
      {"signed motorola 16-bit", 7, 16, true, SVT_SIGNED, 1, 0, {0xFF, 0xFE}, 0xFFFFFFFFFFFFFFFEull, -2, 2},
      {"unsigned 64 all ones stays positive", 0, 64, false, SVT_UNSIGNED, 1, 0,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ~0ull, 1.8446744073709552e19, 8},
      {"intel 64", 0, 64, false, SVT_UNSIGNED, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201ull,
       static_cast<double>(0x0807060504030201ull), 8},
      {"motorola 64", 7, 64, true, SVT_UNSIGNED, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708ull,
       static_cast<double>(0x0102030405060708ull), 8},
      {"float 1.5", 0, 32, false, SVT_FLOAT, 1, 0, {0x00, 0x00, 0xC0, 0x3F, 0xFF}, 0x3FC00000, 1.5, 4},
      {"double 2.5 scaled", 0, 64, false, SVT_DOUBLE, 2, 1, {0, 0, 0, 0, 0, 0, 0x04, 0x40}, 0x4004000000000000ull, 6, 8},
      {"top nibble of byte 7", 60, 4, false, SVT_UNSIGNED, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0xCF}, 0xC, 12, 8},
      // Past the 8-byte window only the bytes inside are read; the frame would need 9 bytes.
      {"intel past byte 7", 60, 8, false, SVT_UNSIGNED, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0xF0}, 0x0F, 15, 9},
      {"motorola past byte 7", 59, 8, true, SVT_UNSIGNED, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0xFA}, 0xA0, 160, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signalRegistry_t registry;
    BaseSignal signal(signalDefinition("s", c.startbit, c.bits, c.bigEndian, c.type, c.scale, c.offset), false,
                      &registry);
    EXPECT_EQ(signal.bytesNeeded(), c.bytesNeeded);
    EXPECT_TRUE(signal.write(le64(c.bytes), 1000));
    uint64_t raw = 0;
    uint64_t timestamp = 0;
    EXPECT_TRUE(signal.read(raw, timestamp));
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(timestamp, 1000u);
    // The type of the first argument selects the overload: uint64_t gets the raw value, double the
    // scaled physical one.
    double value = 0;
    EXPECT_TRUE(signal.read(value, timestamp));
    EXPECT_DOUBLE_EQ(value, c.physical);
  }
}

// Every position inside the 8 bytes, both byte orders, signed and unsigned, against the bit
// assembly written out byte by byte: the least significant bit's byte and shift, the bytes
// spanned taken towards the most significant byte, then shift, mask and sign extension.
TEST(BaseSignalDecode, EveryPositionAgreesWithByteWiseAssembly) {
  std::mt19937_64 random(2901);  // fixed seed: the same payloads every run
  const uint64_t payloads[] = {0, ~0ull, 0x0123456789ABCDEFull, random(), random(), random()};
  signalRegistry_t registry;
  for (bool bigEndian : {false, true}) {
    for (unsigned startbit = 0; startbit < 64; ++startbit) {
      for (unsigned bits = 1; bits <= 64; ++bits) {
        // Layouts that leave the window are skipped because the reference below cannot express
        // them: a byte index of 8 would shift the 64-bit payload by 64, which is undefined.
        if (!signalFitsEightBytes(startbit, bits, bigEndian)) continue;
        // Motorola positions run downwards within a byte but upwards across bytes. Mirroring the
        // bit within its byte makes them consecutive, so the length can be added and the result
        // mirrored back. For startbit 11 and 12 bits: 11 becomes 12, plus 11 is 23, mirrored back
        // to 16, the low bit of byte 2.
        const unsigned lsb = bigEndian ? signalFlipBitInByte(signalFlipBitInByte(startbit) + bits - 1) : startbit;
        // Rounds up to whole bytes, counting the unused bits below the signal: lsb 12 with 10 bits
        // gives (4 + 10 + 7) / 8 = 2.
        const unsigned spanned = (lsb % 8 + bits + 7) / 8;
        for (int32_t type : {SVT_UNSIGNED, SVT_SIGNED}) {
          BaseSignal signal(signalDefinition("every", static_cast<uint16_t>(startbit), static_cast<uint8_t>(bits),
                                             bigEndian, type),
                            false, &registry);
          for (uint64_t payload : payloads) {
            unsigned __int128 item = 0;
            // k counts down so that the most significant byte is shifted in first. For Motorola
            // that byte has the lowest index: with lsb 16 and two bytes spanned, byte 1 comes
            // before byte 2.
            for (unsigned k = spanned; k-- > 0;) {
              const unsigned byte = bigEndian ? lsb / 8 - k : lsb / 8 + k;
              item = item << 8 | ((payload >> (8 * byte)) & 0xFF);
            }
            uint64_t expected = static_cast<uint64_t>(item >> (lsb % 8));
            // A 64-bit signal needs no mask, and 1ull << 64 would be undefined, so the full width
            // is left out here and in the sign extension.
            if (bits < 64) expected &= (1ull << bits) - 1;
            // If the top bit of the signal is set, all bits above it are filled: for 12 bits,
            // 0x800 is combined with ~0xFFF.
            if (type == SVT_SIGNED && bits < 64 && (expected >> (bits - 1)) != 0) expected |= ~((1ull << bits) - 1);
            signal.write(payload, 1);
            uint64_t raw = 0;
            uint64_t timestamp = 0;
            signal.read(raw, timestamp);
            // Compared by hand and ended at the first mismatch, so one wrong layout rule gives a
            // single message with its position instead of thousands of failures.
            if (raw != expected) {
              ADD_FAILURE() << (bigEndian ? "big" : "little") << " startbit " << startbit << " bits " << bits
                            << " type " << type << " payload 0x" << std::hex << payload << ": 0x" << raw
                            << " instead of 0x" << expected;
              return;
            }
          }
        }
      }
    }
  }
}

// The source array holds non-zero bytes behind the third one, so 0x030201 shows that the given
// length is respected and the rest is filled with zeros. With a length of 12, bytes 9 to 12 are
// dropped.
TEST(BaseSignalDecode, WriteBytesPadsAndCutsToEightBytes) {
  signalRegistry_t registry;
  BaseSignal signal(signalDefinition("s", 0, 64, false), false, &registry);
  const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint64_t raw = 0;
  uint64_t timestamp = 0;
  signal.writeBytes(bytes, 3, 5);
  signal.read(raw, timestamp);
  EXPECT_EQ(raw, 0x030201u);
  signal.writeBytes(bytes, 12, 6);
  signal.read(raw, timestamp);
  EXPECT_EQ(raw, 0x0807060504030201ull);
}

TEST(BaseSignalRecord, NewRecordResetAndNameCut) {
  signalRegistry_t registry;
  signalDef_t def = signalDefinition("inst", 0, 8, false);
  // The record has 32 bytes for the name, including the closing zero, so 40 characters are cut to
  // 31. The definition keeps the full name.
  def.signal = std::string(40, 'n');
  BaseSignal signal(def, false, &registry);
  const signalValueRecord_t* record = signal.getRecord();
  EXPECT_EQ(record->size, 72u);
  EXPECT_EQ(std::string(record->name), std::string(31, 'n'));
  // The name field starts at offset 8, so offset 39 is its last byte and must hold the terminator.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(record)[39], 0);
  EXPECT_EQ(record->valid, 0);
  // A fresh record is as invalid as a reset one but differs in content: it carries these fill
  // values and reports no change, whereas reset() leaves zeros and reports one.
  EXPECT_EQ(record->raw, 0xAAAAAAAAu);
  EXPECT_EQ(record->timestamp, 0x55555555u);
  // Zero in a private record; a shared one holds the offset of its mutex here.
  EXPECT_EQ(record->mutex, 0u);
  EXPECT_EQ(signal.getDefinition().signal.size(), 40u);
  EXPECT_FALSE(signal.hasChanged());
  EXPECT_TRUE(signal.getSharedName().empty());

  signal.writeRaw(9, 77);
  signal.reset();
  EXPECT_EQ(record->valid, 0);
  EXPECT_EQ(record->raw, 0u);
  EXPECT_EQ(record->timestamp, 0u);
  EXPECT_TRUE(signal.hasChanged());
  // Starts at 1 so that the check for 0.0 proves that a failed read still overwrites the output.
  double value = 1;
  uint64_t timestamp = 1;
  EXPECT_FALSE(signal.read(value, timestamp));
  EXPECT_EQ(value, 0.0);
}

// A value counts as changed when its raw value differs, and also when it is the first one after
// the start, a reset or a missing value, whatever its raw value: an edge right behind it must
// be seen.
TEST(BaseSignalRecord, ChangeFollowsRawValueAndTheFirstValueAfterNone) {
  signalRegistry_t registry;
  BaseSignal signal(signalDefinition("s", 0, 8, false), false, &registry);
  struct Step {
    const char* what;
    int op;  // 0 write byte, 1 writeRaw, 2 reset, 3 setTimestamp, 4 invalidate
    uint64_t value;
    bool changed;
    bool valid;
  };
  // The rows run in order on a single signal, so each expectation depends on the rows above. After
  // the reset the stored raw value is already 0, so writing 0 counts as a change only because no
  // valid value was there. Likewise invalidate() reports a change when it takes a value away, but
  // not when none is left.
  const Step steps[] = {
      {"first write", 0, 5, true, true},          {"same value again", 0, 5, false, true},
      {"same raw value", 1, 5, false, true},      {"new raw value", 1, 6, true, true},
      {"time stamp only", 3, 99, true, true},     {"reset", 2, 0, true, false},
      {"0 after reset", 1, 0, true, true},        {"0 again", 1, 0, false, true},
      {"frame without it", 4, 0, true, false},    {"again without it", 4, 0, false, false},
      {"written again", 0, 0, true, true},        {"and once more", 0, 0, false, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    switch (s.op) {
      case 0: signal.write(s.value, 10); break;
      case 1: signal.writeRaw(s.value, 11); break;
      case 2: signal.reset(); break;
      case 3: EXPECT_TRUE(signal.setTimestamp(s.value)); break;
      case 4: signal.invalidate(12); break;
    }
    EXPECT_EQ(signal.hasChanged(), s.changed);
    uint64_t raw = 0;
    uint64_t timestamp = 0;
    EXPECT_EQ(signal.read(raw, timestamp), s.valid);
    // The time stamp is handed out even where read() returns false: invalidate(12) leaves no value
    // but records when that happened.
    if (s.op == 3) {
      EXPECT_EQ(timestamp, 99u);
    } else if (s.op == 4) {
      EXPECT_EQ(timestamp, 12u);
    }
  }
}

TEST(BaseSignalRecord, DefinitionAccessorsAndValueDescriptions) {
  signalRegistry_t registry;
  signalDef_t def = signalDefinition("s", 0, 12, false, SVT_SIGNED, 0.25, -3);
  def.unit = "km/h";
  def.valueDescriptionTable = {{1, "on"}, {0xFFFFFFFFFFFFFFFFull, "error"}};
  BaseSignal signal(def, false, &registry);
  EXPECT_EQ(signal.getUnit(), "km/h");
  EXPECT_EQ(signal.getScale(), 0.25);
  EXPECT_EQ(signal.getOffset(), -3);
  EXPECT_EQ(signal.getBits(), 12);
  EXPECT_EQ(signal.getType(), SVT_SIGNED);
  EXPECT_EQ(signal.getValueDescription(1), "on");
  // Descriptions are looked up by the 64-bit raw value after sign extension, so the key with all
  // bits set belongs to -1 of this signed 12-bit signal.
  EXPECT_EQ(signal.getValueDescription(~0ull), "error");
  EXPECT_EQ(signal.getValueDescription(2), "");
  EXPECT_EQ(BaseSignal::flipBitInByte(0), 7u);
  EXPECT_EQ(BaseSignal::flipBitInByte(8), 15u);
  // Bit 13 is bit 5 of byte 1; mirrored it becomes bit 2 of the same byte, 8 + 2 = 10.
  EXPECT_EQ(BaseSignal::flipBitInByte(13), 10u);
}

TEST(BaseSignalRegistry, NamesIdsAndTheGlobalRegistry) {
  signalRegistry_t registry;
  IdSignal a(signalDefinition("a", 0, 8, false), &registry);
  IdSignal b(signalDefinition("b", 0, 8, false), &registry);
  EXPECT_EQ(BaseSignal::findSignal("a", &registry), &a);
  EXPECT_EQ(BaseSignal::findSignal("b", &registry), &b);
  // A null registry means the global one, where this local signal was never entered.
  EXPECT_EQ(BaseSignal::findSignal("a", nullptr), nullptr);
  // Ids come from one counter whatever the kind: the next id is one further on.
  EXPECT_EQ(b.getId(), a.getId() + 1);
  // The mask covers the top nine bits, which carry the kind; the counter value sits below them.
  EXPECT_EQ(a.getId() & 0xFF80000000000000ull, kGpsSignalIdBase);
  EXPECT_EQ(registry.byId.at(a.getId()), &a);
  {
    IdSignal global(signalDefinition("global-only", 0, 8, false), nullptr);
    EXPECT_EQ(BaseSignal::findSignal("global-only", nullptr), &global);
    EXPECT_EQ(globalSignalRegistry().byId.at(global.getId()), &global);
    EXPECT_EQ(BaseSignal::findSignal("global-only", &registry), nullptr);
  }
  EXPECT_EQ(BaseSignal::findSignal("global-only", nullptr), nullptr);
  // The signal in the inner scope took the id right after b's, so this checks that its end also
  // cleared the global byId.
  EXPECT_EQ(globalSignalRegistry().byId.count(b.getId() + 1), 0u);
}

TEST(BaseSignalRegistry, DuplicateNameAndIdKeepTheFirst) {
  // Must exist before the signals, since the message about the duplicate is printed while the
  // second one is constructed.
  CapturedConsole console;
  signalRegistry_t registry;
  auto first = std::make_unique<IdSignal>(signalDefinition("dup", 0, 8, false), &registry, IdSignal::GivenId{42});
  auto second = std::make_unique<IdSignal>(signalDefinition("dup", 0, 8, false), &registry, IdSignal::GivenId{42});
  EXPECT_TRUE(first->entered);
  EXPECT_FALSE(second->entered);
  // One line for two collisions: the name clash is reported on the console, the id clash only by
  // the result of enterId().
  EXPECT_EQ(console.lines(), std::vector<std::string>{"[ERROR] BaseSignal() dup already exists"});
  EXPECT_EQ(BaseSignal::findSignal("dup", &registry), first.get());
  EXPECT_EQ(registry.byId.at(42), first.get());
  // The second object works; it is only not found.
  second->writeRaw(3, 4);
  uint64_t raw = 0;
  uint64_t timestamp = 0;
  EXPECT_TRUE(second->read(raw, timestamp));
  EXPECT_EQ(raw, 3u);
  // Deleting the refused one must not take the first one's entries with it.
  second.reset();
  EXPECT_EQ(BaseSignal::findSignal("dup", &registry), first.get());
  EXPECT_EQ(registry.byId.at(42), first.get());
  first.reset();
  EXPECT_TRUE(registry.byName.empty());
  EXPECT_TRUE(registry.byId.empty());
}

TEST(BaseSignalRegistry, TimedOutSignalsAndResets) {
  signalRegistry_t registry;
  IdSignal a(signalDefinition("a", 0, 8, false), &registry);
  IdSignal b(signalDefinition("b", 0, 8, false), &registry);
  IdSignal c(signalDefinition("c", 0, 8, false), &registry);  // never written: skipped
  IdSignal d(signalDefinition("d", 0, 8, false), &registry);
  a.writeRaw(1, 100);
  b.writeRaw(1, 200);
  d.writeRaw(1, 150);
  struct Case {
    uint64_t before;
    std::vector<uint64_t> ids;
  };
  // The limit is exclusive: at 150 signal a with stamp 100 is listed, but d with stamp 150 is not.
  // At 201 the order a, b, d follows the names, although d's stamp is older than b's.
  const Case cases[] = {
      {100, {}},  // equal time stamps are not below
      {150, {a.getId()}},
      {201, {a.getId(), b.getId(), d.getId()}},  // name order
  };
  // The leftover entry shows that the call replaces the contents of the list and does not append
  // to them.
  std::vector<uint64_t> ids{12345};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.before);
    EXPECT_EQ(BaseSignal::collectTimedOutSignals(k.before, ids, &registry), k.ids.size());
    EXPECT_EQ(ids, k.ids);
  }

  // The id 777 belongs to no signal and is passed over without disturbing the reset of d.
  BaseSignal::resetSignals({d.getId(), 777}, &registry);
  uint64_t raw = 0;
  uint64_t timestamp = 0;
  EXPECT_TRUE(a.read(raw, timestamp));
  EXPECT_FALSE(d.read(raw, timestamp));
  EXPECT_TRUE(d.hasChanged());
  BaseSignal::resetAllSignals(&registry);
  for (BaseSignal* s : {&a, &b, &c, &d}) EXPECT_FALSE(s->read(raw, timestamp));
  // With the largest possible limit any stamp written here would count as too old, so 0 shows that
  // signals without a valid value are skipped.
  EXPECT_EQ(BaseSignal::collectTimedOutSignals(~0ull, ids, &registry), 0u);
}

TEST(BaseSignalChild, SharesTheParentRecordAndLeavesItsEntries) {
  signalRegistry_t registry;
  IdSignal parent(signalDefinition("p", 0, 16, false), &registry);
  {
    ChildSignal child(&parent);
    EXPECT_EQ(child.getId(), parent.getId());
    EXPECT_EQ(child.getName(), "p");
    EXPECT_EQ(child.getRecord(), parent.getRecord());
    // The child adds no name of its own, so the map still holds just the parent.
    EXPECT_EQ(registry.byName.size(), 1u);
    child.write(0x1234, 50);
    uint64_t raw = 0;
    uint64_t timestamp = 0;
    EXPECT_TRUE(parent.read(raw, timestamp));
    EXPECT_EQ(raw, 0x1234u);
  }
  // The child's keys are the parent's: its end must not unregister the living parent.
  EXPECT_EQ(BaseSignal::findSignal("p", &registry), &parent);
  EXPECT_EQ(registry.byId.at(parent.getId()), &parent);
}

TEST(BaseSignalChild, WithoutParentReportsAndStaysHarmless) {
  CapturedConsole console;
  ChildSignal orphan(nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"[ERROR] BaseSignal() no parent"});
  uint64_t raw = 1;
  uint64_t timestamp = 1;
  EXPECT_FALSE(orphan.read(raw, timestamp));
  EXPECT_EQ(raw, 0u);
}

// The segment as another process sees it: mapped by name and read at the record's offsets.
struct MappedSegment {
  explicit MappedSegment(const std::string& name) {
    // Opened without O_CREAT, so a missing segment leaves base null instead of creating an empty
    // one under that name.
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) return;
    base = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    // mmap reports failure with MAP_FAILED, which is not null. Converting it lets the destructor
    // and the tests check for null alone.
    if (base == MAP_FAILED) base = nullptr;
  }
  ~MappedSegment() {
    if (base != nullptr) munmap(base, 4096);
  }
  // base must not be null, and offset + 8 must stay within the 4096 mapped bytes. The copy avoids
  // reading the bytes through a pointer of another type.
  uint64_t u64(size_t offset) const {
    uint64_t v;
    std::memcpy(&v, base + offset, 8);
    return v;
  }
  uint8_t* base = nullptr;
};

TEST(BaseSignalShared, RecordIsSeenThroughAnotherMappingAndRemovedAtTheEnd) {
  std::string name;
  {
    signalRegistry_t registry;
    BaseSignal signal(signalDefinition("shared", 0, 16, false), true, &registry);
    name = signal.getSharedName();
    ASSERT_EQ(name.rfind("/krnx-sig-" + std::to_string(getpid()) + "-", 0), 0u) << name;
    MappedSegment other(name);
    ASSERT_NE(other.base, nullptr);
    // Offsets of the record in the segment: size at 0, name at 8, valid at 40, mutex offset at 48,
    // raw value at 56, time stamp at 64. That makes 72 bytes, with the mutex itself directly
    // behind. Another process relies on these numbers, so changing the layout breaks it.
    EXPECT_EQ(other.u64(0), 72u);
    EXPECT_STREQ(reinterpret_cast<const char*>(other.base + 8), "shared");
    EXPECT_EQ(other.base[40], 0);
    EXPECT_EQ(other.u64(48), 72u);  // the mutex follows the record
    EXPECT_EQ(other.u64(56), 0xAAAAAAAAu);
    EXPECT_EQ(other.u64(64), 0x55555555u);
    signal.write(0xBEEF, 123456789);
    EXPECT_EQ(other.base[40], 1);
    EXPECT_EQ(other.u64(56), 0xBEEFu);
    EXPECT_EQ(other.u64(64), 123456789u);
    // And the other way: what the other side stores, the signal reads.
    const uint64_t raw = 0x4242;
    // Stored without taking the mutex, which works here because nobody else uses the record at
    // this moment. The valid flag is still 1 from the write above, so the new raw value is
    // readable at once.
    std::memcpy(other.base + 56, &raw, 8);
    uint64_t got = 0;
    uint64_t timestamp = 0;
    EXPECT_TRUE(signal.read(got, timestamp));
    EXPECT_EQ(got, 0x4242u);
    // The loops' own reads take the shared record's path too.
    double value = 0;
    double viaRead = 0;
    ASSERT_TRUE(signal.read(viaRead, timestamp));
    EXPECT_TRUE(signal.readValue(value));
    EXPECT_EQ(value, viaRead);
    // Without this, the comparison above would also pass if both reads gave zero.
    EXPECT_NE(value, 0.0);
    got = 0;
    EXPECT_TRUE(signal.readRaw(got, timestamp));
    EXPECT_EQ(got, 0x4242u);
  }
  errno = 0;
  // The end of the signal must have removed the name as well as its own mapping, so opening it
  // again fails with ENOENT.
  EXPECT_LT(shm_open(name.c_str(), O_RDONLY, 0), 0);
  EXPECT_EQ(errno, ENOENT);
}

TEST(BaseSignalShared, HolderThatDiedDoesNotBlockTheNextWriter) {
  CapturedConsole console;
  signalRegistry_t registry;
  BaseSignal signal(signalDefinition("robust", 0, 8, false), true, &registry);
  ASSERT_FALSE(signal.getSharedName().empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto slot = SharedValueSlot::open(signal.getSharedName(), error);
    // _exit runs no destructors: the lock stays held, and the child's inherited copy of the signal
    // does not remove the segment the parent still uses. The exit code tells the parent whether
    // the lock was really obtained.
    _exit(slot && slot->lock() == 0 ? 0 : 1);  // dies holding the lock
  }
  int status = 0;
  // Waiting first makes sure the holder is dead before the parent asks for the lock.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  signal.writeRaw(7, 8);
  // The second write shows that the mutex is fully usable after the takeover: the value arrives
  // and the console still holds a single message.
  signal.writeRaw(9, 10);
  uint64_t raw = 0;
  uint64_t timestamp = 0;
  EXPECT_TRUE(signal.read(raw, timestamp));
  EXPECT_EQ(raw, 9u);
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"stderr [ERROR] lock() mutex lock(robust): previous holder died, lock taken over"});
}

TEST(BaseSignalShared, OpenRefusesWhatIsNoValueRecord) {
  const std::string name = "/krnx-sigtest-" + std::to_string(getpid());
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  struct Case {
    off_t size;
    const char* error;
  };
  // Both sizes use the same segment. Ten bytes cannot hold the 72-byte record; ftruncate fills the
  // 4096 bytes with zeros, so the size fits but the mutex offset is 0.
  for (const Case& c : {Case{10, "too small"}, Case{4096, "no mutex handle"}}) {
    ASSERT_EQ(ftruncate(fd, c.size), 0);
    std::string error;
    EXPECT_EQ(SharedValueSlot::open(name, error), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  close(fd);
  shm_unlink(name.c_str());
  std::string error;
  EXPECT_EQ(SharedValueSlot::open(name, error), nullptr);
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(BaseSignalShared, LeftoversOfDeadProcessesAreRemoved) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child still occupies its process id, so its segment could not
  // yet count as left behind.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = "/krnx-sig-" + std::to_string(child) + "-3";
  // The parent of the test process serves as a living owner other than the test itself; its
  // segment must survive the cleanup.
  const std::string living = "/krnx-sig-" + std::to_string(getppid()) + "-3";
  for (const auto& name : {dead, living}) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  SharedValueSlot::removeLeftovers();
  EXPECT_LT(shm_open(dead.c_str(), O_RDONLY, 0), 0);
  const int fd = shm_open(living.c_str(), O_RDONLY, 0);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  shm_unlink(living.c_str());
}

// One thread writes through the signal, another reads through a further position on the same
// record: every read sees a whole write (raw value and time stamp belong together).
TEST(BaseSignalShared, ConcurrentWriterAndReaderSeeWholeWrites) {
  signalRegistry_t registry;
  IdSignal writer(signalDefinition("race", 0, 64, false), &registry, true);
  // Declared after the writer so that it is destroyed first, while the parent's record still
  // exists.
  ChildSignal reader(&writer);
  constexpr uint64_t kWrites = 20000;
  std::atomic<bool> done{false};
  std::thread writing([&] {
    // The stamp is three times the raw value, so a mixed read gives itself away: raw 5 with stamp
    // 12 would combine the fifth and the fourth write.
    for (uint64_t i = 1; i <= kWrites; ++i) writer.writeRaw(i, i * 3);
    done = true;
  });
  uint64_t torn = 0;
  uint64_t last = 0;
  while (!done.load()) {
    uint64_t raw = 0;
    uint64_t timestamp = 0;
    if (reader.read(raw, timestamp)) {
      // A raw value lower than the previous one counts as torn too, since the writer only counts
      // upwards.
      if (timestamp != raw * 3 || raw < last) ++torn;
      last = raw;
    }
  }
  writing.join();
  EXPECT_EQ(torn, 0u);
  // Read again after the join, because the loop may end before it has seen the last write, or may
  // not have run at all.
  uint64_t raw = 0;
  uint64_t timestamp = 0;
  EXPECT_TRUE(reader.read(raw, timestamp));
  EXPECT_EQ(raw, kWrites);
}

}  // namespace
}  // namespace BaseSignalTest
