#include "tracefiles/OfflineDataBase.h"

#include "platform/ArchiveZipWriter.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataListener.h"

namespace {
int32_t offlineDataBaseEnglish() { return 1; }
OfflineDataBase::LanguageFunction offlineDataBaseLanguage = &offlineDataBaseEnglish;
}  // namespace

void OfflineDataBase::setLanguageFunction(LanguageFunction function) {
  offlineDataBaseLanguage = function ? function : &offlineDataBaseEnglish;
}

OfflineDataBase::OfflineDataBase(const LogInstance* parent, OfflineDataType setType, std::string version,
                                 uint32_t maxSizeMB)
    : LogInstance(parent),
      type(setType),
      rdbVersion(std::move(version)),
      maxZipSizeMB(maxSizeMB),
      maxZipSize(static_cast<uint64_t>(maxSizeMB) * 1048576ull) {}

OfflineDataBase::~OfflineDataBase() = default;

bool OfflineDataBase::create(const std::string&, const std::string&, bool) { return false; }
bool OfflineDataBase::initFromOfflineDataset(DownloadResumeInfo*, const std::string&) { return false; }
bool OfflineDataBase::close() { return false; }
bool OfflineDataBase::addDefaultFiles(const FileList&) { return true; }
bool OfflineDataBase::addLocalFile(const std::string&, const std::string&, bool, bool, bool) { return false; }
void OfflineDataBase::addListener(OfflineDataListener* listener) { listeners.push_back(listener); }
void OfflineDataBase::setClusterTable(const QLXTbl& table) {
  clusterTable = table;
  isCluster = true;
}
uint32_t OfflineDataBase::getLastError(std::string& path) const {
  path = lastErrorPath;
  return lastErrorCode;
}
std::string OfflineDataBase::getFirstPart() const { return parts.empty() ? std::string() : parts.front(); }
bool OfflineDataBase::isSplitted() const { return type.isZip() && parts.size() > 1; }
std::string OfflineDataBase::getAbortedNameRegex() {
  return offlineDataBaseLanguage() == 1 ? "_[(](\\d+[.])*Aborted[)]" : "_[(](\\d+[.])*Abbruch[)]";
}
bool OfflineDataBase::hasAbortedMarker(const std::string&) { return false; }
std::string OfflineDataBase::removeAbortedMarkers(const std::string& name) { return name; }
bool OfflineDataBase::renameSet(const std::string&) { return false; }
bool OfflineDataBase::moveRdbFileAside() { return true; }
std::string OfflineDataBase::appendTmpSuffix(const std::string& path) { return path + ".tmp"; }
std::string OfflineDataBase::removeTmpSuffix(const std::string& path) { return path; }
void OfflineDataBase::removeConfigFolder() {}
bool OfflineDataBase::splitZip(uint32_t*) { return true; }
void OfflineDataBase::writeSplitInfo(bool) {}
void OfflineDataBase::writeSplitFiles(const std::string&) {}
std::string OfflineDataBase::makeNextPartName(const std::string& name) { return name; }
std::string OfflineDataBase::setOriginName(const std::string& path) { return path; }
std::string OfflineDataBase::collectEarlierParts() { return originName; }
bool OfflineDataBase::zipStreamGood() const { return zipStream && zipStream->isGood(); }
uint64_t OfflineDataBase::zipWritePosition() const { return zipStream ? zipStream->position() : 0; }
void OfflineDataBase::forgetZipStreams() {
  if (zipStream) zipStream->discard();
  zipStream.reset();
}
bool OfflineDataBase::beginZipEntry(const std::string&) { return false; }
bool OfflineDataBase::writeZip(const void*, size_t) { return false; }
void OfflineDataBase::setLastError(uint32_t code, const std::string& path) {
  lastErrorCode = code;
  lastErrorPath = path;
}
void OfflineDataBase::notifyRenamed(const std::string& oldPath, const std::string& newPath) {
  for (OfflineDataListener* l : listeners) l->offlineDataRenamed(oldPath, newPath);
}
bool OfflineDataBase::openZipPart(const std::string&) { return false; }
bool OfflineDataBase::initZipFromOfflineDataset(const std::string&) { return false; }
bool OfflineDataBase::initFolderFromOfflineDataset(const std::string&) { return false; }
bool OfflineDataBase::completeZipPart() { return false; }
