#include "client/PrivListenerFuncWrapper.h"

// A null entry gives the answer of an empty listener list: continue, no answer.

void PrivListenerFuncWrapper::onPrivateNotice(void* subject) {
  if (table_->onPrivateNotice != nullptr) table_->onPrivateNotice(subject);
}

void PrivListenerFuncWrapper::onFirmwareUpdateReconnected(bool reconnected) {
  if (table_->onFirmwareUpdateReconnected != nullptr) table_->onFirmwareUpdateReconnected(reconnected);
}

void PrivListenerFuncWrapper::onMemberFirmwareUpdateProgress(int percent, int step, int subStep, const char* text,
                                                             int mainboardNumber) {
  if (table_->onMemberFirmwareUpdateProgress != nullptr)
    table_->onMemberFirmwareUpdateProgress(percent, step, subStep, text, mainboardNumber);
}

void PrivListenerFuncWrapper::onMemberFirmwareUpdateError(int code, int mainboardNumber) {
  if (table_->onMemberFirmwareUpdateError != nullptr) table_->onMemberFirmwareUpdateError(code, mainboardNumber);
}

int PrivListenerFuncWrapper::onMemberBugReportProgress(int percent, const char* text, int mainboardNumber) {
  return table_->onMemberBugReportProgress != nullptr
             ? table_->onMemberBugReportProgress(percent, text, mainboardNumber)
             : 1;
}

void PrivListenerFuncWrapper::onMemberFirmwareUpdateReconnected(bool reconnected, int mainboardNumber) {
  if (table_->onMemberFirmwareUpdateReconnected != nullptr)
    table_->onMemberFirmwareUpdateReconnected(reconnected, mainboardNumber);
}

void PrivListenerFuncWrapper::onXcpDeviceAnalysisProgress(int percent, const char* text) {
  if (table_->onXcpDeviceAnalysisProgress != nullptr) table_->onXcpDeviceAnalysisProgress(percent, text);
}

void PrivListenerFuncWrapper::onPrivateText(void* subject) {
  if (table_->onPrivateText != nullptr) table_->onPrivateText(subject);
}

void PrivListenerFuncWrapper::onOutputRenamed(const char* oldPath, const char* newPath) {
  if (table_->onOutputRenamed != nullptr) table_->onOutputRenamed(oldPath, newPath);
}

void PrivListenerFuncWrapper::onLastRecord(const uint8_t* bytes, int length) {
  if (table_->onLastRecord != nullptr) table_->onLastRecord(bytes, length);
}

void* PrivListenerFuncWrapper::onPrivateRequest(void* subject, void* argument) {
  return table_->onPrivateRequest != nullptr ? table_->onPrivateRequest(subject, argument) : nullptr;
}

void PrivListenerFuncWrapper::onPrivateSignal(void* subject) {
  if (table_->onPrivateSignal != nullptr) table_->onPrivateSignal(subject);
}
