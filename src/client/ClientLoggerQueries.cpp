#include "client/ClientLoggerQueries.h"

#include "client/ClientSession.h"

ClientLoggerQueries::ClientLoggerQueries(ClientSession& session) : session_(session) {}
ClientLoggerQueries::~ClientLoggerQueries() = default;

int32_t ClientLoggerQueries::downloadFile(const char*, const char*, uint32_t) { return 0; }
int32_t ClientLoggerQueries::uploadFile(const char*, const char*, uint32_t) { return 0; }
int32_t ClientLoggerQueries::fileExists(const char*, uint32_t) { return -1; }
int32_t ClientLoggerQueries::extractArchive(const char*, const char*) { return 0; }
int32_t ClientLoggerQueries::cpyDLLsToWine(int32_t, const char*, int32_t) { return 0; }
const char* ClientLoggerQueries::getWineDLLList(int32_t) { return nullptr; }
const char* ClientLoggerQueries::getKeyForSeed(const char*, uint8_t, uint8_t, const char*, int32_t) { return nullptr; }
uint8_t ClientLoggerQueries::getSeedKeyErrorType() { return 255; }
int32_t ClientLoggerQueries::setPwdFile(const char*, int32_t) { return 0; }

const IRdbEventList* ClientLoggerQueries::getEventList() { return nullptr; }
const IRdbTraceBlockList* ClientLoggerQueries::getTraceBlockList() { return nullptr; }
int32_t ClientLoggerQueries::synchronizeRdb() { return 0; }
const char* ClientLoggerQueries::getReferenceDataBasePath() { return ""; }
const char* ClientLoggerQueries::getConfigPath() { return ""; }
const char* ClientLoggerQueries::getDeviceName() { return ""; }
int32_t ClientLoggerQueries::getVersions(MemberValueRecord*) { return 0; }
const char* ClientLoggerQueries::getQDTVersion() { return ""; }
IFalseMeasureSignalList* ClientLoggerQueries::getFalseMeasureSignals() { return nullptr; }
const char* ClientLoggerQueries::getFWVersion() { return ""; }
bool ClientLoggerQueries::stopDataLogging() { return false; }
bool ClientLoggerQueries::startDataLogging() { return false; }
int32_t ClientLoggerQueries::getExtHWVariant() { return 0; }
const char* ClientLoggerQueries::getDiagSignal(const char*) { return nullptr; }
const char* ClientLoggerQueries::getAllDiagSignals() { return nullptr; }
int32_t ClientLoggerQueries::getLoggerStatus() { return -1; }
int32_t ClientLoggerQueries::writeLogText(const char*) { return 0; }
const char* ClientLoggerQueries::readCurrentTimeZone() { return ""; }
const char* ClientLoggerQueries::getCurrentLoggerTimeZone() { return ""; }
const char* ClientLoggerQueries::getLastDownloadedOfflinePath() { return ""; }
const ccp_xcp::XCPEventChannelList* ClientLoggerQueries::getXCPEventChannelsFromLogger() { return nullptr; }
uint64_t ClientLoggerQueries::getLiveDownloadMaxBlockId() { return 0; }
uint64_t ClientLoggerQueries::getLiveDownloadMaxBlockEndTime() { return 0; }
const char* ClientLoggerQueries::getVersionString() { return ""; }
const char* ClientLoggerQueries::getQLXName() { return ""; }
int32_t ClientLoggerQueries::getConfigPaths(MemberValueRecord*, uint32_t) { return 0; }
