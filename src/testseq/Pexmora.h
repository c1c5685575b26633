#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "testseq/IPexmora.h"
#include "testseq/ReplyFields.h"
#include "testseq/ReplyReader.h"
#include "testseq/Request.h"
#include "testseq/ServerSocket.h"

namespace testseq {

// Drives one connection to the test-sequence runtime server: one request, then its complete
// reply, per operation. One caller at a time.
//
// A reply that cannot be read completely (the connection closed, the time-out passed, or a
// length or count above the limits) fails the operation with a text in the last error, and
// the connection is closed, as after a wrong reply code: what follows on it could no longer
// be told apart from the next reply. A new connectServer starts afresh.
class Pexmora final : public IPexmora {
 public:
  using Milliseconds = std::chrono::milliseconds;
  // Waits between polls and retries; replaceable so tests need not wait.
  using SleepFunction = std::function<void(Milliseconds)>;

  explicit Pexmora(int32_t port);
  ~Pexmora();
  Pexmora(const Pexmora&) = delete;
  Pexmora& operator=(const Pexmora&) = delete;

  bool connectServer() override;
  ServerVersions getVersions() override;
  bool setLogLevel(int level) override;
  int startScriptByProject(const char* first, const char* second, const char* third, const char* fourth,
                           const char* fifth) override;
  int getExecutionStatus() override;
  bool abortScript() override;
  int getVariableCount(int n) override;
  ScriptVariable getVariableByIndex(int n, int index) override;
  ScriptVariable getVariableByName(int n, const char* name) override;
  bool setStringVariableByName(const char* name, const char* value) override;
  bool setIntegerVariableByName(const char* name, int value) override;
  RuntimeError* getRuntimeErrors(int* count) override;
  int quitServer() override;
  int waitForFinish() override;
  const char* getLastErrorMsg() override;

  uint16_t port() const { return port_; }
  // Whether the connection is open: after connectServer, until quitServer or a reply that
  // could not be read as the command's closes it.
  bool isConnected() const { return socket_.isOpen(); }
  void setTimeouts(Milliseconds connect, Milliseconds reply);
  void setReplyLimits(const ReplyLimits& limits) { limits_ = limits; }
  void setSleepFunction(SleepFunction sleep) { sleep_ = std::move(sleep); }

  static constexpr Milliseconds DEFAULT_CONNECT_TIMEOUT{5000};
  static constexpr Milliseconds DEFAULT_REPLY_TIMEOUT{60000};

 private:
  // Sends the request; false, with the last error set, when it did not go out whole.
  bool sendRequest(const Request& request);
  // Checks the reply code; false, with the last error set, when it is not the command's.
  bool expectReplyCode(ReplyReader& reader, uint32_t command);
  // Sends the request and checks the reply code; the reader then reads the fields.
  bool exchange(const Request& request, ReplyReader& reader);
  // Ends a connection whose reply could not be read completely.
  void dropConnection(const ReplyReader& reader, uint32_t command);
  // A text argument given as null is refused with a clear text rather than read.
  bool checkText(const char* text, uint32_t command, const char* what);
  bool addText(Request& request, const char* text);
  bool setVariable(const char* name, uint32_t tag, uint32_t number, const char* text);

  uint16_t port_;
  ServerSocket socket_;
  Milliseconds connectTimeout_ = DEFAULT_CONNECT_TIMEOUT;
  Milliseconds replyTimeout_ = DEFAULT_REPLY_TIMEOUT;
  ReplyLimits limits_;
  SleepFunction sleep_;

  std::string versions_[3];
  std::string indexText_;
  std::string variableName_;
  std::string firstText_;
  std::string secondText_;
  std::vector<RuntimeErrorFields> errorStore_;
  std::vector<RuntimeError> errorList_;
  std::string lastError_;
};

}  // namespace testseq
