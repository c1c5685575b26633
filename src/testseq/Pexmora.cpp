/*
 * Carries out the client operations as exchanges over one socket: an operation builds a Request,
 * sends it, checks the reply code and then reads the fields through a reader made for that one
 * reply. connectServer has to succeed first, and again after any step that closes the socket.
 * Reply fields are gathered in local structs and moved into members only once they are complete,
 * because the pointers handed to the host lead into those members. Failures come back as false,
 * -1, null or an empty record, while the helpers for sending, reading and argument checks leave a
 * text in lastError_.
 */
#include "testseq/Pexmora.h"

#include <cerrno>
#include <thread>
#include <utility>

#include "testseq/TestSeqCommands.h"

namespace testseq {

namespace {

// Decides how late waitForFinish may notice the end of a script: up to half a second, plus the
// query itself.
constexpr Pexmora::Milliseconds kStatePollInterval{500};
constexpr Pexmora::Milliseconds kShutdownRetryInterval{100};

// Stands for both a failed lookup and a reply without a variable. A number of -1 can also be a
// real value, so the leading flag is what tells them apart.
ScriptVariable emptyVariable() { return ScriptVariable{false, nullptr, nullptr, nullptr, nullptr, -1}; }

// Reads the same 32 bits as signed, so 0xFFFFFFFF becomes -1. Where -1 is also the failure result,
// as in getExecutionStatus, the return value alone cannot tell the two apart.
int32_t asSigned(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

// Only the low 16 bits of the port are kept: 70000 becomes 4464 and -1 becomes 65535. No
// connection is made here.
Pexmora::Pexmora(int32_t port)
    : port_(static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFF)),
      sleep_([](Milliseconds d) { std::this_thread::sleep_for(d); }) {}

// The host gives the object up with releaseIPexmora; an open connection goes with it rather
// than leaking its descriptor.
Pexmora::~Pexmora() = default;

// The reply time-out also applies to sending, since sendRequest passes the same value to sendAll.
void Pexmora::setTimeouts(Milliseconds connect, Milliseconds reply) {
  connectTimeout_ = connect;
  replyTimeout_ = reply;
}

bool Pexmora::connectServer() { return socket_.connectLoopback(port_, connectTimeout_); }

bool Pexmora::sendRequest(const Request& request) {
  const int error = socket_.sendAll(request.bytes(), replyTimeout_);
  if (error == 0) return true;
  // A success does not clear lastError_, so the text may be older than the latest operation.
  lastError_ = std::string("Failed to send request ") + commandName(request.command()) + "\nWSAGetLastError: " +
               std::to_string(error);
  // Part of the request may have gone out: the server could not make sense of what follows.
  socket_.close();
  return false;
}

// On success the reader stands right behind the code, ready for the command's own fields.
bool Pexmora::expectReplyCode(ReplyReader& reader, uint32_t command) {
  const uint32_t code = readReplyCode(reader);
  if (code == command + REPLY_CODE_OFFSET) return true;
  lastError_ = "Unexpected command return code: " + std::to_string(code) + " != " + commandName(command) + " + 256";
  // A reply that broke off within its code ends up here too; the second line of text tells it
  // apart from a whole but wrong code.
  if (reader.failed())
    lastError_ += std::string("\nIncomplete reply to ") + commandName(command) + ": " + reader.problem();
  // The rest of a reply we did not ask for has a layout we cannot know, so where the next
  // reply starts is lost: its bytes would be misread as the answer to the next command.
  socket_.close();
  return false;
}

// Must be given the reader whose read failed, as the text takes its problem from there. Operations
// after this need a new connectServer.
void Pexmora::dropConnection(const ReplyReader& reader, uint32_t command) {
  lastError_ = std::string("Incomplete reply to ") + commandName(command) + ": " + reader.problem();
  socket_.close();
}

// Used before anything is sent, so a refusal costs only the one operation and leaves the
// connection open.
bool Pexmora::checkText(const char* text, uint32_t command, const char* what) {
  if (text != nullptr) return true;
  lastError_ = std::string(commandName(command)) + ": no " + what + " given";
  return false;
}

// The callers rule out a null text beforehand. A refusal here also comes before sending and keeps
// the connection.
bool Pexmora::addText(Request& request, const char* text) {
  if (request.addText(text)) return true;
  lastError_ = std::string(commandName(request.command())) + ": a text is longer than a length field can hold";
  return false;
}

ServerVersions Pexmora::getVersions() {
  ServerVersions none{nullptr, nullptr, nullptr};
  Request request(OTXID_GET_VERSIONS, 0);
  if (!sendRequest(request)) return none;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_GET_VERSIONS)) return none;
  VersionFields fields;
  if (!readVersions(reader, fields)) {
    dropConnection(reader, OTXID_GET_VERSIONS);
    return none;
  }
  // The reply was complete but carried no versions: the connection stays open and the texts of an
  // earlier call stay valid.
  if (!fields.present) return none;
  for (int i = 0; i < 3; ++i) versions_[i] = std::move(fields.texts[i]);
  // These pointers hold until the next successful getVersions refills versions_ or the object is
  // released.
  return ServerVersions{versions_[0].c_str(), versions_[1].c_str(), versions_[2].c_str()};
}

bool Pexmora::setLogLevel(int level) {
  Request request(OTXID_SET_LOG_LEVEL, 1);
  request.addNumber(static_cast<uint32_t>(level));
  if (!sendRequest(request)) return false;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_SET_LOG_LEVEL)) return false;
  // The number after the code carries nothing; the code already confirmed the command.
  if (!readAcknowledgement(reader)) dropConnection(reader, OTXID_SET_LOG_LEVEL);
  // True even if the acknowledgement broke off and the connection was just closed, so a true
  // result does not promise that isConnected still holds.
  return true;
}

int Pexmora::startScriptByProject(const char* first, const char* second, const char* third, const char* fourth,
                                  const char* fifth) {
  const char* texts[5] = {first, second, third, fourth, fifth};
  Request request(OTXID_START_SCRIPT_BY_PROJECT, 5);
  // The null check has to stand before addText. One bad text ends the call with nothing sent, even
  // if the texts before it were already added.
  for (const char* text : texts)
    if (!checkText(text, OTXID_START_SCRIPT_BY_PROJECT, "script text") || !addText(request, text)) return -1;
  if (!sendRequest(request)) return -1;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_START_SCRIPT_BY_PROJECT)) return -1;
  OptionalNumber result;
  if (!readOptionalNumber(reader, 0, result)) {
    dropConnection(reader, OTXID_START_SCRIPT_BY_PROJECT);
    return -1;
  }
  return result.present ? asSigned(result.value) : -1;
}

int Pexmora::getExecutionStatus() {
  Request request(OTXID_GET_EXEC_STATE, 0);
  if (!sendRequest(request)) return -1;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_GET_EXEC_STATE)) return -1;
  OptionalNumber state;
  if (!readOptionalNumber(reader, 1, state)) {
    dropConnection(reader, OTXID_GET_EXEC_STATE);
    return -1;
  }
  // A complete reply without a state gives -1 like a failed exchange, which also ends
  // waitForFinish.
  return state.present ? asSigned(state.value) : -1;
}

bool Pexmora::abortScript() {
  Request request(OTXID_ABORT_SCRIPT, 0);
  if (!sendRequest(request)) return false;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_ABORT_SCRIPT)) return false;
  if (!readAcknowledgement(reader)) dropConnection(reader, OTXID_ABORT_SCRIPT);
  return true;
}

int Pexmora::getVariableCount(int n) {
  Request request(OTXID_GET_VARIABLE_COUNT, 2);
  // The requests of getVariableByIndex and getVariableByName open with the same 0 and n, so a
  // change to this order concerns all three.
  request.addNumber(0);
  request.addNumber(static_cast<uint32_t>(n));
  if (!sendRequest(request)) return -1;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_GET_VARIABLE_COUNT)) return -1;
  OptionalNumber count;
  if (!readOptionalNumber(reader, 1, count)) {
    dropConnection(reader, OTXID_GET_VARIABLE_COUNT);
    return -1;
  }
  return count.present ? asSigned(count.value) : -1;
}

ScriptVariable Pexmora::getVariableByIndex(int n, int index) {
  Request request(OTXID_GETVARIABLE_BY_INDEX, 3);
  request.addNumber(0);
  request.addNumber(static_cast<uint32_t>(n));
  request.addNumber(static_cast<uint32_t>(index));
  if (!sendRequest(request)) return emptyVariable();
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_GETVARIABLE_BY_INDEX)) return emptyVariable();
  VariableFields fields;
  if (!readVariableByIndex(reader, fields)) {
    dropConnection(reader, OTXID_GETVARIABLE_BY_INDEX);
    return emptyVariable();
  }
  if (!fields.present) return emptyVariable();
  // Refilled only after the last failure return, so pointers from an earlier lookup survive a
  // failed one. A successful lookup, by index or by name, replaces the name and both value texts
  // and ends the earlier pointers to them.
  indexText_ = std::move(fields.indexText);
  variableName_ = std::move(fields.name);
  firstText_ = std::move(fields.firstText);
  secondText_ = std::move(fields.secondText);
  return ScriptVariable{true,
                        indexText_.c_str(),
                        variableName_.c_str(),
                        firstText_.c_str(),
                        secondText_.c_str(),
                        asSigned(fields.number)};
}

ScriptVariable Pexmora::getVariableByName(int n, const char* name) {
  if (!checkText(name, OTXID_GET_VARIABLE_BY_NAME, "variable name")) return emptyVariable();
  // The caller may pass back a name that points into this object: copy it before anything
  // is refilled.
  std::string requested(name);
  Request request(OTXID_GET_VARIABLE_BY_NAME, 3);
  request.addNumber(0);
  request.addNumber(static_cast<uint32_t>(n));
  if (!addText(request, requested.c_str())) return emptyVariable();
  if (!sendRequest(request)) return emptyVariable();
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_GET_VARIABLE_BY_NAME)) return emptyVariable();
  VariableFields fields;
  if (!readVariableByName(reader, fields)) {
    dropConnection(reader, OTXID_GET_VARIABLE_BY_NAME);
    return emptyVariable();
  }
  if (!fields.present) return emptyVariable();
  // The name handed back is the one asked for, not one taken from the reply. indexText_ is left
  // alone, so the index text of an earlier getVariableByIndex stays valid.
  variableName_ = std::move(requested);
  firstText_ = std::move(fields.firstText);
  secondText_ = std::move(fields.secondText);
  return ScriptVariable{true,
                        nullptr,
                        variableName_.c_str(),
                        firstText_.c_str(),
                        secondText_.c_str(),
                        asSigned(fields.number)};
}

// The tag picks which value is sent: text for VALUE_TAG_STRING, otherwise number; the other one is
// ignored. With the string tag, text must not be null, which setStringVariableByName checks.
bool Pexmora::setVariable(const char* name, uint32_t tag, uint32_t number, const char* text) {
  Request request(OTXID_SET_VARIABLE_BY_NAME, 2);
  if (!addText(request, name)) return false;
  request.addNumber(tag);
  if (tag == VALUE_TAG_STRING) {
    if (!addText(request, text)) return false;
  } else {
    request.addNumber(number);
  }
  if (!sendRequest(request)) return false;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_SET_VARIABLE_BY_NAME)) return false;
  uint32_t status = 0;
  if (!reader.readNumber(status)) {
    // Without the server's status the value may or may not have been set.
    dropConnection(reader, OTXID_SET_VARIABLE_BY_NAME);
    return false;
  }
  // Any status but 0 means false, yet the reply was complete: the connection stays open and
  // lastError_ is not changed.
  return status == 0;
}

bool Pexmora::setStringVariableByName(const char* name, const char* value) {
  if (!checkText(name, OTXID_SET_VARIABLE_BY_NAME, "variable name") ||
      !checkText(value, OTXID_SET_VARIABLE_BY_NAME, "value"))
    return false;
  return setVariable(name, VALUE_TAG_STRING, 0, value);
}

bool Pexmora::setIntegerVariableByName(const char* name, int value) {
  if (!checkText(name, OTXID_SET_VARIABLE_BY_NAME, "variable name")) return false;
  // A negative value travels as its 32-bit pattern, for example -5 as 0xFFFFFFFB.
  return setVariable(name, VALUE_TAG_INTEGER, static_cast<uint32_t>(value), nullptr);
}

RuntimeError* Pexmora::getRuntimeErrors(int* count) {
  // Set first, so that every early return below, and an exception as well, leaves -1 behind.
  if (count != nullptr) *count = -1;
  Request request(OTXID_GET_RUNTIME_ERRORS, 0);
  if (!sendRequest(request)) return nullptr;
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  if (!expectReplyCode(reader, OTXID_GET_RUNTIME_ERRORS)) return nullptr;
  std::vector<RuntimeErrorFields> records;
  if (!readRuntimeErrors(reader, records)) {
    // The records of the last complete reply stay as they were.
    dropConnection(reader, OTXID_GET_RUNTIME_ERRORS);
    return nullptr;
  }
  // The store must be in place before the list is built and stay unchanged afterwards, because the
  // list's text pointers lead into its strings. The list and texts of the previous successful call
  // end here.
  errorStore_ = std::move(records);
  errorList_.clear();
  errorList_.reserve(errorStore_.size());
  for (const auto& r : errorStore_)
    errorList_.push_back(RuntimeError{asSigned(r.firstNumber), r.firstText.c_str(), asSigned(r.secondNumber),
                                      asSigned(r.thirdNumber), r.secondText.c_str(), r.thirdText.c_str(),
                                      r.fourthText.c_str()});
  if (count != nullptr) *count = static_cast<int>(errorList_.size());
  // No errors gives null with a count of 0, a failure null with -1; a host that passes no count
  // cannot tell them apart.
  return errorList_.empty() ? nullptr : errorList_.data();
}

int Pexmora::quitServer() {
  Request request(OTXID_QUIT_SERVER, 0);
  sendRequest(request);  // a failed send leaves its text; the missing reply below decides
  SocketReplySource source(socket_, replyTimeout_);
  ReplyReader reader(source, limits_);
  // Compared directly instead of through expectReplyCode, so a wrong code here writes no text of
  // its own to lastError_.
  if (readReplyCode(reader) != OTXID_QUIT_SERVER + REPLY_CODE_OFFSET) {
    socket_.close();  // out of step, as for any wrong reply code
    return -1;
  }
  readAcknowledgement(reader);  // the server may close before sending it
  int error = socket_.shutdownBoth();
  // Only EINPROGRESS is tried again, 100 ms apart. Any other result goes on to the close, whose
  // own result is what the caller gets.
  while (error == EINPROGRESS) {
    sleep_(kShutdownRetryInterval);
    error = socket_.shutdownBoth();
  }
  return socket_.close();
}

// Blocks the caller. With states 1, 1, 0 it sleeps twice and returns 0 after about a second plus
// three queries.
int Pexmora::waitForFinish() {
  for (;;) {
    const int state = getExecutionStatus();
    if (state == 0) return 0;
    // A failed query would fail again on every pass: give its result back instead of polling on.
    if (state == -1) return -1;
    sleep_(kStatePollInterval);
  }
}

// The pointer leads into lastError_, so the next failure that writes a text there ends it; copy
// the text to keep it.
const char* Pexmora::getLastErrorMsg() { return lastError_.c_str(); }

}  // namespace testseq
