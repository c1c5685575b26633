#include "client/ClientLoggerOperations.h"

#include "client/ClientSession.h"

ClientLoggerOperations::ClientLoggerOperations(ClientSession& session) : session_(session) {}
ClientLoggerOperations::~ClientLoggerOperations() = default;

int32_t ClientLoggerOperations::setInfoEvent(const char*) { return 0; }
int32_t ClientLoggerOperations::setMarker() { return 0; }
uint32_t ClientLoggerOperations::getCurrentLoggerTime() { return 0; }
int32_t ClientLoggerOperations::setTime(uint32_t) { return 0; }
void ClientLoggerOperations::flashDeviceLED() {}
int32_t ClientLoggerOperations::restartDevice(int32_t) { return 0; }
int32_t ClientLoggerOperations::shutdownDevice() { return 0; }
int32_t ClientLoggerOperations::getMemoryFillLevel(MemoryFillLevelInfo*) { return 0; }
int32_t ClientLoggerOperations::clearFaultMem(int32_t) { return 0; }
const char* ClientLoggerOperations::getCurrentLoggerTimeString() { return ""; }
int64_t ClientLoggerOperations::startOnlineMonitorSession() { return 0; }
int64_t ClientLoggerOperations::getQLXOffsetForMbnr(int32_t) { return 0; }
void ClientLoggerOperations::reportConversionProgress(uint32_t) {}
void ClientLoggerOperations::reportDownloadProgress(uint32_t) {}
void ClientLoggerOperations::rebuildQLXOffsets() {}
bool ClientLoggerOperations::sendCanMessageToTAF(const CANExtTraceMessage&, int32_t) { return false; }
bool ClientLoggerOperations::sendCanMessageToTAF(const CANExtTraceMessage&) { return false; }

IChannelList* ClientLoggerOperations::getLoggerChannels() { return nullptr; }
ITesttoolsChannelList* ClientLoggerOperations::getTesttoolsChannels() { return nullptr; }
int32_t ClientLoggerOperations::isUserAuthentificated(int32_t) { return 0; }
const char* ClientLoggerOperations::getPwdFile(int32_t) { return ""; }
int32_t ClientLoggerOperations::isPasswordProtectionSupported(int32_t) { return 0; }
int32_t ClientLoggerOperations::isNewClientAvailableOnDevice() { return 0; }
void ClientLoggerOperations::checkMinClientVersion(bool) {}
const char* ClientLoggerOperations::getQLXTmpDir() { return ""; }
const char* ClientLoggerOperations::getRequiredVersions() { return nullptr; }
void ClientLoggerOperations::setLogClassifier(const char*, const char*) {}
std::map<uint8_t, bool> ClientLoggerOperations::gatherEcuByteOrders() { return {}; }
