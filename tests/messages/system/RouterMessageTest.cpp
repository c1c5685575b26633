/*
 * Exercises the message that wraps another record between a source and a destination name.
 * Hand-built records are decoded and the inner message is followed through the registry, then the
 * router is written back and compared byte for byte. The tests also fix who owns the inner message
 * after a clone or a release, how undecodable inner records depend on the invalid-message mode,
 * and where nested routers stop being decoded. The fixture collects client log lines in a shared
 * list guarded by a mutex, and sets the mode back after each test.
 */
#include "messages/system/RouterMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "MessageTestCodec.h"
#include "WriterCapacityCheck.h"
#include "common/ClientLogHandler.h"
#include "messages/core/InvalidMessage.h"
#include "messages/inputs/KeyboardMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/core/PaddingBytesMessage.h"

namespace RouterMessageTest {

using namespace msgtest;

namespace {

constexpr uint64_t kTime = 1'700'000'000'000'001ull;

// Lays out both names, each behind a one-byte length, then the inner record and two zero bytes.
// Those two bytes belong to an inner record: without one the payload ends right after the
// destination, whatever trailingBytes says. Names must stay within 255 characters, because the
// size is cut to 8 bits.
Bytes routerPayload(const std::string& source, const std::string& destination, const Bytes& inner = {},
                    bool trailingBytes = true) {
  Bytes b;
  append8(b, static_cast<uint8_t>(source.size()));
  appendText(b, source);
  append8(b, static_cast<uint8_t>(destination.size()));
  appendText(b, destination);
  if (!inner.empty()) {
    b.insert(b.end(), inner.begin(), inner.end());
    if (trailingBytes) b.insert(b.end(), {0, 0});
  }
  return b;
}

Bytes routerRecord(const std::string& source, const std::string& destination, const Bytes& inner = {},
                   uint16_t flagWord = 0x0304) {
  return buildRecord(MSGID_ROUTER, kTime, routerPayload(source, destination, inner), flagWord);
}

// The flag word 0x0009 differs from the router's 0x0304, so a test can tell which header a decoded
// flag word was taken from.
Bytes keyboardRecord(uint8_t code, uint8_t state) {
  return buildRecord(MSGID_KEYBOARD, 77, Bytes{code, state}, 0x0009);
}

// Warnings of the client log, caught for the test that runs.
std::mutex logLock;
// The log listener is a plain function without a context argument, so its lines have to be
// collected outside the fixture object.
std::vector<std::string> logLines;
void catchLine(const char* line) {
  std::lock_guard<std::mutex> lock(logLock);
  logLines.emplace_back(line);
}

class RouterMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFactoriesForTest();
    {
      std::lock_guard<std::mutex> lock(logLock);
      // Cleared before the listener is added, so a test sees only lines logged from its own start
      // on. The lock is confined to this block and no longer held when the log handler is called.
      logLines.clear();
    }
    ClientLogHandler::addLogListener(&catchLine);
  }
  void TearDown() override {
    ClientLogHandler::removeLogListener(&catchLine);
    // A test may switch the mode to 0; without this reset the later tests would lose the invalid
    // messages they expect to be kept.
    setInvalidMessageMode(1);
  }
  // Returns a copy made under the lock, so callers can examine the lines while the listener
  // remains free to add more.
  static std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(logLock);
    return logLines;
  }
};

TEST_F(RouterMessageTest, RecordWithoutInnerMessage) {
  const Bytes record = routerRecord("Test", "ClientHandler");
  // 14 header bytes, 1 + 4 for "Test" and 1 + 13 for "ClientHandler" make 33; the length word
  // leaves out its own two bytes and gives 31.
  ASSERT_EQ(record.size(), 33u);
  ::testing::internal::CaptureStderr();
  const auto message = decode(&RouterMessage::create, record);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  const auto& router = dynamic_cast<const RouterMessage&>(*message);
  EXPECT_EQ(router.getSource(), "Test");
  EXPECT_EQ(router.getDestination(), "ClientHandler");
  EXPECT_EQ(router.getInnerMessage(), nullptr);
  EXPECT_EQ(router.getFlagWord(), 0x0304);
  EXPECT_EQ(router.getTimeStamp(), kTime);
  EXPECT_EQ(router.getLength(), 31u);
  EXPECT_EQ(lineBody(router), "  ROUTER      | Source = Test, Destination = ClientHandler, no Message");
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(written(router), record);
  expectWritesRecordOrNothing(router);
}

TEST_F(RouterMessageTest, InnerMessageIsDecodedThroughTheRegistry) {
  const Bytes inner = keyboardRecord(19, 2);
  const Bytes record = routerRecord("ClientHandler", "KRNX", inner);
  const auto message = decode(&RouterMessage::create, record);
  const auto& router = dynamic_cast<const RouterMessage&>(*message);
  ASSERT_NE(router.getInnerMessage(), nullptr);
  const auto* key = dynamic_cast<const KeyboardMessage*>(router.getInnerMessage());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->getKeyCode(), KeyboardMessage::KEY_STOP);
  EXPECT_EQ(key->getFlagWord(), 0x0009);
  // The terms are the header behind the length word (12), two name lengths (2), the names (13 and
  // 4), the inner record's own length word plus the two trailing bytes (4), and the 14 the inner
  // length word counts.
  EXPECT_EQ(router.getLength(), 12u + 2 + 13 + 4 + 4 + 14);
  EXPECT_EQ(lineBody(router), "  ROUTER      | Source = ClientHandler, Destination = KRNX, Message: " +
                                  key->toString());
  // Written back byte for byte, the two bytes after the inner record as zeros.
  EXPECT_EQ(written(router), record);
  expectRecordRoundTrip(record, true, false);
}

TEST_F(RouterMessageTest, LengthWordCountsTheTwoBytesAfterTheInnerRecordAndTheyAreWritten) {
  const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto padding = std::make_unique<PaddingBytesMessage>(5, eight, sizeof eight);
  ASSERT_EQ(padding->getLength(), 20u);
  const RouterMessage router("abc", "ClientHandler", std::move(padding), kTime);
  // The padding message counts 12 + 8 = 20; its length word and the two trailing bytes raise its
  // share to 24.
  EXPECT_EQ(router.getLength(), 12u + 2 + 3 + 13 + 24);

  Bytes serialized;
  // serialize returns the value of the length word, which is why the vector is two bytes longer
  // than the result.
  ASSERT_EQ(router.serialize(serialized, false, false), router.getLength());
  ASSERT_EQ(serialized.size(), router.getLength() + 2u);
  EXPECT_EQ(serialized[serialized.size() - 2], 0);
  EXPECT_EQ(serialized[serialized.size() - 1], 0);
  // A buffer holding something else gets the two zeros as well: the length word claims them.
  expectWritesRecordOrNothing(router);
  Bytes buffer(router.getLength() + 2, 0xEE);
  uint8_t* cursor = buffer.data();
  ASSERT_EQ(router.writeToByteArray(cursor, buffer.size(), false), router.getLength());
  EXPECT_EQ(buffer, serialized);

  // Read back: same names, inner message of the same ID and record bytes; still never equal.
  const auto back = decode(&RouterMessage::create, serialized);
  const auto& again = dynamic_cast<const RouterMessage&>(*back);
  EXPECT_EQ(again.getSource(), "abc");
  EXPECT_EQ(again.getDestination(), "ClientHandler");
  ASSERT_NE(again.getInnerMessage(), nullptr);
  EXPECT_EQ(again.getInnerMessage()->getMessageId(), MSGID_PADDING);
  // Routers never compare equal, so the round trip of the inner message is judged by its
  // serialized bytes.
  Bytes innerOriginal, innerAgain;
  router.getInnerMessage()->serialize(innerOriginal, false, false);
  again.getInnerMessage()->serialize(innerAgain, false, false);
  EXPECT_EQ(innerAgain, innerOriginal);
  EXPECT_FALSE(again.equals(router));
  EXPECT_FALSE(router.equals(router));
  EXPECT_FALSE(router.equals(*router.clone()));
}

TEST_F(RouterMessageTest, CloneCarriesItsOwnInnerMessage) {
  RouterMessage router("a", "b", std::make_unique<KeyboardMessage>(KeyboardMessage::KEY_F1,
                                                                    KeyboardMessage::KEYSTATE_PRESSED, 3),
                       kTime);
  const auto copy = router.clone();
  const auto& clone = dynamic_cast<const RouterMessage&>(*copy);
  ASSERT_NE(clone.getInnerMessage(), nullptr);
  // The copy must be deep: a different object with equal content. A shared inner message would be
  // lost to the clone once the original gives its own away.
  EXPECT_NE(clone.getInnerMessage(), router.getInnerMessage());
  EXPECT_TRUE(clone.getInnerMessage()->equals(*router.getInnerMessage()));
  EXPECT_EQ(clone.toString(), router.toString());
  // Ownership passes to the caller here. The router is left without an inner message, while the
  // clone keeps its own.
  const std::unique_ptr<MessageBase> taken = router.releaseInnerMessage();
  EXPECT_EQ(router.getInnerMessage(), nullptr);
  EXPECT_NE(clone.getInnerMessage(), nullptr);
  std::ostringstream held;
  printMessagePointer(held, taken);
  EXPECT_EQ(held.str(), taken->toString());
  std::ostringstream none;
  // An empty pointer prints as nothing at all, not as a placeholder.
  printMessagePointer(none, std::unique_ptr<MessageBase>());
  EXPECT_EQ(none.str(), "");
}

TEST_F(RouterMessageTest, NamesLongerThanTheirLengthByteAreRefused) {
  const std::string longest(255, 'n');
  const RouterMessage router(longest, "x", nullptr, kTime);
  const Bytes bytes = written(router);
  // Offset 14 is the first payload byte, the length of the source name, here at its maximum.
  EXPECT_EQ(bytes[14], 255);
  const auto back = decode(&RouterMessage::create, bytes);
  EXPECT_EQ(dynamic_cast<const RouterMessage&>(*back).getSource(), longest);

  const std::string tooLong(300, 'n');
  // A name that is too long is refused at construction, so no such router can come to exist; 256
  // below is the smallest size refused. This differs from writing 0 bytes later, which is how an
  // oversized inner message is handled.
  EXPECT_THROW(RouterMessage(tooLong, "x", nullptr, kTime), std::length_error);
  EXPECT_THROW(RouterMessage("x", tooLong, std::unique_ptr<MessageBase>(), kTime), std::length_error);
  EXPECT_THROW(RouterMessage(std::string(256, 'n'), "x", std::unique_ptr<MessageBase>(), kTime), std::length_error);
}

TEST_F(RouterMessageTest, NoChannelWhateverItCarries) {
  // Both keyboard records are temporaries that live until the end of this declaration, so the
  // pointer is valid just while the constructor runs and the inner message has to be decoded
  // there.
  RouterMessage router("a", "b", keyboardRecord(1, 1).data(), keyboardRecord(1, 1).size(), kTime);
  router.setModuleIndex(3);
  EXPECT_EQ(router.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(router.getChannelKey(), -1);
  // Neither the module index nor the shift may give the router a channel, even though it carries a
  // keyboard message.
  router.shiftChannel(2);
  EXPECT_EQ(router.getChannelKey(), -1);
}

struct HostileCase {
  const char* name;
  Bytes payload;
};

TEST_F(RouterMessageTest, HostileRecordsAreRefusedWithInvalidLength) {
  const Bytes inner = keyboardRecord(1, 1);
  Bytes innerRunsPast = routerPayload("s", "d", inner, false);
  // With the trailing bytes left out, this removes the last byte of the inner record itself, which
  // then claims 16 bytes while 15 are there.
  innerRunsPast.pop_back();
  Bytes innerClaimsMore = routerPayload("s", "d", inner);
  // The names take 1 + 1 + 1 + 1 bytes, so offset 4 is the inner record's length word. 0x4000
  // makes it claim over 16000 bytes, far beyond the router record.
  writeUInt16BE(innerClaimsMore.data() + 4, 0x4000);
  // The list walks through the payload in decoding order, with a cut at each length or text in
  // turn. A single byte after the names is too much for a router without a message and too little
  // for an inner length word.
  const HostileCase cases[] = {
      {"no source length", {}},
      {"source runs past the end", Bytes{5, 'a', 'b'}},
      {"no destination length", Bytes{1, 'a'}},
      {"destination runs past the end", Bytes{1, 'a', 200, 'b'}},
      {"one byte after the names", Bytes{1, 'a', 1, 'b', 0}},
      {"inner record cut short", innerRunsPast},
      {"inner length word past the router record", innerClaimsMore},
  };
  for (const HostileCase& c : cases) {
    // Called directly, the decoder reports the problem by an exception; code and text must be the
    // same wherever the payload breaks off.
    const Failure f = failure(&RouterMessage::create, buildRecord(MSGID_ROUTER, 1, c.payload));
    EXPECT_EQ(f.code, 3) << c.name;
    EXPECT_EQ(f.text, "RouterMessage too short") << c.name;
    // Through the registry the record is kept as an invalid message, never thrown.
    const Bytes record = buildRecord(MSGID_ROUTER, 1, c.payload);
    const auto kept = createMessage(record.data(), record.size());
    EXPECT_NE(dynamic_cast<const InvalidMessage*>(kept.get()), nullptr) << c.name;
  }
  // The record's length word bounds it: a length word past the bytes given is refused too.
  Bytes lying = routerRecord("s", "d");
  // The correct value would be the size minus 2, so this length word claims two bytes more than
  // are given.
  writeUInt16BE(lying.data(), static_cast<uint16_t>(lying.size()));
  EXPECT_EQ(failure(&RouterMessage::create, lying).code, 3);
  // The inner record gets exactly its own bytes, not the router's.
  const Bytes noTrailing = buildRecord(MSGID_ROUTER, 1, routerPayload("s", "d", inner, false));
  const auto m = decode(&RouterMessage::create, noTrailing);
  EXPECT_NE(dynamic_cast<const KeyboardMessage*>(dynamic_cast<const RouterMessage&>(*m).getInnerMessage()), nullptr);
}

TEST_F(RouterMessageTest, UndecodableInnerRecord) {
  // The test relies on no factory being registered for 0x7777. The record itself is well formed,
  // so it is the unknown ID and not a length that makes it undecodable.
  const Bytes unknown = buildRecord(0x7777, 5, Bytes{0xAB, 0xCD});
  const Bytes record = routerRecord("s", "d", unknown);

  // Kept as an invalid message when the client keeps them.
  setInvalidMessageMode(1);
  const auto kept = decode(&RouterMessage::create, record);
  const auto* invalid = dynamic_cast<const InvalidMessage*>(dynamic_cast<const RouterMessage&>(*kept).getInnerMessage());
  EXPECT_NE(invalid, nullptr);
  EXPECT_TRUE(lines().empty());

  // Otherwise the router carries nothing and a warning with the bytes goes to the client log,
  // nothing to the standard streams.
  setInvalidMessageMode(0);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const auto dropped = decode(&RouterMessage::create, record);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(errors, "");
  EXPECT_EQ(output, "");
  const auto& router = dynamic_cast<const RouterMessage&>(*dropped);
  EXPECT_EQ(router.getInnerMessage(), nullptr);
  EXPECT_EQ(lineBody(router), "  ROUTER      | Source = s, Destination = d, no Message");
  const std::vector<std::string> warnings = lines();
  ASSERT_EQ(warnings.size(), 1u);
  // The dump shows the whole inner record and nothing of the router: length word 00 0e (14, header
  // rest of 12 plus 2 payload bytes), ID 77 77, the rest of the header ending in time stamp 5,
  // then the payload ab cd.
  EXPECT_NE(warnings[0].find("[WARNING]"), std::string::npos);
  EXPECT_NE(warnings[0].find("[RouterMessage::reportInnerMessageError] RouterMessage: innerMsg error: "
                             "00 0e 77 77 00 00 00 00 00 00 00 00 00 05 ab cd"),
            std::string::npos)
      << warnings[0];
}

// Builds routers nested depth deep around a keyboard record.
Bytes nestedRouters(int depth) {
  const Bytes core = keyboardRecord(1, 1);
  // Each level adds its header, two one-byte names and the two bytes after its inner record.
  constexpr size_t kLevelBytes = 14 + 4 + 2;
  Bytes record;
  record.reserve(core.size() + depth * kLevelBytes);
  for (int level = 0; level < depth; ++level) {
    // Size of this router with everything inside it. For depth 4 the outermost takes 16 + 4 * 20 =
    // 96 bytes and the innermost 16 + 20 = 36.
    const size_t extent = core.size() + static_cast<size_t>(depth - level) * kLevelBytes;
    const Bytes head = buildRecord(MSGID_ROUTER, kTime, routerPayload("o", "i"));
    record.insert(record.end(), head.begin(), head.end());
    // buildRecord filled in the length of a router without inner message; it is replaced by the
    // true one, 94 in the outermost of 4 levels. The head just appended starts head.size() bytes
    // before the end.
    writeUInt16BE(record.data() + record.size() - head.size(), static_cast<uint16_t>(extent - 2));
  }
  record.insert(record.end(), core.begin(), core.end());
  // Because the records lie inside one another, the trailing byte pairs of the levels gather
  // behind the core. Building from the outside in this way needs neither recursion nor repeated
  // copying of the inner records.
  for (int level = 0; level < depth; ++level) record.insert(record.end(), {0, 0});
  return record;
}

TEST_F(RouterMessageTest, DeepNestingIsBoundedNotRecursedWithoutEnd) {
  // A few levels decode completely.
  const Bytes shallow = nestedRouters(4);
  auto m = createMessage(shallow.data(), shallow.size());
  const MessageBase* level = m.get();
  // The reference cast throws if a level is not a router, so the walk cannot stop early and still
  // pass.
  for (int i = 0; i < 4; ++i) level = dynamic_cast<const RouterMessage&>(*level).getInnerMessage();
  EXPECT_NE(dynamic_cast<const KeyboardMessage*>(level), nullptr);

  // Thousands of levels: the decoder stops at its bound and keeps the rest as an invalid record.
  const Bytes deep = nestedRouters(3000);
  // 16 + 3000 * 20 = 60016 bytes; the outermost length word has 16 bits, so a much greater depth
  // could no longer be expressed.
  ASSERT_LT(deep.size(), 65536u);
  m = createMessage(deep.data(), deep.size());
  ASSERT_NE(dynamic_cast<const RouterMessage*>(m.get()), nullptr);
  int routers = 0;
  level = m.get();
  // The pointer cast gives null at the first message that is not a router, and also when there is
  // no inner message. The check after the loop tells the two apart, since a null pointer is no
  // InvalidMessage either.
  while (const auto* r = dynamic_cast<const RouterMessage*>(level)) {
    ++routers;
    level = r->getInnerMessage();
  }
  EXPECT_LE(routers, 8);
  EXPECT_NE(dynamic_cast<const InvalidMessage*>(level), nullptr);
}

TEST_F(RouterMessageTest, WriterNeverGoesPastTheCapacity) {
  // The inner writer gets the room left, not the caller's whole capacity: a buffer one byte
  // short of the record stays untouched.
  const RouterMessage router("source", "destination",
                             std::make_unique<KeyboardMessage>(KeyboardMessage::KEY_F2, KeyboardMessage::KEYSTATE_TOGGLED, 9),
                             kTime);
  expectWritesRecordOrNothing(router);
  // An inner message that a record cannot carry makes the router refuse, not cut.
  const Bytes big(65535 - 12, 0x33);
  const RouterMessage tooBig("s", "d", std::make_unique<PaddingBytesMessage>(1, big.data(), big.size()), kTime);
  // 70000 bytes would hold the router, so the refusal must come from the 16-bit length word and
  // not from missing room.
  Bytes buffer(70000, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(tooBig.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer[0], 0xEE);
  Bytes serialized{1, 2, 3};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tooBig.serialize(serialized, false, false), 0u);
  ::testing::internal::GetCapturedStderr();
  // A refused serialize leaves the caller's earlier content in place and does not clear it.
  EXPECT_EQ(serialized, (Bytes{1, 2, 3}));
}

TEST_F(RouterMessageTest, PrintLeavesStreamAsItWas) {
  const RouterMessage router("a", "b", std::make_unique<KeyboardMessage>(KeyboardMessage::KEY_F1,
                                                                           KeyboardMessage::KEYSTATE_PRESSED, 3),
                             kTime);
  std::ostringstream ss;
  ss << std::hex << std::setfill('*');
  router.print(ss);
  // 255 at width 4 gives **ff only if both hex and the '*' fill survived print; with the blank
  // before it these are the last five characters.
  ss << ' ' << std::setw(4) << 255;
  EXPECT_EQ(ss.str().substr(ss.str().size() - 5), " **ff");
}

TEST_F(RouterMessageTest, TruncationSweep) {
  // The four records cover the decoder's branches: no inner message, a decodable one, a router
  // within a router with empty outer names, and an inner record with an unknown ID.
  expectTruncationSafe(routerRecord("Test", "ClientHandler"));
  expectTruncationSafe(routerRecord("ClientHandler", "KRNX", keyboardRecord(3, 1)));
  expectTruncationSafe(routerRecord("", "", routerRecord("x", "y", keyboardRecord(4, 0))));
  expectTruncationSafe(routerRecord("s", "d", buildRecord(0x7777, 5, Bytes{0xAB})));
}

}  // namespace

}  // namespace RouterMessageTest
