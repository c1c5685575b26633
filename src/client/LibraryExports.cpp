// The library-wide functions of the exported interface: those that need no client, the client
// factories and release, and the text encryption. Each catches everything: no exception ever
// reaches the host.

#include "KRNXClientLib/KRNXClientLib.h"

#include <exception>
#include <mutex>
#include <string>

#include "client/ClientPropertiesRegistry.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "client/DataEncryption.h"
#include "client/ExportSupport.h"
#include "client/KRNXClient.h"
#include "client/OfflineDataSetMembers.h"
#include "client/base/ClientLanguage.h"
#include "client/base/LibraryTempFolder.h"
#include "common/ClientLogHandler.h"
#include "common/LibraryVersion.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "platform/StructuredExceptionWrapper.h"

namespace LibraryExportHelpers {

using ExportSupport::kEmpty;
using ExportSupport::kErrorInvalidParameter;
using ExportSupport::logRefused;
using ExportSupport::registerClient;
using ExportSupport::text;

// The library temporary folder as getTempDir hands it out: rewritten only by setTempDir (and
// the first getTempDir), so a pointer stays valid until then.
struct TempDirText {
  std::mutex mutex;
  std::string text;
  bool read = false;
};
TempDirText& tempDirText() {
  static TempDirText t;
  return t;
}

// The result text of encryptData and decryptData, shared by both and by every thread; the lock
// only keeps two writers from tearing it apart.
struct CipherResult {
  std::mutex mutex;
  std::string text;
};
CipherResult& cipherResult() {
  static CipherResult r;
  return r;
}

const char* publishCipherResult(std::string result) {
  CipherResult& r = cipherResult();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.text = std::move(result);
  return r.text.c_str();
}

}  // namespace LibraryExportHelpers

extern "C" {

const char* getLibVersion(void) { return libraryVersion(); }

const char* getTempDir(void) {
  using namespace LibraryExportHelpers;
  try {
    TempDirText& t = tempDirText();
    const std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.read) {
      t.text = LibraryTempFolder::get();
      t.read = true;
    }
    return t.text.c_str();
  } catch (...) {
    return kEmpty;
  }
}

void setTempDir(const char* path) {
  using namespace LibraryExportHelpers;
  try {
    TempDirText& t = tempDirText();
    const std::lock_guard<std::mutex> lock(t.mutex);
    LibraryTempFolder::set(text(path));
    t.text = LibraryTempFolder::get();
    t.read = true;
  } catch (...) {
    logRefused("setTempDir", "The temporary folder could not be changed");
  }
}

void setLanguageID(int32_t language) {
  try {
    ClientLanguage::setLanguageID(language);
  } catch (...) {
  }
}

const char* getBusspecInstallationDir(void) { return LibraryExportHelpers::kEmpty; }

void writeLog(const char* text, const char* levelTag, const char* logName, const char* logSubName,
              const char* method) {
  try {
    ClientLogHandler::writeLogEntry(text, levelTag, logName, logSubName, method);
  } catch (...) {
  }
}

int writeLogFile(const char* path, int32_t maxSize, int32_t backups) {
  try {
    ClientLogHandler::setMaxLogFileSize(maxSize);
    ClientLogHandler::setNumberOfBackups(backups);
    return ClientLogHandler::openLogFile(LibraryExportHelpers::text(path)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

bool writeLogToCout(bool on) {
  try {
    return ClientLogHandler::setWriteToCout(on);
  } catch (...) {
    return false;
  }
}

bool writeLogToDebugView(bool on) {
  try {
    return ClientLogHandler::setWriteToDebugView(on);
  } catch (...) {
    return false;
  }
}

void addLogListener(KRNXLogListener listener) {
  try {
    if (listener) ClientLogHandler::addLogListener(listener);
  } catch (...) {
  }
}

void removeLogListener(KRNXLogListener listener) {
  try {
    ClientLogHandler::removeLogListener(listener);
  } catch (...) {
  }
}

int32_t getNumQLXMemberFromOfflineDataSet(const char* path, int32_t* count) {
  using namespace LibraryExportHelpers;
  if (!count) {
    logRefused("getNumQLXMemberFromOfflineDataSet", "No place for the count");
    return kErrorInvalidParameter;
  }
  try {
    return offlineDataSetMemberCount(text(path), *count);
  } catch (const std::exception& e) {
    logRefused("getNumQLXMemberFromOfflineDataSet", e.what());
    return kErrorInvalidParameter;
  } catch (...) {
    return kErrorInvalidParameter;
  }
}

struct OnlineLoggerInfo createEmptyOnlineLoggerInfo(void) {
  const char* empty = LibraryExportHelpers::kEmpty;
  OnlineLoggerInfo info{};
  info.ipAddress = info.name = info.mainboardNumber = info.serialNumber = empty;
  info.connectedWith = info.eth0Address = info.eth1Address = info.qlxName = empty;
  info.firmwareVersion = info.sfpAddress = empty;
  info.qlxNetworkId = -1;
  info.tcpPort = 20010;
  info.udpPort = 11001;
  info.ftpPort = 21;
  info.sfpPort = 5000;
  return info;
}

IClientProperties* createNewClientProperties(void) {
  try {
    return ClientPropertiesRegistry::create();
  } catch (...) {
    return nullptr;
  }
}

int freeClientPropertiesMemory(IClientProperties* properties) {
  try {
    ClientPropertiesRegistry::free(properties);
  } catch (...) {
  }
  return 0;
}

IConversionSet* createNewConversionSet(void) {
  try {
    return ConversionSetRegistry::create();
  } catch (...) {
    return nullptr;
  }
}

int freeConversionSetMemory(IConversionSet* set) {
  try {
    ConversionSetRegistry::free(set);
  } catch (...) {
  }
  return 0;
}

IKRNXClient* getKRNXClient(const char* instanceName) {
  using namespace LibraryExportHelpers;
  try {
    return registerClient(KRNXClient::create(text(instanceName)));
  } catch (...) {
    return nullptr;
  }
}

struct KRNXClientInterfaces getKRNXClient3(const char* logName, const char* logSubName) {
  using namespace LibraryExportHelpers;
  KRNXClientInterfaces views{nullptr, nullptr};
  try {
    KRNXClient* client = KRNXClient::create({}, text(logName), text(logSubName));
    if (registerClient(client)) {
      views.client = client;
      views.functions = client;
    }
  } catch (...) {
  }
  return views;
}

void release(IKRNXClient* client) {
  using namespace LibraryExportHelpers;
  try {
    if (!ExportSupport::unregisterClient(client)) {
      logRefused("release", "Not a live client handle: nothing released");
      return;
    }
    client->release();
  } catch (...) {
    logRefused("release", "The client could not be released");
  }
}

const char* getInstanceName(IKRNXClient* client) {
  using namespace LibraryExportHelpers;
  try {
    KRNXClient* c = ExportSupport::clientOf(client, "getInstanceName");
    return c ? c->getInstanceName() : kEmpty;
  } catch (...) {
    return kEmpty;
  }
}

int32_t setOfflineData(IKRNXClient* client, const char* path) {
  using namespace LibraryExportHelpers;
  try {
    KRNXClient* c = ExportSupport::clientOf(client, "setOfflineData");
    return c ? c->setOfflineData(path) : 0;
  } catch (...) {
    logRefused("setOfflineData", "Unknown exception occurred! ");
    return 0;
  }
}

int initialize(IKRNXClient* client) {
  using namespace LibraryExportHelpers;
  installStructuredExceptionTranslator();
  try {
    KRNXClient* c = ExportSupport::clientOf(client, "initialize");
    return c ? c->initialize() : 0;
  } catch (const StructuredExceptionWrapper& e) {
    logRefused("initialize", "Unhandled Exception occurred - create mini dump");
    const std::string path = writeMiniDump(e.getExceptionPointers());
    logRefused("initialize", path);
    // In place of a message box: the host's user learns where the record is from the log.
    logRefused("initialize", "Minidump create at " + path);
    return 0;
  } catch (...) {
    logRefused("initialize", "Unknown exception occurred! ");
    return 0;
  }
}

struct ErrorInfo getLastError(IKRNXClient* client) {
  using namespace LibraryExportHelpers;
  try {
    KRNXClient* c = ExportSupport::clientOf(client, "getLastError");
    return c ? c->getLastError() : ErrorInfo{kErrorInvalidParameter, kEmpty};
  } catch (...) {
    return ErrorInfo{kErrorInvalidParameter, kEmpty};
  }
}

const char* encryptData(const char* plainText, uint64_t keyValue) {
  using namespace LibraryExportHelpers;
  if (!plainText || !*plainText) return kEmpty;
  try {
    return publishCipherResult(DataEncryption::encrypt(plainText, keyValue));
  } catch (...) {
    return kEmpty;
  }
}

const char* decryptData(const char* cipherText, uint64_t keyValue) {
  using namespace LibraryExportHelpers;
  if (!cipherText) return kEmpty;
  try {
    std::string plain = DataEncryption::decrypt(cipherText, keyValue);
    if (plain.empty()) return kEmpty;
    return publishCipherResult(std::move(plain));
  } catch (...) {
    return kEmpty;
  }
}

}  // extern "C"
