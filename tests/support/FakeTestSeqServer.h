#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// Bytes in the test-sequence server's wire format: big-endian 32-bit numbers and texts as a
// length followed by their bytes.
class WireBytes {
 public:
  WireBytes& num(uint32_t value);
  WireBytes& text(std::string_view bytes);
  WireBytes& raw(std::string_view bytes);
  const std::string& str() const { return bytes_; }
  operator std::string() const { return bytes_; }

 private:
  std::string bytes_;
};

// What the fake server does for one request: send `bytes`, then keep the connection, close
// it, or stall (send nothing more and read nothing until the client goes or the server stops).
struct FakeReply {
  enum class Then { Stay, Close, Stall };
  std::string bytes;
  Then then = Then::Stay;
};

// One request as the fake server read it. Numbers are kept as numbers, texts as bytes.
struct RecordedRequest {
  struct Argument {
    bool isText = false;
    uint32_t number = 0;
    std::string text;
  };
  uint32_t command = 0;
  uint32_t argumentCount = 0;
  std::vector<Argument> arguments;  // the typed value of a set-variable request is tag, value
  std::string raw;                  // every byte of the request
};

// A stand-in for the test-sequence runtime server on 127.0.0.1 at a free port. It serves one
// connection at a time; for each command it answers with the replies queued by script() in
// order, then with a plain default reply of that command. It logs every request.
class FakeTestSeqServer {
 public:
  FakeTestSeqServer();
  ~FakeTestSeqServer();
  FakeTestSeqServer(const FakeTestSeqServer&) = delete;
  FakeTestSeqServer& operator=(const FakeTestSeqServer&) = delete;

  uint16_t port() const { return port_; }
  void script(uint32_t command, FakeReply reply);
  void script(uint32_t command, const WireBytes& bytes, FakeReply::Then then = FakeReply::Then::Stay) {
    script(command, FakeReply{bytes.str(), then});
  }
  std::vector<RecordedRequest> requests() const;
  // Waits until a request of the command has been read (at once when one was); false when the
  // time-out passed first.
  bool waitForRequest(uint32_t command, std::chrono::milliseconds timeout);
  int connectionsAccepted() const { return accepted_.load(); }
  // Stops serving and closes every socket; the destructor does it too.
  void stop();

  // The reply a command gets when nothing is queued for it.
  static std::string defaultReply(uint32_t command);

 private:
  void run();
  void serve(int connection);
  bool readExact(int connection, std::string& into, size_t size);
  bool readNumber(int connection, std::string& raw, uint32_t& value);
  bool readText(int connection, std::string& raw, std::string& text);
  void waitForClientToGo(int connection);
  FakeReply nextReply(uint32_t command);

  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::condition_variable requestRead_;
  std::map<uint32_t, std::vector<FakeReply>> scripted_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

// The number of open file descriptors of this process.
int countOpenDescriptors();

}  // namespace testsupport
