// The SFP client's connection and control exchanges against the simulated logger, and
// against a bare peer where a status is needed that the logger never gives.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPControlMessage.h"
#include "download/sfp/SfpRawPeer.h"
#include "messages/core/MemoryCache.h"
#include "platform/Clock.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/LogCapture.h"

namespace SFPClientControlTest {
namespace {

using sfptest::SfpRawPeer;
using simlogger::SimLoggerProcess;

// Matches a part of a line, so a test can leave out what varies, such as a message ID or a port.
bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Words of an event line, after its prefix.
std::vector<std::string> words(const std::string& line) {
  // Strips nothing: indexes count from the first word of the line as it is passed in, and runs of
  // blanks count as one separator.
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Gives each test its own simulated logger and port. Members are built in order and destroyed in
// reverse, so the log capture is in place before the logger exists and goes away after it.
class ClientControl : public ::testing::Test {
 protected:
  void SetUp() override { port = sim.startSfp(); }

  testsupport::LogCapture log;
  SimLoggerProcess sim;
  uint16_t port = 0;
};

TEST_F(ClientControl, EveryConnectOpensANewSocketAndDisconnectIsIdempotent) {
  SFPClient client(false);
  client.disconnect();  // not connected: nothing happens
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  const int32_t first = client.getLocalPort();
  EXPECT_GT(first, 0);
  // Connecting again without a disconnect must replace the socket; the changed local port is the
  // evidence.
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  const int32_t second = client.getLocalPort();
  EXPECT_NE(second, first);
  // Takes no address, so the host and port checked below must be the ones kept from the last
  // connect.
  ASSERT_TRUE(client.reconnect());
  EXPECT_NE(client.getLocalPort(), second);
  EXPECT_TRUE(client.checkConnection());
  EXPECT_EQ(client.getHost(), "127.0.0.1");
  EXPECT_EQ(client.getPort(), port);
  client.disconnect();
  client.disconnect();
  EXPECT_FALSE(client.isSocketConnected());
  EXPECT_TRUE(
      anyLineHas(log.take(), "[SFPClient::connectSocket] SFPClient connected to local port " + std::to_string(first)));
}

// The system caps the receive buffer without saying so: the client reads back what it got.
TEST_F(ClientControl, LogsTheReceiveBufferTheSystemGranted) {
  SFPClient client(false);
  client.setClientName("Buffer");
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  int granted = 0;
  socklen_t length = sizeof granted;
  // Asks the system through the client's own socket, so the expected text follows the limits of
  // the machine running the test instead of a fixed size.
  ASSERT_EQ(::getsockopt(client.getSocket(), SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
  EXPECT_EQ(client.getGrantedReceiveBufferSize(), granted);
  const std::vector<std::string> lines = log.take();
  // Linux doubles the requested size for its own bookkeeping and reports the doubled value, so
  // half of it is compared. A reading of 425984, for example, stands for 212992 usable bytes, and
  // the log is then expected to name both the request and the grant.
  const bool full = granted / 2 >= SFPClient::kReceiveBufferSize;
  EXPECT_TRUE(anyLineHas(lines, full ? "Socket receive buffer size " + std::to_string(granted / 2)
                                     : "Socket receive buffer size 157286400 requested, the system granted " +
                                           std::to_string(granted / 2)));
  EXPECT_TRUE(anyLineHas(lines, "SFPClient (Buffer) connected to local port "));
}

TEST_F(ClientControl, CheckConnectionTakesAnyStatusAndFailsWithoutOne) {
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  EXPECT_TRUE(client.checkConnection());
  ASSERT_FALSE(sim.waitForLinesStartingWith("SFP CM ", 1).empty());
  EXPECT_EQ(words(sim.linesStartingWith("SFP CM ")[0])[4], "64");  // VERSION

  // A NACK is an answer too.
  SfpRawPeer nacker;
  // This peer replies to control messages with status 2, the NACK, so the check succeeds on an
  // answer that is no acknowledgement.
  nacker.answerControlMessages(2);
  SFPClient toNacker(false);
  ASSERT_TRUE(toNacker.connect("127.0.0.1", nacker.port()));
  EXPECT_TRUE(toNacker.checkConnection());

  // Nothing answers: false after a second of the clock in force.
  ASSERT_TRUE(sim.sfp("fault silent 64"));
  platform::FastClock fast(20.0);
  // Declared after the clients, the clocks are destroyed before them. The clients' destructors
  // would therefore stop the readers too late, which is why both are disconnected by hand at the
  // end.
  platform::ScopedClock scoped(fast);
  // Taken once the fast clock is in force, so that both readings come from the same clock and the
  // 1000 ms are its time, not real time.
  const auto start = platform::clock().now();
  EXPECT_FALSE(client.checkConnection());
  EXPECT_GE(platform::clock().now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(anyLineHas(log.take(), ") not acknowledged (time out)"));
  // The readers use the clock until they are joined.
  client.disconnect();
  toNacker.disconnect();
}

TEST_F(ClientControl, ControlMessageStatusComesBackWhenNotAcknowledged) {
  SfpRawPeer peer;
  peer.answerControlMessages(32);
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", peer.port()));
  const SFPControlMessage cm = SFPControlMessage::createSetTimeout(500);
  // Starts with a value the peer does not send, so the check below shows that the call filled it
  // in.
  SFPStatusCode status = SFPStatusCode::UNDEFINED;
  EXPECT_FALSE(client.sendControlMessage(cm, status, true));
  EXPECT_EQ(status, SFPStatusCode::WRONG_FILE_ID);
  const std::vector<std::string> lines = log.take();
  // 500 is 0x01F4 and goes out with the high byte first, hence 00 00 01 F4. The seven zeros after
  // it fill the rest of the data field.
  EXPECT_TRUE(anyLineHas(lines, "Send CM (subOpCode=SET TIMEOUT, ID=" + std::to_string(cm.getMessageId()) +
                                    ", data=00 00 01 F4 00 00 00 00 00 00 00 - value = 500"));
  EXPECT_TRUE(anyLineHas(lines, "CM (ID=" + std::to_string(cm.getMessageId()) + ") Status = WRONG_FILE_ID"));
}

TEST_F(ClientControl, AbortRequestStopsAtTheFirstStatusAndTriesThreeTimes) {
  {
    // The inner block ends this client and its peer before the clock is replaced below.
    SfpRawPeer nacker;
    nacker.answerControlMessages(2);
    SFPClient client(false);
    ASSERT_TRUE(client.connect("127.0.0.1", nacker.port()));
    EXPECT_TRUE(client.abortRequest(77));
    const auto got = nacker.waitForReceived(1, std::chrono::seconds(1));
    // One message only: the NACK ended the attempts, although it is a refusal.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 0x51);
    EXPECT_EQ(got[0][4], 16);  // ABORT
    // The value is four bytes with the high byte first, so a number as small as 77 sits wholly in
    // the last of them.
    EXPECT_EQ(got[0][8], 77);  // the request's ID as value
  }
  SfpRawPeer silent;
  silent.answerControlMessages(std::nullopt);
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", silent.port()));
  // Three unanswered attempts have to run into their timeouts, which the fast clock shortens in
  // real time.
  platform::FastClock fast(20.0);
  platform::ScopedClock scoped(fast);
  EXPECT_FALSE(client.abortRequest(78));
  EXPECT_EQ(silent.waitForReceived(3, std::chrono::seconds(1)).size(), 3u);
  client.disconnect();  // its reader uses the clock until it is joined
}

TEST_F(ClientControl, FileToCopyIsAnnouncedAndAcknowledged) {
  ASSERT_TRUE(sim.sfp("copy 77 5 1234"));
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  // The call returns the first number of the scripted announcement.
  EXPECT_EQ(client.getFileIDToCopy(), 77);
  const std::vector<std::string> fa = sim.waitForLinesStartingWith("SFP FA ", 1);
  ASSERT_EQ(fa.size(), 1u);
  // The client acknowledges the announcement with an SM that names it.
  const std::vector<std::string> sm = sim.waitForLinesStartingWith("SFP SM ", 1);
  ASSERT_EQ(sm.size(), 1u);
  // The fourth word of the FA line has to come back as the fifth word of the SM line, which ties
  // the status to this announcement.
  EXPECT_EQ(words(sm[0])[4], words(fa[0])[3]);
  EXPECT_EQ(words(sm[0])[5], "1");
  EXPECT_TRUE(anyLineHas(log.take(), "Send SM (ID="));
}

TEST_F(ClientControl, FileToCopyWithoutAnnouncementIsMinusOneAndSendsNoStatus) {
  ASSERT_TRUE(sim.sfp("copy none"));
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  EXPECT_EQ(client.getFileIDToCopy(), -1);
  EXPECT_TRUE(anyLineHas(log.take(), "Timeout reached for receiving file announcement"));
  // A later exchange has come and gone, and still no SM.
  EXPECT_TRUE(client.checkConnection());
  // The first CM belongs to the query for the file, the second to checkConnection. Once the second
  // is listed, a status sent between them would have had time to show up too, so the empty list
  // below means something.
  ASSERT_EQ(sim.waitForLinesStartingWith("SFP CM ", 2).size(), 2u);
  EXPECT_TRUE(sim.linesStartingWith("SFP SM ").empty());
}

TEST_F(ClientControl, SendsFailWhenDisconnectedOrTheHostIsNoAddress) {
  SFPClient idle(false);
  EXPECT_FALSE(idle.sendMessage(SFPControlMessage::createVersion()));
  EXPECT_TRUE(anyLineHas(log.take(), "Failed to send messge. Socket not connected."));
  MemoryCache cache;
  EXPECT_FALSE(idle.downloadFileContent("5", cache, 100));
  EXPECT_EQ(idle.getLastErrorCode(), FTP_NOT_CONNECTED);
  // FakeClient in PipelineFakes.h behaves differently here: its code goes back to 0 once read.
  EXPECT_EQ(idle.getLastErrorCode(), FTP_NOT_CONNECTED);  // reading does not reset it
  EXPECT_TRUE(cache.isEmpty());

  SFPClient named(false);
  // Connecting succeeds although the host is a name and not a numeric address; the failure only
  // appears when the first datagram is sent.
  ASSERT_TRUE(named.connect("localhost", port));
  EXPECT_FALSE(named.checkConnection());
  EXPECT_TRUE(anyLineHas(log.take(), "sendto error, "));
}

TEST_F(ClientControl, AllocationTableListsFilesInStateTwoInOrderAndItsTrailer) {
  // The entries are pairs of file ID and state. Only 9, 1048575 and 4 are in state 2, and they
  // come back in table order, not sorted by ID.
  ASSERT_TRUE(sim.sfp("fat 9:2 3:1 1048575:2 4:2 7:0"));
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  std::vector<int32_t> ids;
  ASSERT_TRUE(client.getAvailableFileIDs(ids));
  EXPECT_EQ(ids, (std::vector<int32_t>{9, 1048575, 4}));

  // Zeroed first, so a byte the call leaves unwritten cannot match the expected run 0xA0, 0xA1 and
  // so on.
  uint8_t trailer[SFPClient::kFatTrailerSize] = {};
  ASSERT_TRUE(client.getFATTrailer(trailer));
  for (size_t i = 0; i < sizeof trailer; ++i) EXPECT_EQ(trailer[i], 0xA0 + i) << i;
  // Both first ask for a slower pace.
  int delays = 0;
  // Each: the delay, then the ABORT that ends its table download.
  for (const std::string& line : sim.waitForLinesStartingWith("SFP CM ", 4))
    delays += words(line)[4] == "2" && words(line)[5] == "100";
  // One from getAvailableFileIDs and one from getFATTrailer, since a comparison that holds adds 1
  // to the count.
  EXPECT_EQ(delays, 2);
}

TEST_F(ClientControl, JumboFramesAreSupportedWhenAWholeChunkGetsThrough) {
  ASSERT_TRUE(sim.sfp("fat 1:2"));
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  bool supported = false;
  EXPECT_TRUE(client.checkJumboFrames(supported));
  EXPECT_TRUE(supported);

  ASSERT_TRUE(sim.sfp("fault mtu 1500"));
  // `supported` is still true from the first check, so this shows that a failed check resets it as
  // well as returning false.
  EXPECT_FALSE(client.checkJumboFrames(supported));
  EXPECT_FALSE(supported);
  EXPECT_EQ(client.getLastErrorCode(), FTP_NOT_CONNECTED);

  // 1472 bytes is the largest UDP payload in a 1500-byte IPv4 packet, after 20 bytes of IP header
  // and 8 of UDP header. Sent in parts of that size the chunk arrives whole, and that alone
  // decides the answer, not the size of the single frames.
  ASSERT_TRUE(sim.sfp("parts 1472"));
  EXPECT_TRUE(client.checkJumboFrames(supported));
  EXPECT_TRUE(supported);
}

}  // namespace
}  // namespace SFPClientControlTest
