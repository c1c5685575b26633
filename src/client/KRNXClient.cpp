#include "client/KRNXClient.h"

#include <new>

#include "device/base/LoggerDetector.h"
#include "device/base/UDPMessageThread.h"

KRNXClient* KRNXClient::create(const std::string& instanceName, const std::string& logName,
                               const std::string& logSubName) {
  return new (std::nothrow) KRNXClient(instanceName, logName, logSubName);
}

KRNXClient::KRNXClient(const std::string& instanceName, const std::string& logName, const std::string& logSubName)
    : session_(instanceName, logName, logSubName) {}

KRNXClient::~KRNXClient() = default;

void KRNXClient::scanNetworkForLogger() {}
void KRNXClient::activateGatewayLoggerDetection() {}
void KRNXClient::setDevice(const OnlineLoggerInfo*) {}
void KRNXClient::setQLXCluster(const QLXClusterList*) {}
int32_t KRNXClient::setOfflineData(const char*) { return 1; }
int32_t KRNXClient::connectLogger() { return connectLoggerKA(1); }
int32_t KRNXClient::connectLoggers(int32_t, const OnlineLoggerInfo*) { return 0; }
void KRNXClient::disconnectLogger() {}
int32_t KRNXClient::isConnected() { return 0; }
void KRNXClient::registerFactories() {}
int32_t KRNXClient::initialize() { return 0; }
const char* KRNXClient::getInstanceName() { return session_.instanceName().c_str(); }
int32_t KRNXClient::getInstanceId() { return session_.instanceNumber(); }
void KRNXClient::keepLoggerAlive(const char*) {}
void KRNXClient::stopKeepLoggerAlive(const char*) {}
const OnlineLoggerInfo* KRNXClient::getOnlineLoggerInfo(const char*) { return &onlineLoggerInfoPlain_; }
void KRNXClient::addListener(IKRNXClientListener* listener) { session_.listeners().addListener(listener); }
void KRNXClient::removeListener(IKRNXClientListener* listener) { session_.listeners().removeListener(listener); }
ErrorInfo KRNXClient::getLastError() { return ErrorInfo{0, ""}; }
void KRNXClient::release() { delete this; }
IClientProperties* KRNXClient::getClientProperties() { return nullptr; }
void KRNXClient::setClientProperties(const IClientProperties*) {}
void KRNXClient::saveProperties(const char*) {}
void KRNXClient::loadProperties(const char*) {}
void KRNXClient::enableClientLogOutput() {}
void KRNXClient::setInstanceTempDir(const std::string&) {}
uint32_t KRNXClient::getMbHWVariant() { return 0; }
int32_t KRNXClient::forwardBugReportProgress(uint8_t, std::string, int32_t) { return 1; }
void KRNXClient::updateDeviceInfos(OnlineLoggerInfo) {}
int32_t KRNXClient::connectLoggerKA(int32_t) { return 0; }
int32_t KRNXClient::initOnlineForConfig() { return 0; }
int32_t KRNXClient::initFromInstance(IKRNXClient*) { return 1; }
void KRNXClient::interruptInit() {}
uint32_t KRNXClient::readMainboardNr() { return 0; }
void KRNXClient::addPrivateListener(IKRNXClientPrivateListener* listener) {
  session_.listeners().addPrivateListener(listener);
}
void KRNXClient::removePrivateListener(IKRNXClientPrivateListener* listener) {
  session_.listeners().removePrivateListener(listener);
}
int32_t KRNXClient::makeXcpOnCanDeviceAnalysis(const XCPDeviceInfo*) { return 0; }
void KRNXClient::scanTerminalNetwork() {}
void KRNXClient::complexFilterFDA(int32_t flag) { session_.complexFilterFDA().store(flag != 0); }
void KRNXClient::onLoggerDetected(LoggerConnectionInfo&) {}
bool KRNXClient::onLoggerDisappeared(LoggerConnectionInfo&) { return true; }
void KRNXClient::onLoggerStateChanged(LoggerConnectionInfo&) {}
bool KRNXClient::onFileTransferConnectionBroken(const std::string&) { return true; }
void KRNXClient::onFileTransferConnectionStable(const std::string&) {}
bool KRNXClient::isDownloadCancelled() { return false; }
bool KRNXClient::requestMissingSFPIps(const std::vector<uint32_t>&) { return true; }
void KRNXClient::completeConnectionInfo(LoggerConnectionInfo&) {}
int32_t KRNXClient::onOutputFileExists(const std::string&) { return 1; }
bool KRNXClient::allTransfersStable() const { return true; }
