/*
 * Checks how request states turn a logger's answers into a state, an error code and text, and
 * decoded results, with no bus or logger involved. Tests build answers in memory, put a state to
 * RS_WAITING, pass the answer to readResponseMessage and then look at the getters or at strings
 * the caller handed in. Setting RS_WAITING first matters, because an unused state ignores answers.
 * Many output values start with a marker text, so that a value left alone can be told from one
 * that was overwritten.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "communication/logger/RSCompileQRZPackage.h"
#include "communication/logger/RSGetForwardedPorts.h"
#include "communication/logger/RSGetPBInfo.h"
#include "communication/logger/RSPBFirmwareFiles.h"
#include "communication/logger/RSGetKeyForSeed.h"
#include "communication/logger/RSGetLogReport.h"
#include "communication/logger/RSGetTime.h"
#include "communication/logger/RSSingleValueResponse.h"
#include "communication/logger/RSVerifyRequest.h"
#include "protocol/QDPResponseGetForwardedPorts.h"
#include "protocol/QDPResponseGetPBFirmwareFiles.h"
#include "protocol/QDPResponseGetKeyForSeed.h"
#include "communication/logger/RSProgressRequest.h"
#include "communication/logger/RSSingleStringResponse.h"
#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageResponse.h"

namespace RequestStateTest {
namespace {

using namespace RequestState;

// Takes the ID as a plain number and casts it, so tests can write the raw protocol byte. An empty
// payload goes in with size 0, where data() may be null.
QDPMessageResponse answer(uint8_t id, uint8_t status, const std::vector<uint8_t>& payload) {
  return QDPMessageResponse(static_cast<QDPMessageBase::qdpMsgID_t>(id), status, payload.data(), payload.size());
}

// Appends the tail's characters without adding a length or an end byte. The caller writes the
// length into head, which lets a test announce a wrong one: {0x0B, 10} with "abc" announces ten
// characters but carries three.
std::vector<uint8_t> bytes(std::initializer_list<uint8_t> head, const std::string& tail = "") {
  std::vector<uint8_t> out(head);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(RequestStateTest, ErrorAnswersKeepCodeAndTextAsFarAsThePayloadCarriesThem) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    int32_t code;
    std::string info;
  };
  // An error payload is the code, a one-byte text length, then the text. In the clipped case, code
  // 0x0B gives 11 and only the three characters present are taken. The last case needs the
  // explicit size 5, since a plain literal would already end at its zero byte.
  const Case cases[] = {
      {"empty payload keeps both", {}, 0, "earlier"},
      {"code only keeps the text", {0x05}, 5, "earlier"},
      {"two bytes give an empty text", {0x07, 0x00}, 7, ""},
      {"code and text", bytes({0x07, 0x04}, "busy"), 7, "busy"},
      {"length beyond the payload is clipped", bytes({0x0B, 10}, "abc"), 11, "abc"},
      {"text ends at a zero byte", bytes({0x02, 0x05}, std::string("ab\0cd", 5)), 2, "ab"},
  };
  for (const Case& c : cases) {
    RequestStateBase<8> state;
    state.setStateID(RS_WAITING);
    // Leaves code 0 and the text "earlier" behind, so the second answer shows which parts it
    // replaces.
    state.readResponseMessage(answer(8, QDPSTATUS_ERROR, bytes({0x00, 0x07}, "earlier")));
    // The first answer already failed the state; without this reset the RS_FAILED check could pass
    // on that old result.
    state.setStateID(RS_WAITING);
    state.readResponseMessage(answer(8, QDPSTATUS_ERROR, c.payload));
    EXPECT_EQ(state.getState(), RS_FAILED) << c.name;
    EXPECT_EQ(state.getErrorCode(), c.code) << c.name;
    EXPECT_EQ(state.getErrorInfo(), c.info) << c.name;
  }
}

TEST(RequestStateTest, StatusesMoveTheStateAndUnusedStatesIgnoreAnswers) {
  RequestStateBase<8> state;
  EXPECT_EQ(state.getMessageId(), 8);
  state.readResponseMessage(answer(8, QDPSTATUS_OK, {}));
  EXPECT_EQ(state.getState(), RS_UNUSED) << "an answer after the waiter gave up changes nothing";
  state.setStateID(RS_WAITING);
  state.readResponseMessage(answer(8, QDPSTATUS_PROGRESS, {50}));
  EXPECT_EQ(state.getState(), RS_PROGRESS);
  EXPECT_FALSE(state.getProgressFlag()) << "only progress states keep a wait alive";
  state.readResponseMessage(answer(8, 3, {}));
  EXPECT_EQ(state.getState(), RS_PROGRESS) << "not available leaves the state";
  // No new RS_WAITING is needed here: a state in RS_PROGRESS still accepts the final answer.
  state.readResponseMessage(answer(8, QDPSTATUS_OK, {}));
  EXPECT_EQ(state.getState(), RS_FINISHED);
  // With -1 as template argument the ID comes from the constructor instead.
  RequestStateBase<-1> runtime(14);
  EXPECT_EQ(runtime.getMessageId(), 14);
}

TEST(RequestStateTest, StringAnswersFailWhenCutAndGiveEmptyTextForNoPayload) {
  struct Case {
    const char* name;
    uint8_t status;
    std::vector<uint8_t> payload;
    int32_t state;
    std::string text;
    std::string info;
  };
  // This two-byte-length form takes its error text from offset 3, not 2, so {0x07, 0x00, 0x04} is
  // followed directly by "busy". An error payload of just three bytes therefore has an empty text.
  const Case cases[] = {
      {"text", QDPSTATUS_OK, bytes({0x00, 0x03}, "v=1"), RS_FINISHED, "v=1", ""},
      {"no payload means no text", QDPSTATUS_OK, {}, RS_FINISHED, "", ""},
      {"cut text fails and says why", QDPSTATUS_OK, bytes({0x00, 0x09}, "v=1"), RS_FAILED, "before",
       "Answer to QDPID_GETVERSIONS unreadable: its text does not fit the payload"},
      {"error text from offset 3", QDPSTATUS_ERROR, bytes({0x07, 0x00, 0x04}, "busy"), RS_FAILED, "before", "busy"},
      {"short error payload", QDPSTATUS_ERROR, {0x07, 0x00, 0x00}, RS_FAILED, "before", ""},
  };
  for (const Case& c : cases) {
    // The state writes through this pointer, so the string must outlive it. A failure leaves
    // "before" in place, while an OK answer without payload clears it.
    std::string text = "before";
    RSSingleStringResponse<12, 2> state(&text);
    state.setStateID(RS_WAITING);
    state.readResponseMessage(answer(12, c.status, c.payload));
    EXPECT_EQ(state.getState(), c.state) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(state.getErrorInfo(), c.info) << c.name;
  }
  std::string oneByte;
  // The second template argument is the width of the length field in bytes: here the single byte
  // 0x04 precedes "/tmp".
  RSSingleStringResponse<9, 1> copy(&oneByte);
  copy.setStateID(RS_WAITING);
  copy.readResponseMessage(answer(9, QDPSTATUS_OK, bytes({0x04}, "/tmp")));
  EXPECT_EQ(copy.getState(), RS_FINISHED);
  EXPECT_EQ(oneByte, "/tmp");
}

TEST(RequestStateTest, TimeAnswerThatDoesNotDecodeFails) {
  RSGetTime good;
  good.setStateID(RS_WAITING);
  // The time is eight bytes, highest first, so the trailing 0x01, 0x02 read as 0x0102, which is
  // 258.
  good.readResponseMessage(answer(5, QDPSTATUS_OK, {0, 0, 0, 0, 0, 0, 0x01, 0x02}));
  EXPECT_EQ(good.getState(), RS_FINISHED);
  EXPECT_EQ(good.getTime(), 0x0102u);
  RSGetTime cut;
  cut.setStateID(RS_WAITING);
  cut.readResponseMessage(answer(5, QDPSTATUS_OK, {0, 1}));
  EXPECT_EQ(cut.getState(), RS_FAILED);
  EXPECT_FALSE(cut.getTime().has_value());
}

// Copies what the getters return during the callback, because the state moves on with later
// answers.
class RecordingProgress : public ProgressRequestStateListener {
 public:
  void onProgress(RSProgressRequest& state) override {
    // The state's locks are free here: its getters and even getState must not block.
    seen.push_back({state.getProgress(), state.getProgressDescription(), state.getProgressValue().value_or(0),
                    state.getState()});
  }
  struct Seen {
    uint8_t percent;
    std::string text;
    // Holds 0 when the report carried no value, so it cannot tell that from a reported 0.
    uint16_t value;
    int32_t state;
  };
  std::vector<Seen> seen;
};

TEST(RequestStateTest, ProgressReportsSetTheFlagAndReachListenersWithoutLocks) {
  RSProgressRequest state(0x0D);
  RecordingProgress listener;
  state.addListener(&listener);
  // Reported percentages are divided by this: 150 becomes 75 and 80 becomes 40.
  state.setProgressDivisor(2);
  state.setStateID(RS_WAITING);

  state.readResponseMessage(answer(0x0D, QDPSTATUS_PROGRESS, {150}));
  EXPECT_EQ(state.getProgress(), 75);
  EXPECT_EQ(state.getState(), RS_PROGRESS) << "a short report stays a progress state";
  EXPECT_TRUE(state.getProgressFlag());
  EXPECT_TRUE(listener.seen.empty()) << "a report without text reaches no listener";

  // Clears the flag as a waiter would, so the check at the end proves that the second report set
  // it again.
  state.setProgressFlag(false);
  // A full report is the percentage, a text length, the text and a two-byte value, highest byte
  // first: 80, 4, "copy", 0x0102.
  state.readResponseMessage(answer(0x0D, QDPSTATUS_PROGRESS, bytes({80, 0x04}, std::string("copy\x01\x02", 6))));
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.seen[0].percent, 40);
  EXPECT_EQ(listener.seen[0].text, "copy");
  EXPECT_EQ(listener.seen[0].value, 0x0102);
  // The short report left the state in RS_PROGRESS and the test does not reset it, so a full
  // report itself returns the state to RS_WAITING before listeners are called.
  EXPECT_EQ(listener.seen[0].state, RS_WAITING);
  EXPECT_TRUE(state.getProgressFlag());
}

// Setting RS_WAITING each time also lets one state object take several answers in turn.
template <class State>
void deliver(State& state, const QDPMessageResponse& response) {
  state.setStateID(RS_WAITING);
  state.readResponseMessage(response);
}

TEST(RequestStateTest, SeedKeyAnswerThatDoesNotDecodeFailsInsteadOfGivingAnEmptyKey) {
  // The zero byte in the middle shows that the key is kept by length and not cut like a C string.
  const uint8_t key[] = {0xAA, 0x00, 0x55};
  const QDPResponseGetKeyForSeed good("", 1, 3, key);
  RSGetKeyForSeed ok;
  deliver(ok, answer(0x2B, QDPSTATUS_OK, good.getPayloadBytes()));
  EXPECT_EQ(ok.getState(), RS_FINISHED);
  EXPECT_EQ(ok.getKey(), std::string("\xAA\x00\x55", 3));
  EXPECT_EQ(ok.getErrorType(), 255);

  RSGetKeyForSeed cut;
  std::vector<uint8_t> shortened = good.getPayloadBytes();
  shortened.pop_back();
  deliver(cut, answer(0x2B, QDPSTATUS_OK, shortened));
  EXPECT_EQ(cut.getState(), RS_FAILED);
  EXPECT_EQ(cut.getKey(), "");

  RSGetKeyForSeed typed;
  // The error type is the byte right behind the text: after code 9 and the two characters "no"
  // comes 4. Without such an error the type reads 255, as checked above.
  deliver(typed, answer(0x2B, QDPSTATUS_ERROR, bytes({0x09, 0x02}, "no\x04")));
  EXPECT_EQ(typed.getState(), RS_FAILED);
  EXPECT_EQ(typed.getErrorType(), 4);
}

TEST(RequestStateTest, ForwardedPortsSkipShortEntriesAndChangeOnlyOnSuccess) {
  ForwardedPortEntry full;
  // Each port is 1000 plus its index, so a result reveals the position it was read from.
  for (uint16_t p = 0; p < 29; ++p) full.ports.push_back(static_cast<uint16_t>(1000 + p));
  full.mbnr = "4711";
  ForwardedPortEntry shortEntry;
  shortEntry.ports = {1, 2, 3};
  shortEntry.mbnr = "42";
  // Has enough ports but a number that is not numeric, while shortEntry has a valid number but too
  // few ports. Both are skipped without failing the answer, leaving 4711 alone.
  ForwardedPortEntry noNumber = full;
  noNumber.mbnr = "x1";
  const QDPResponseGetForwardedPorts encoded({full, shortEntry, noNumber});

  RSGetForwardedPorts state;
  deliver(state, answer(0x7F, QDPSTATUS_OK, encoded.getPayloadBytes()));
  ASSERT_EQ(state.getState(), RS_FINISHED);
  EXPECT_TRUE(state.isWlanMaster());
  const auto clusters = state.getForwardedPorts();
  ASSERT_EQ(clusters.size(), 1u);
  // The first result port is 1011, so the cluster starts at index 11 of the entry; its ninth is
  // index 19.
  EXPECT_EQ(clusters.at(4711).ports[0], 1011);
  EXPECT_EQ(clusters.at(4711).ports[8], 1019);

  std::vector<uint8_t> damaged = encoded.getPayloadBytes();
  damaged.resize(damaged.size() / 2);
  // Reuses the state that already holds good results, which is what shows that a failed decode
  // does not touch them.
  deliver(state, answer(0x7F, QDPSTATUS_OK, damaged));
  EXPECT_EQ(state.getState(), RS_FAILED);
  EXPECT_TRUE(state.isWlanMaster()) << "a failed answer leaves the results";
  EXPECT_EQ(state.getForwardedPorts().size(), 1u);

  deliver(state, answer(0x7F, QDPSTATUS_OK, {0x00, 0x00}));
  EXPECT_EQ(state.getState(), RS_FINISHED);
  EXPECT_FALSE(state.isWlanMaster());
}

TEST(RequestStateTest, TypedAnswersFailWhenTheyDoNotDecode) {
  RSGetLoggerStatus status;
  deliver(status, answer(0x17, QDPSTATUS_OK, {0x02}));
  EXPECT_EQ(status.getValue(), uint8_t{2});
  RSGetFileSize size;
  deliver(size, answer(0x41, QDPSTATUS_OK, {0x00, 0x01}));
  EXPECT_EQ(size.getState(), RS_FAILED);
  EXPECT_FALSE(size.getValue().has_value());

  RSVerifyRequest verify;
  // A negative verification is still an OK answer: the request finishes, and callers must ask
  // isVerified() for the verdict.
  deliver(verify, answer(0x0F, QDPSTATUS_OK, bytes({0x00, 0x00, 0x03}, "bad")));
  EXPECT_EQ(verify.getState(), RS_FINISHED);
  EXPECT_FALSE(verify.isVerified());
  EXPECT_EQ(verify.getVerifyText(), "bad");

  RSGetLogReport report;
  deliver(report, answer(0x0D, QDPSTATUS_OK, bytes({0x01, 0x02}, "ok")));
  EXPECT_EQ(report.getReport(), "ok");
  RSGetLogReport cutReport;
  deliver(cutReport, answer(0x0D, QDPSTATUS_OK, bytes({0x01, 0x09}, "ok")));
  EXPECT_EQ(cutReport.getState(), RS_FAILED);
}

TEST(RequestStateTest, PowerBackupAndScriptPackageResultsReachTheCallersTexts) {
  std::string sw = "-", hw = "-", cfg = "-", serial = "-";
  RSGetPBInfo info(sw, hw, cfg, serial);
  // The payload order differs from the constructor's: connected flag, hardware (2, 3), software (4
  // to 7), configuration (8, 9), then a four-byte serial number, highest byte first, where 0, 0,
  // 1, 0 gives 256.
  deliver(info, answer(0x9C, QDPSTATUS_OK, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0x01, 0x00}));
  ASSERT_EQ(info.getState(), RS_FINISHED);
  EXPECT_EQ(info.getConnected(), true);
  EXPECT_EQ(hw, "2.3");
  EXPECT_EQ(sw, "4.5.6.7");
  EXPECT_EQ(cfg, "8.9");
  EXPECT_EQ(serial, "256");
  std::string sw2 = "-", hw2 = "-", cfg2 = "-", serial2 = "-";
  RSGetPBInfo absent(sw2, hw2, cfg2, serial2);
  deliver(absent, answer(0x9C, QDPSTATUS_OK, {0}));
  EXPECT_EQ(absent.getConnected(), false);
  EXPECT_EQ(sw2, "-") << "nothing attached: the texts stay";

  struct FileCase {
    const char* name;
    const char* version;
  };
  // The version is taken from the file name: the part behind "pbu-" ends after 1.2.3.45678,
  // dropping "90" and the extension. A name without such a version is returned whole.
  const FileCase files[] = {{"pbu-1.2.3.4567890.bin", "1.2.3.45678"}, {"plain.bin", "plain.bin"}};
  for (const FileCase& c : files) {
    PBFirmwareFile file;
    file.fileName = c.name;
    const QDPResponseGetPBFirmwareFiles encoded({file});
    RSPBFirmwareFiles state;
    deliver(state, answer(0x9E, QDPSTATUS_OK, encoded.getPayloadBytes()));
    EXPECT_EQ(state.getFirmwareFileName(), c.name);
    EXPECT_EQ(state.getFirmwareVersion(), c.version) << c.name;
  }

  std::string log, path;
  RSCompileQRZPackage compile(log, path);
  // The code is 0, yet the request fails: the answer's status decides, not the code. The same text
  // serves as compile log and as error text.
  deliver(compile, answer(0x63, QDPSTATUS_ERROR, bytes({0x00, 0x05}, "line1")));
  EXPECT_EQ(compile.getState(), RS_FAILED);
  EXPECT_EQ(log, "line1") << "the compile log comes with a failed compilation too";
  EXPECT_EQ(compile.getErrorInfo(), "line1");
}

}  // namespace
}  // namespace RequestStateTest
