// The simulated logger together with its FTP server, as the logger-communication tests use
// them: a prepared file must really be fetchable, and a restart must really take the bus link
// and the FTP server down and bring them back, or those tests would pass for the wrong reason.

#include "simlogger/SimLoggerWithFtp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "communication/ftp/CurlFTP.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/FtpTimeouts.h"
#include "messages/core/BigEndian.h"
#include "messages/system/RouterMessage.h"
#include "protocol/QDPMessageRequest.h"
#include "support/TempDir.h"

namespace SimLoggerWithFtpTest {
namespace {

// One answer as the logger sent it: request ID, status, payload.
struct Answer {
  uint8_t requestId = 0;
  // A default Answer stands for a record too short to decode, and the tests also use it through
  // value_or when nothing came. The status 0xFF keeps it from passing a check for status 0.
  uint8_t status = 0xFF;
  std::vector<uint8_t> payload;
};

// A bare bus connection: requests go out as router messages, answers are cut from the
// stream by hand, so nothing of the client library under test stands between.
class RawBusLink {
 public:
  // A failed connect is recorded, not asserted, because the restart test expects one. errno is
  // read right after connect, before another call can overwrite it.
  RawBusLink(const std::string& address, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    error_ = connected_ ? 0 : errno;
  }
  ~RawBusLink() { ::close(fd_); }
  bool connected() const { return connected_; }
  int error() const { return error_; }

  // Returns void because the ASSERT macros leave the function with a plain return. They end only
  // this function, so the calling test runs on after a failure.
  void request(uint8_t protocolId) {
    RouterMessage router("tester", "ClientHandler",
                         std::make_unique<QDPMessageRequest>(static_cast<QDPMessageBase::qdpMsgID_t>(protocolId)), 0);
    std::vector<uint8_t> bytes;
    ASSERT_GT(router.serialize(bytes, true, false), 0u);
    // MSG_NOSIGNAL makes a send on a link the logger has closed fail with EPIPE, where SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // The next answer; empty when the link ends (or nothing comes within ten seconds).
  std::optional<Answer> answer() {
    for (;;) {
      // The inbox is tried before the socket, since one recv may bring several answers or only
      // part of one. Polling first could wait for bytes that are already here.
      if (std::optional<Answer> cut = cutAnswer()) return cut;
      pollfd p{fd_, POLLIN, 0};
      // The ten seconds apply to each wait for more bytes, so an answer arriving in pieces may
      // take longer in total.
      if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
      uint8_t chunk[4096];
      const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
      if (count <= 0) return std::nullopt;
      inbox_.insert(inbox_.end(), chunk, chunk + count);
    }
  }

 private:
  // Cuts one whole record off the front of the inbox. It gives nullopt while bytes are still
  // missing, which sends answer() back to the socket, and a default Answer when a complete record
  // is too short inside.
  std::optional<Answer> cutAnswer() {
    if (inbox_.size() < 4) return std::nullopt;
    // The big-endian word at offset 2 counts the bytes after the first four: a value of 60 means a
    // record of 64 bytes.
    const size_t size = 4 + readUInt16BE(&inbox_[2]);
    if (inbox_.size() < size) return std::nullopt;
    const std::vector<uint8_t> record(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(size));
    // Removed before decoding, so that a record that turns out too short is still consumed and the
    // next cut starts at a record boundary.
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(size));
    // Router header, two names, then the response from its length word.
    size_t at = 16;
    // Each name is a length byte followed by that many characters. Names of 6 and 13 characters
    // move the position from 16 to 23 and then to 37.
    for (int name = 0; name < 2 && at < record.size(); ++name) at += 1 + record[at];
    // The 17 bytes run from the length word to the status byte at offset 16. The check also keeps
    // the read of the length word inside the record.
    if (at + 17 > record.size()) return Answer{};
    // The router record may carry bytes behind the inner record: its own length word counts.
    const size_t end = std::min(record.size(), at + 2 + readUInt16BE(&record[at]));
    // A length word of 15 ends the inner record right behind the status, giving an empty payload.
    // Anything smaller would put the payload's end before its start.
    if (at + 17 > end) return Answer{};
    Answer answer;
    answer.requestId = record[at + 15];
    answer.status = record[at + 16];
    answer.payload.assign(record.begin() + static_cast<ptrdiff_t>(at + 17), record.begin() + static_cast<ptrdiff_t>(end));
    return answer;
  }

  int fd_ = -1;
  bool connected_ = false;
  int error_ = 0;
  // Bytes received but not yet cut into answers; they stay here between calls of answer().
  std::vector<uint8_t> inbox_;
};

// Gives the text behind the first `width` bytes of a payload. A payload shorter than that becomes
// a marker that matches no expected text, so the comparison fails without reading out of range.
std::string textOf(const std::vector<uint8_t>& payload, size_t width) {
  if (payload.size() < width) return "<short>";
  return std::string(payload.begin() + static_cast<ptrdiff_t>(width), payload.end());
}

class SimLoggerWithFtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timeouts are not held by each client but set through a free function, so the former
    // values are kept here and put back in TearDown for the tests that follow.
    saved_ = ftpTimeouts();
    setFtpTimeouts(FtpTimeouts{1, 1, 1});
  }
  void TearDown() override { setFtpTimeouts(saved_); }

  std::unique_ptr<CurlFTP> ftpClient(simlogger::SimLoggerWithFtp& rig) {
    auto ftp = std::make_unique<CurlFTP>(nullptr, false);
    ftp->setConnection(FtpConnectionSettings("127.0.0.1", testsupport::FtpTestServer::kUser,
                                             testsupport::FtpTestServer::kPassword, rig.ftp().port(), "", 0));
    return ftp;
  }

  testsupport::TempDir scratch_;

 private:
  FtpTimeouts saved_;
};

TEST_F(SimLoggerWithFtpTest, APreparedFileIsAnsweredByItsPathAndFetchedByTheFtpClient) {
  simlogger::SimLoggerWithFtp rig(
      "request 0x0b prepare 1 /tmp/config.zip text zipped configuration\n"
      "request 0x67 prepare 2 /tmp/qrz/package.qrz size 70000\n");
  RawBusLink link("127.0.0.1", rig.logger().port());
  ASSERT_TRUE(link.connected());
  auto ftp = ftpClient(rig);

  link.request(0x0b);
  const auto config = link.answer();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 0);
  // The byte before the path is its length: "/tmp/config.zip" has 15 characters.
  EXPECT_EQ(config->payload.front(), 15);
  ASSERT_EQ(textOf(config->payload, 1), "/tmp/config.zip");
  const std::string local = scratch_.file("config.zip");
  ASSERT_TRUE(ftp->downloadFile("/tmp/config.zip", local, 0xFFFFFFFF)) << ftp->getLastErrorText();
  EXPECT_EQ(testsupport::readFile(local), "zipped configuration");

  link.request(0x67);
  const auto package = link.answer();
  ASSERT_TRUE(package);
  ASSERT_EQ(textOf(package->payload, 2), "/tmp/qrz/package.qrz");
  // Here the length takes two bytes, high byte first: the path has 20 characters, so the first
  // byte is 0.
  EXPECT_EQ(package->payload[0], 0);
  ASSERT_TRUE(ftp->downloadFile("/tmp/qrz/package.qrz", scratch_.file("package.qrz"), 0xFFFFFFFF));
  EXPECT_EQ(testsupport::readFile(scratch_.file("package.qrz")).size(), 70000u);
  // Files the logger prepared are listed here too, although no client uploaded them.
  EXPECT_EQ(rig.uploads("/tmp/"), (std::vector<std::string>{"/tmp/config.zip", "/tmp/qrz/package.qrz"}));
}

TEST_F(SimLoggerWithFtpTest, ARestartDropsTheLinkRefusesTheBusTakesFtpDownAndComesBackWithItsRestartedRules) {
  simlogger::SimLoggerWithFtp rig(
      "request 0x0c ok text2 1.0\n"
      "request 0x3e ok ; restart never\n"
      "restarted request 0x0c ok text2 2.0\n");
  auto ftp = ftpClient(rig);
  {
    RawBusLink link("127.0.0.1", rig.logger().port());
    link.request(0x0c);
    ASSERT_EQ(textOf(link.answer().value_or(Answer{}).payload, 2), "1.0");
    link.request(0x3e);
    const auto restartAnswer = link.answer();
    ASSERT_TRUE(restartAnswer) << "the answer before the restart must not be lost";
    EXPECT_EQ(restartAnswer->status, 0);
    EXPECT_FALSE(link.answer()) << "the link ends with the restart";
  }
  // The answer is sent before the logger goes down, so connecting without this wait could still
  // reach the old listener.
  ASSERT_TRUE(rig.logger().waitForDown());
  RawBusLink refused("127.0.0.1", rig.logger().port());
  EXPECT_FALSE(refused.connected());
  EXPECT_EQ(refused.error(), ECONNREFUSED);
  EXPECT_FALSE(ftp->checkConnection());

  ASSERT_TRUE(rig.logger().command("up"));
  RawBusLink back("127.0.0.1", rig.logger().port());
  ASSERT_TRUE(back.connected());
  back.request(0x0c);
  // The same request was answered with "1.0" before the restart, so "2.0" shows that the restarted
  // rule has taken over.
  EXPECT_EQ(textOf(back.answer().value_or(Answer{}).payload, 2), "2.0");
  EXPECT_TRUE(ftp->checkConnection()) << ftp->getLastErrorText();
}

TEST_F(SimLoggerWithFtpTest, ATimedRestartComesBackOnItsOwnAtTheNewAddress) {
  simlogger::SimLoggerWithFtp rig("request 0x17 ok 01\n");
  // Linux serves the whole loopback range without setup, so the logger can move to another address
  // on the same machine.
  ASSERT_TRUE(rig.logger().command("restart 50 at 127.0.0.9"));
  ASSERT_TRUE(rig.logger().waitForUp());
  EXPECT_EQ(rig.logger().address(), "127.0.0.9");
  RawBusLink link("127.0.0.9", rig.logger().port());
  ASSERT_TRUE(link.connected());
  link.request(0x17);
  EXPECT_EQ(link.answer().value_or(Answer{}).payload, (std::vector<uint8_t>{1}));
}

// What the FTP client makes of each down mode: the logger-communication tests tell a logger
// that went silent from one whose link was lost by these codes.
TEST_F(SimLoggerWithFtpTest, TheFtpDownModesGiveTheClientTheirOwnFailures) {
  simlogger::SimLoggerWithFtp rig("");
  testsupport::writeFile(rig.ftp().local("/tmp/file.txt"), "content");
  auto ftp = ftpClient(rig);
  struct Case {
    testsupport::FtpDown mode;
    FileTransferError expected;
  };
  for (const Case& c : {Case{testsupport::FtpDown::Silent, FTP_SERVER_NOT_FOUND},
                        Case{testsupport::FtpDown::Close, FTP_READ_REMOTE_FILE_ERROR}}) {
    rig.ftp().setDown(c.mode);
    EXPECT_FALSE(ftp->downloadFile("/tmp/file.txt", scratch_.file("file.txt"), 0xFFFFFFFF));
    EXPECT_EQ(ftp->getLastErrorCode(), c.expected) << static_cast<int>(c.mode);
    // Bringing the server up and downloading in each round shows that the failure came from the
    // mode alone, and that the same client recovers before the next mode is set.
    rig.ftp().setDown(testsupport::FtpDown::Up);
    EXPECT_TRUE(ftp->downloadFile("/tmp/file.txt", scratch_.file("file.txt"), 0xFFFFFFFF));
  }
}

TEST_F(SimLoggerWithFtpTest, FolderAndUploadFailTheirFirstAttemptsThenWork) {
  simlogger::SimLoggerWithFtp rig("");
  testsupport::FtpFaults faults;
  // Each entry holds a command, how many times it fails, and the reply code. The calls below match
  // these counts only if the client sends the command once per call: two failed mkDir calls, then
  // one that works.
  faults.failFirst = {{"MKD", 2, "550"}, {"STOR", 1, "451"}};
  rig.ftp().setFaults(faults);
  auto ftp = ftpClient(rig);
  EXPECT_FALSE(ftp->mkDir("/tmp/fwu1700000000/"));
  EXPECT_FALSE(ftp->mkDir("/tmp/fwu1700000000/"));
  EXPECT_TRUE(ftp->mkDir("/tmp/fwu1700000000/")) << ftp->getLastErrorText();
  testsupport::writeFile(scratch_.file("fw.pkg"), "firmware");
  EXPECT_FALSE(ftp->uploadFile(scratch_.file("fw.pkg"), "/tmp/fwu1700000000/fw.pkg"));
  EXPECT_TRUE(ftp->uploadFile(scratch_.file("fw.pkg"), "/tmp/fwu1700000000/fw.pkg")) << ftp->getLastErrorText();
  // The refused first attempt leaves no entry, so the file is listed once.
  EXPECT_EQ(rig.uploads(), (std::vector<std::string>{"/tmp/fwu1700000000/fw.pkg"}));
  EXPECT_EQ(rig.fileContent("/tmp/fwu1700000000/fw.pkg"), "firmware");
}

}  // namespace
}  // namespace SimLoggerWithFtpTest
