// A hand-written FlexRay FIBEX file (data/flexray_cluster.xml, which says what it holds) loads
// into a FlexRay database with the frames, schedules, signals, update bits and multiplexing the
// file gives, and payloads decode to the values the file's codings give them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "busdb/FIBEXDatabaseEntry.h"
#include "busdb/FibexTestDocument.h"
#include "busdb/FlexRayDataBase.h"
#include "busdb/FlexRayPositionField.h"
#include "support/LogCapture.h"

namespace fibexflexraytest {

// Expected values for the FlexRay fixture stand here as rows, a frame's schedule with its signals,
// and the first test compares them index by index with what the database loaded. The later tests
// ask for frames by slot and cycle and decode hand-made payloads through valueOf. A signal's start
// bit, like its update bit, counts from the start of the frame, not of the PDU that carries it. In
// the rows, value type 0 is signed, 1 unsigned and 2 float; multiplex type 1 is the selector and 2
// a signal present for the selector value in multiplexValue.
struct SignalRow {
  const char* name;
  int startBit;
  int length;
  bool littleEndian;
  int valueType;
  double factor;
  double offset;
  const char* unit;
  int multiplexType;
  uint32_t multiplexValue;
  bool updateBit;
  int updateBitPosition;
  std::map<double, std::string> values;
};

// The schedule reads as: sent in the cycles where cycle modulo repetition equals baseCycle. Base 2
// with repetition 8 gives cycles 2, 10, 18 and so on.
struct FrameRow {
  const char* name;
  uint32_t slot;
  int baseCycle;
  int repetition;
  int length;
  const char* sender;
  bool dynamic;
  std::vector<SignalRow> signals;  // in name order, as the database sorts them
};

// The rows stand in the order getFrames returns, which is not slot order: slot 70 comes before 10
// and 7. A new frame in the fixture needs its row at the matching place, since the comparison goes
// by index.
const std::vector<FrameRow>& expectedFrames() {
  // Built once on the first call, so the references the test loop takes from repeated calls stay
  // valid.
  static const std::vector<FrameRow> frames = {
      {"Engine",
       1,
       0,
       1,
       16,
       "EngineControl",
       false,
       {{"EngineSpeed", 0, 16, true, 1, 0.25, 0, "rpm", 0, 0, false, 0, {}},
        {"EngineTemp", 19, 12, false, 1, 1, -40, "degC", 0, 0, false, 0, {}},
        {"Ready", 71, 1, true, 1, 1, 0, "", 0, 0, true, 120, {{0, "No"}, {1, "Yes"}}}}},
      {"Brake",
       5,
       0,
       4,
       8,
       "BrakeControl",
       false,
       {{"BrakePressure", 0, 16, true, 0, 0.1, 0, "bar", 0, 0, false, 0, {}},
        {"BrakeState", 16, 2, true, 1, 1, 0, "", 0, 0, false, 0, {{0, "Released"}, {1, "Applied"}, {2, "Fault"}}}}},
      {"BrakeOdd",
       5,
       1,
       4,
       8,
       "BrakeControl",
       false,
       {{"BrakePressure", 32, 16, true, 0, 0.1, 0, "bar", 0, 0, false, 0, {}},
        {"BrakeState", 48, 2, true, 1, 1, 0, "", 0, 0, false, 0, {{0, "Released"}, {1, "Applied"}, {2, "Fault"}}}}},
      {"Diag",
       70,
       0,
       1,
       4,
       "Unknown sender",
       true,
       {{"DiagCounter", 24, 8, true, 1, 1, 0, "", 0, 0, false, 0, {}},
        {"DiagCurrent", 8, 16, true, 0, 0.001, 0, "A", 2, 2, false, 0, {}},
        {"DiagSel_multiplexer", 0, 8, true, 1, 1, 0, "", 1, 0, false, 0, {}},
        {"DiagVoltage", 8, 16, true, 1, 0.01, 0, "V", 2, 1, false, 0, {}}}},
      {"Twice", 10, 2, 8, 2, "Unknown sender", false, {{"TwiceValue", 0, 8, true, 1, 1, 0, "", 0, 0, false, 0, {}}}},
      {"Chassis", 7, 0, 2, 4, "Unknown sender", false, {{"Roll", 0, 32, true, 2, 1, 0, "deg", 0, 0, false, 0, {}}}},
  };
  return frames;
}

// GoogleTest makes a new fixture object for each test, so each one loads the file into its own
// database and no test sees another's log lines.
class FibexFlexRay : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may rely on a loaded
    // database.
    ASSERT_TRUE(database.loadFile(KRNX_FIBEX_FLEXRAY_FIXTURE)) << ::testing::PrintToString(log.lines());
  }
  // The frame of the slot sent in the cycle.
  FlexRayDBFrame& frameAt(uint32_t slot, uint8_t cycle) {
    // For slots and cycles that do have a frame; tests that expect none call findFrame themselves
    // and compare with nullptr.
    FlexRayDBFrame* frame = database.findFrame(slot, cycle);
    // A uint8_t would stream as a character, so the cycle is widened to print as a number.
    EXPECT_NE(nullptr, frame) << slot << " " << int{cycle};
    return *frame;
  }
  static std::optional<double> valueOf(const FlexRayDBFrame& frame, const std::string& name,
                                       const std::vector<uint8_t>& payload) {
    for (const auto& signal : frame.getSignals()) {
      // The first signal of that name decides, and an empty result from decode is passed on to the
      // caller's comparison.
      if (signal->getName() == name) return signal->decode(payload.data(), payload.size());
    }
    ADD_FAILURE() << "no signal " << name << " in " << frame.getName();
    return std::nullopt;
  }

  testsupport::LogCapture log;
  FlexRayDataBase database;
};

TEST_F(FibexFlexRay, TheFramesOfBothChannelsLoadWithTheirSchedulesAndSignals) {
  const std::vector<FlexRayDBFrame*> frames = database.getFrames();
  // Fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(expectedFrames().size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const FrameRow& want = expectedFrames()[i];
    const FlexRayDBFrame& got = *frames[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(want.name, got.getName());
    EXPECT_EQ(want.slot, got.getSlotId());
    EXPECT_EQ(want.baseCycle, got.getBaseCycle());
    EXPECT_EQ(want.repetition, got.getCycleRepetition());
    EXPECT_EQ(want.length, got.getLength());
    EXPECT_EQ(want.sender, got.getTransmitter());
    // Fatal for the same reason: signals are compared by index, in name order.
    ASSERT_EQ(want.signals.size(), got.getSignals().size());
    for (size_t k = 0; k < want.signals.size(); ++k) {
      const SignalRow& ws = want.signals[k];
      const FlexRayDBSignal& gs = *got.getSignals()[k];
      SCOPED_TRACE(ws.name);
      EXPECT_EQ(ws.name, gs.getName());
      EXPECT_EQ(ws.length, gs.getBitLength());
      EXPECT_EQ(ws.littleEndian, gs.isLittleEndian());
      EXPECT_EQ(ws.valueType, gs.getValueType());
      EXPECT_DOUBLE_EQ(ws.factor, gs.getFactor());
      EXPECT_DOUBLE_EQ(ws.offset, gs.getOffset());
      EXPECT_EQ(ws.unit, gs.getUnit());
      EXPECT_EQ(ws.multiplexType, gs.getMultiplexType());
      EXPECT_EQ(ws.multiplexValue, gs.getMultiplexValue());
      EXPECT_EQ(ws.updateBit ? 1 : 0, gs.hasPduUpdateBit());
      // Whole maps are compared, so a row with {} also demands that the signal has no value texts.
      EXPECT_EQ(ws.values, gs.getValueDescriptions());
      // One position: the signal's place in this frame, with the frame's schedule.
      ASSERT_EQ(1u, gs.getPositionFieldCount());
      // The cast gives null if the position is of another kind, and the assertion after it stops
      // the test before the FlexRay getters are used.
      const auto* position = dynamic_cast<const FlexRayPositionField*>(gs.firstPositionField());
      ASSERT_NE(nullptr, position);
      EXPECT_EQ(ws.startBit, position->getStartBit());
      EXPECT_EQ(want.name, position->getMessageName());
      EXPECT_EQ(static_cast<int32_t>(want.slot), position->getSlotId());
      EXPECT_EQ(want.baseCycle, position->getBaseCycle());
      EXPECT_EQ(want.repetition, position->getCycleRepetition());
      EXPECT_EQ(want.dynamic ? 1 : 0, position->isDynamic());
      EXPECT_EQ(ws.updateBit, position->hasUpdateBit());
      // Ready's 120 is bit 0 of byte 15. Rows without an update bit expect position 0, so the flag
      // has to be read first to tell that from a real bit 0.
      EXPECT_EQ(ws.updateBitPosition, position->getUpdateBitPosition());
    }
  }
  // The frame triggering without a timing is reported by its ID and left out.
  EXPECT_EQ(1u, log.count("[ERROR]"));
  // Together with the count of one error above, this shows that nothing else in the file was
  // reported as an error.
  EXPECT_EQ(1u, log.count("FlexRay: Found no ABSOLUTELY-SCHEDULED-TIMINGS! Ingoring frame FT_A_LOST"));
}

TEST_F(FibexFlexRay, RecordedFramesAreFoundBySlotAndCycle) {
  // Slot 5 is shared by two frames with repetition 4: Brake takes remainder 0 (cycles 0 and 8),
  // BrakeOdd remainder 1 (1 and 61 = 15 * 4 + 1). Cycle 2 has remainder 2 and belongs to neither.
  EXPECT_EQ("Brake", frameAt(5, 0).getName());
  EXPECT_EQ("Brake", frameAt(5, 8).getName());
  EXPECT_EQ("BrakeOdd", frameAt(5, 1).getName());
  EXPECT_EQ("BrakeOdd", frameAt(5, 61).getName());
  EXPECT_EQ(nullptr, database.findFrame(5, 2));
  EXPECT_EQ("Chassis", frameAt(7, 62).getName());
  EXPECT_EQ(nullptr, database.findFrame(7, 63));
  EXPECT_EQ("Twice", frameAt(10, 10).getName());
  EXPECT_EQ(nullptr, database.findFrame(11, 0));
  EXPECT_EQ("Engine", frameAt(1, 33).getName());
}

TEST_F(FibexFlexRay, PayloadsDecodeToTheCodedValues) {
  std::vector<uint8_t> engine(16, 0);
  engine[0] = 0x10;  // EngineSpeed 0x2710 = 10000, * 0.25
  engine[1] = 0x27;
  // The high nibble is set on purpose: it lies outside the 12-bit signal, whose most significant
  // bit is frame bit 19, and must not reach the value.
  engine[2] = 0xF0;  // EngineTemp: the low nibble of byte 2, then byte 3: 0x082 = 130, - 40
  engine[3] = 0x82;
  engine[8] = 0x80;  // Ready: the top bit of byte 8
  // An empty optional equals no number, so a failed decode fails the comparison without being
  // dereferenced. Exact equality holds because 0.25 is a power of two.
  EXPECT_EQ(2500.0, valueOf(frameAt(1, 0), "EngineSpeed", engine));
  EXPECT_EQ(90.0, valueOf(frameAt(1, 0), "EngineTemp", engine));
  // Byte 15, which holds the update bit, is zero here, yet the value is expected: decode does not
  // consult the update bit.
  EXPECT_EQ(1.0, valueOf(frameAt(1, 0), "Ready", engine));

  std::vector<uint8_t> brake = {0, 0, 0, 0, 0x9C, 0xFF, 0x02, 0};  // in BrakeOdd's place
  // Bytes 4 and 5 give 0xFF9C, which as a signed 16-bit value is -100, times 0.1. That factor has
  // no exact binary form, hence the comparison with tolerance.
  EXPECT_DOUBLE_EQ(-10.0, *valueOf(frameAt(5, 1), "BrakePressure", brake));
  EXPECT_EQ(2.0, valueOf(frameAt(5, 1), "BrakeState", brake));
  // The same payload read through Brake takes bytes 0 and 1 instead, which shows that the position
  // belongs to the frame and not to the signal name.
  EXPECT_EQ(0.0, valueOf(frameAt(5, 0), "BrakePressure", brake));

  const std::vector<uint8_t> diag = {1, 0xE8, 0x03, 7};
  EXPECT_EQ(1.0, valueOf(frameAt(70, 0), "DiagSel_multiplexer", diag));
  EXPECT_DOUBLE_EQ(10.0, *valueOf(frameAt(70, 0), "DiagVoltage", diag));
  // Voltage and current share bytes 1 and 2, 0x03E8 = 1000. The selector is 1, the voltage's
  // value, yet the current decodes too: decode leaves it to the caller to check the selector.
  EXPECT_DOUBLE_EQ(1.0, *valueOf(frameAt(70, 0), "DiagCurrent", diag));
  EXPECT_EQ(7.0, valueOf(frameAt(70, 0), "DiagCounter", diag));

  const std::vector<uint8_t> chassis = {0x00, 0x00, 0xC0, 0x3F};  // 1.5 as a little-endian float
  EXPECT_EQ(1.5, valueOf(frameAt(7, 0), "Roll", chassis));
}

// A FlexRay frame carries 254 payload bytes at most: a longer one is left out, named.
TEST(FibexFlexRayFrames, AFrameLongerThanTheBusCarriesIsLeftOutNamed) {
  using namespace fibextest;
  // The two frames differ in slot and length, at the limit and one above it, so only the length
  // can decide which one is dropped.
  std::string text = document(group("CLUSTERS", cluster("CL", "FlexRay", {"CH"})) +
                              group("CHANNELS", channel("CH", flexRayTriggering("FT1", "F1", timing(1, 0, 1)) +
                                                                  flexRayTriggering("FT2", "F2", timing(2, 0, 1)))) +
                              group("FRAMES", frame("F1", "Widest", "254", "") + frame("F2", "Wider", "255", "")));
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
  // Dropping one frame does not make the load fail: the call still returns true and delivers the
  // other.
  ASSERT_TRUE(FIBEXDatabase::createFlexRayDBMessagesForText(text, "flexray.xml", frames));
  ASSERT_EQ(1u, frames.size()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ("Widest", frames[0]->getName());
  EXPECT_EQ(254, frames[0]->getLength());
  EXPECT_EQ(1u, log.count("Frame Wider (F2): BYTE-LENGTH 255 is more than a FlexRay frame carries (254 bytes); frame "
                          "not loaded"))
      << ::testing::PrintToString(log.lines());
}

}  // namespace fibexflexraytest
