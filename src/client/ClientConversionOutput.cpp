// The client's members that write a conversion's output files; the work is done by the output
// writer and the span router of the client's operations.

#include "client/ClientConversionOutput.h"

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"

int32_t ClientConversionOutput::maxOutputSizeMB() { return client_.session().settings().getMaxOutputSize(); }

bool ClientConversionOutput::isMidnightSplittingActive() {
  return client_.session().settings().isMidnightSplittingActive() != 0;
}

bool ClientConversionOutput::isConversionCancelled() { return client_.isConversionAborted(); }

void ClientConversionOutput::setLastError(int32_t code, const std::string& text) {
  errorCode_ = code;
  errorText_ = text;
  client_.setLastError(code, text);
}

std::string ClientConversionOutput::lastErrorText() {
  return ClientErrorTexts::getClientMessageText(errorCode_, errorText_);
}

void ClientConversionOutput::onStatusText(const std::string& text) {
  client_.session().listeners().onStatusText(text.c_str());
}

void ClientConversionOutput::writeLog(LogLevel level, std::string_view method, std::string_view text) {
  client_.session().writeLog(level, method, text);
}

bool KRNXClient::openTempTraceFile(ConversionFileWrapper* writer) {
  return conversionOutput_.writer().openTempTraceFile(writer);
}

bool KRNXClient::writeMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message) {
  return conversionOutput_.writer().writeMessage(table, message);
}

bool KRNXClient::writeAnalogMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message) {
  return conversionOutput_.writer().writeAnalogMessage(table, message);
}

bool KRNXClient::splitOutputFiles(const ConversionFileContainer& writers) {
  return conversionOutput_.writer().splitOutputFiles(writers);
}

bool KRNXClient::closeTraceFiles(const ConversionFileContainer& writers) {
  return conversionOutput_.writer().closeTraceFiles(writers);
}

bool KRNXClient::closeTraceFileGroup(const TraceFileManager::ChannelFiles& table) {
  return conversionOutput_.writer().closeTraceFileGroup(table);
}

void KRNXClient::writeMessageToSpanFiles(const MessageBase& message, const std::vector<ConversionSpan>& spans,
                                         TraceFileManager& manager, std::vector<bool>& closed,
                                         std::vector<uint64_t>& nextSplit, const std::string& timeZone) {
  conversionOutput_.router().writeMessageToSpanFiles(message, spans, manager, closed, nextSplit, timeZone);
}

uint64_t KRNXClient::getNextLocalMidnight(uint64_t t, const std::string& timeZone) {
  return SpanFileRouter::getNextLocalMidnight(t, timeZone);
}

const std::vector<std::string>& KRNXClient::temporaryOutputFiles() const {
  return conversionOutput_.writer().temporaryOutputFiles();
}
