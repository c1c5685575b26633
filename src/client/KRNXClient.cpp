// The client's lifecycle (creation, initialisation, take-over, release), its settings access, its
// last error and listener registration. Set-up, connection and discovery: KRNXClientConnection.cpp.

#include "client/KRNXClient.h"

#include <exception>
#include <new>
#include <utility>

#include "client/ClientPropertiesRegistry.h"
#include "client/OutputFormatRegistration.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/KRNXClientException.h"
#include "common/CommonFunc.h"
#include "common/IniFile.h"
#include "common/LibraryVersion.h"
#include "conversion/base/FormatRegistry.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/LoggerDetector.h"
#include "device/base/UDPMessageThread.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "platform/StructuredExceptionWrapper.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/XCPDeviceInfo.h"

namespace {

#if defined(__x86_64__)
constexpr const char* kArchitecture = "x64";
#elif defined(__aarch64__)
constexpr const char* kArchitecture = "arm64";
#else
constexpr const char* kArchitecture = "x86";
#endif

// The value of an integer key of the loggers' version texts ("key=value" items separated by ";").
uint32_t versionValue(const std::string& versions, const std::string& key) {
  // IniFile reads one item a line, so the separators become line breaks in a copy and the caller's
  // text stays as it was. For "mb HWVariant=3;mb SN=1234" the parser sees two lines, and a look-up
  // of "mb SN" gives 1234. An absent key gives the default 0, which callers cannot tell from a
  // stored 0.
  std::string lines = versions;
  for (char& c : lines) {
    if (c == ';') c = '\n';
  }
  IniFile ini;
  ini.loadFromString(lines, true);
  return static_cast<uint32_t>(ini.getInt("", key, 0));
}

}  // namespace

// ---- creation and release ----------------------------------------------------------------

KRNXClient* KRNXClient::create(const std::string& instanceName, const std::string& logName,
                               const std::string& logSubName) {
  // A constructor that throws leaves no half-made client: the language destroys the finished
  // members and frees the storage. The host sees a null, which ExportSupport::registerClient hands
  // on as null too.
  try {
    return new KRNXClient(instanceName, logName, logSubName);
  } catch (const std::exception&) {
    return nullptr;
  }
}

KRNXClient::KRNXClient(const std::string& instanceName, const std::string& logName, const std::string& logSubName)
    : session_(instanceName, logName, logSubName) {
  session_.logInfo("KRNXClient::KRNXClient", "Created new KRNXClient instance (" + session_.instanceName() +
                                                 "), version " + libraryVersion() + " (" + kArchitecture + ")");
}

void KRNXClient::release() {
  {
    // From another host thread this waits until the running operation is done. The block ends
    // before the delete because the lock object refers to session_, which dies with the client,
    // and because the destructor takes the same lock itself.
    const ClientSession::Lock lock(session_);
    if (!lock) {
      // Only a listener of a running operation gets here: ending the client under that
      // operation would pull its objects away. The client stays.
      session_.logError("KRNXClient::release",
                        "Release of " + session_.instanceName() + " refused: an operation of it is running");
      return;
    }
    session_.logInfo("KRNXClient::release", "Release KRNXClient object " + session_.instanceName());
  }
  delete this;
}

// Ownership moves to locals under both locks, the client lock first and detectorMutex_ second. The
// waiting for threads then happens with neither held, so a thread that needs one of them to finish
// can still get it.
KRNXClient::~KRNXClient() {
  std::unique_ptr<LoggerDetector> detector;
  std::map<std::string, std::unique_ptr<UDPMessageThread>> senders;
  {
    const ClientSession::Lock lock(session_);
    const std::lock_guard<std::mutex> detectorLock(detectorMutex_);
    detector = std::move(detector_);
    senders = std::move(keepAliveSenders_);
  }
  // Stopped outside the client lock: each waits for its thread.
  if (detector) {
    // The thread has to be over before the detector is closed, hence this order.
    detector->stopThread();
    detector->close();
  }
  // Spelled out to fix the order: left to the end of the scope, the senders would go first. Either
  // way both are gone before the members are destroyed, so session_ is still whole while the
  // threads wind down.
  detector.reset();
  senders.clear();
  // The session then drops the loggers and removes the working folder.
}

void KRNXClient::registerFactories() {
  // Entries that exist stay as they are.
  registerAllMessageFactories();
  registerProtocolMessageFactories();
  registerOutputFormats();
}

IFormatList* KRNXClient::getAvailableFormats() {
  const ClientSession::Lock lock(session_);
  if (!lock) return nullptr;
  // One list for every client of the process: it only reads the process-wide registry.
  return &registeredFormatList();
}

// ---- initialisation ----------------------------------------------------------------------

template <class Body>
int32_t KRNXClient::guarded(const char* method, Body&& body) {
  // Has to come before the body, so that a structured exception raised in it arrives as the
  // wrapper caught below. Unlike ExportSupport::guarded, which logs and returns a given value,
  // this one also stores a last error that the host can read. initialize and initOnlineForConfig
  // call it with the client lock held, so the error is stored under that lock.
  installStructuredExceptionTranslator();
  try {
    return body();
  } catch (const KRNXClientException& e) {
    session_.setLastError(e.getErrorCode(), e.getErrorText());
  } catch (const StructuredExceptionWrapper& e) {
    session_.logError(method, "Unhandled Exception occurred - create mini dump");
    // The dump is written inside the handler, while the exception object holding the pointers
    // still exists. The returned text serves twice: as the detail of error 101 and as a second log
    // line.
    const std::string dump = writeMiniDump(e.getExceptionPointers());
    session_.setLastError(101, dump);
    session_.logError(method, dump);
  } catch (const std::exception&) {
    session_.logError(method, "Unknown exception occurred! ");
    session_.setLastError(51, "Unknown exception occurred! ");
  }
  return 0;
}

int32_t KRNXClient::initialize() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  // Asked before the device is touched, so a lack of space ends the call without a logger being
  // contacted or a data set being read.
  if (!session_.checkWorkingFolderSpace()) return 0;
  return guarded("KRNXClient::initialize", [this] {
    DeviceInterface* device = session_.deviceInterface();
    if (device == nullptr) {
      session_.setLastError(ClientSession::kErrorInvalidCall, "No logger or offline data set given");
      return 0;
    }
    const std::string offlinePath = device->getOfflineDataPath();
    // The path decides the branch: without one the device is a logger or a cluster and is
    // initialised online, otherwise its data set is read. initOnline has finished before
    // finishOnlineInit starts, so the error picked up there is the one this attempt left.
    if (offlinePath.empty()) return finishOnlineInit(*device, device->initOnline(true));
    if (!device->initOffline()) {
      session_.takeLastErrorFromDevice(*device);
      return 0;
    }
    // Reached on success alone. A failed offline initialisation leaves the former image path and
    // state in place. State 2 stands for offline, state 1 for online.
    session_.deviceImagePath() = device->getTmpImageFolder();
    session_.setInitState(2);
    return 1;
  });
}

int32_t KRNXClient::initOnlineForConfig() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  if (!session_.checkWorkingFolderSpace()) return 0;
  return guarded("KRNXClient::initOnlineForConfig", [this] {
    DeviceInterface* device = session_.requireDeviceInterface();
    if (device == nullptr) return 0;
    // Differs from initialize in the false handed to initOnline and in having no offline branch.
    // Outcome and state are settled by the same finishOnlineInit.
    return finishOnlineInit(*device, device->initOnline(false));
  });
}

// Common end of both online initialisations. A success records the image folder and state 1. A
// failure moves the device's error into the session and returns 0; with kErrorInconsistentFirmware
// the state still becomes 1, while the image path keeps its former value.
int32_t KRNXClient::finishOnlineInit(DeviceInterface& device, bool succeeded) {
  if (succeeded) {
    session_.deviceImagePath() = device.getTmpImageFolder();
    session_.setInitState(1);
    return 1;
  }
  // A cluster whose loggers run different firmware stays usable online.
  if (session_.takeLastErrorFromDevice(device) == kErrorInconsistentFirmware) session_.setInitState(1);
  return 0;
}

int32_t KRNXClient::initFromInstance(IKRNXClient* other) {
  // Gives null for a null pointer and for an IKRNXClient that is not a KRNXClient, so both end in
  // the same error.
  auto* source = dynamic_cast<KRNXClient*>(other);
  if (source == nullptr) {
    session_.setLastError(kErrorInvalidParameter, "No client to take over");
    return 0;
  }
  // Past this line the two sessions are different ones. Without it, the client would drop its own
  // device below and then find nothing to copy.
  if (source == this) return 1;
  // Both clients stay still while one takes over the other; the locks are taken in one order
  // for every pair, so two take-overs in opposite directions cannot wait for each other.
  ClientSession& first = this < source ? session_ : source->session_;
  // With clients at 0x1000 and 0x2000, a take-over in either direction locks the session of the
  // one at 0x1000 first.
  ClientSession& second = this < source ? source->session_ : session_;
  const ClientSession::Lock firstLock(first);
  if (!firstLock) return 0;
  const ClientSession::Lock secondLock(second);
  if (!secondLock) return 0;

  // The old device goes before the working folder changes under it. From here on the earlier
  // device is lost, even if a later step throws.
  session_.replaceDevice(nullptr);
  session_.shareWorkingFolder(source->session_);
  const std::string folder = session_.workingFolder();

  // Built aside and handed to the session once it is complete, so each successful exit below ends
  // with replaceDevice.
  auto device = std::make_shared<ClientSession::Device>();
  const LogInstance identity = session_.logIdentity();
  device->members = std::make_unique<QLXMemberList>(&identity);
  if (QLXMemberList* sourceMembers = source->session_.members()) {
    for (const auto& sourceMember : *sourceMembers) {
      // Each logger gets an object of its own, made with empty connection data and then filled
      // from the source's. The listeners are set before that, so whatever it reports already goes
      // to this client's hosts. The new objects log under this client's identity.
      auto member = std::make_unique<QLXMember>(&identity, LoggerConnectionInfo());
      member->setClientListener(&session_.listeners());
      member->initFromInstance(*sourceMember);
      // The list takes over ownership from the unique_ptr.
      device->members->addMember(member.release());
    }
  }
  // Set before the early exits, so the state is taken over in those cases too.
  session_.setInitState(source->session_.initState());
  DeviceInterface* sourceDevice = source->session_.deviceInterface();
  if (sourceDevice == nullptr) {
    session_.replaceDevice(std::move(device));
    return 1;
  }
  const int32_t kind = sourceDevice->getInterfaceType();
  // For a device of another kind the loggers and the state are taken over, but no device interface
  // is made.
  if (kind != DeviceInterface::kSingleLogger && kind != DeviceInterface::kCluster) {
    session_.replaceDevice(std::move(device));
    return 1;
  }
  device->device = makeDeviceInterface(*device->members, kind == DeviceInterface::kCluster);
  device->device->initFromInstance(*sourceDevice);
  // Set after the take-over, so that this client's folder replaces whatever the source brought
  // along. The image path is read after that for the same reason.
  device->device->setTempDirectory(folder);
  if (IImage* image = device->device->getDeviceImage()) image->setTempBaseDir(folder);
  session_.deviceImagePath() = device->device->getTmpImageFolder();
  session_.replaceDevice(std::move(device));
  return 1;
}

// ---- readings of the version texts -------------------------------------------------------

uint32_t KRNXClient::getMbHWVariant() {
  // The loggers are asked without the client lock: readers must not wait for a logger.
  const std::string versions = session_.versionsText();
  const ClientSession::Lock lock(session_);
  // A 0 can mean a refused lock as well as an absent key.
  if (!lock) return 0;
  return versionValue(versions, "mb HWVariant");
}

uint32_t KRNXClient::readMainboardNr() {
  const std::string versions = session_.versionsText();
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  return versionValue(versions, "mb SN");
}

int32_t KRNXClient::makeXcpOnCanDeviceAnalysis(const XCPDeviceInfo* device) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  if (device == nullptr) {
    session_.setLastError(kErrorInvalidParameter, "No device description");
    return 0;
  }
  QLXMemberList* members = session_.members();
  // In a cluster the first logger alone does the analysis.
  QLXMember* first = members != nullptr ? members->first() : nullptr;
  if (first == nullptr) {
    session_.setLastError(ClientSession::kErrorInvalidCall, "No logger given");
    return 0;
  }
  // The analysis gets a copy, so the host's const record stays as it was. The two texts end with
  // this call; the event channels stay in the session.
  XCPDeviceInfo description = *device;
  std::string configText1;
  std::string configText2;
  return first->getLoggerCommunication().makeXcpOnCanOnlineAnalysis(description, session_.xcpEventChannels(),
                                                                    configText1, configText2)
             ? 1
             : 0;
}

// ---- settings ----------------------------------------------------------------------------

IClientProperties* KRNXClient::getClientProperties() {
  const ClientSession::Lock lock(session_);
  if (!lock) return nullptr;
  ClientPropertiesWrapper* copy = ClientPropertiesRegistry::create();
  // The host edits a copy: the client's settings change when it is handed back through
  // setClientProperties.
  if (copy != nullptr) *copy = session_.settings();
  return copy;
}

void KRNXClient::setClientProperties(const IClientProperties* properties) {
  // Null and foreign implementations both become null here and are ignored with a warning; the old
  // settings stay.
  const auto* given = dynamic_cast<const ClientPropertiesWrapper*>(properties);
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  if (given == nullptr) {
    session_.logWarning("KRNXClient::setClientProperties", "No settings object of this library given: ignored");
    return;
  }
  session_.settings() = *given;
}

void KRNXClient::saveProperties(const char* path) {
  const std::string target = path != nullptr ? path : "";
  if (target.empty()) {
    session_.logWarning("KRNXClient::saveProperties", "No path given: nothing saved");
    return;
  }
  std::string parent;
  // Missing folders are made first: for "out/a/settings.xml" that is "out/a". A bare file name has
  // no parent to make.
  if (CommonFunc::getParentDirectory(target, parent) && !parent.empty()) CommonFunc::createDirectories(parent);
  // Asked before the client lock is taken, so that the listener may call back into the client.
  if (CommonFunc::pathExists(target) && onOutputFileExists(target) <= 0) return;
  // Reached when the file is new or the listeners answered 1 or 2. The answers 0, -1 and -2 have
  // returned above with the existing file untouched.
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  session_.settings().save(target);
}

void KRNXClient::loadProperties(const char* path) {
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  session_.settings().load(path != nullptr ? path : "");
}

// A switch of the log handler, not of this client: the output of all clients in the process is
// affected.
void KRNXClient::enableClientLogOutput() { ClientLogHandler::setWriteToCout(true); }

const char* KRNXClient::getInstanceName() {
  // Fixed at creation: no lock needed.
  return session_.instanceName().c_str();
}

int32_t KRNXClient::getInstanceId() { return session_.instanceNumber(); }

void KRNXClient::setInstanceTempDir(const std::string& baseFolder) {
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  session_.moveWorkingFolder(baseFolder);
  // The device keeps a folder setting of its own and would go on using the old one. It is given
  // the session's folder as it stands after the move, not baseFolder itself.
  if (DeviceInterface* device = session_.deviceInterface()) device->setTempDirectory(session_.workingFolder());
}

// Takes no client lock, so it can be switched while an operation runs. Any non-zero flag counts as
// on.
void KRNXClient::complexFilterFDA(int32_t flag) { session_.complexFilterFDA().store(flag != 0); }

// ---- last error --------------------------------------------------------------------------

ErrorInfo KRNXClient::getLastError() {
  const ClientSession::Lock lock(session_);
  // Without the lock (inside a listener while another operation runs) only the client's own
  // record is read: the loggers' records belong to the running operation.
  if (lock && session_.peekErrorCode() == 0) {
    // The sources are asked in order: the client's own record, the device, then the loggers in
    // member order. A later one is asked while no error has been found so far.
    if (DeviceInterface* device = session_.deviceInterface()) session_.takeLastErrorFromDevice(*device);
    if (session_.peekErrorCode() == 0) {
      if (QLXMemberList* members = session_.members()) {
        for (const auto& member : *members) {
          // The first logger with an error ends the search. If the second and third of three
          // failed, this call reports the second's.
          if (session_.takeLastErrorFromMember(*member) != 0) break;
        }
      }
    }
  }
  std::string detail;
  const int32_t code = session_.takeStoredError(detail);
  if (code == 0) return ErrorInfo{0, ""};
  // ErrorInfo carries a bare pointer, so the text is stored in the session; a local string would
  // be gone on return.
  return ErrorInfo{code, session_.storeMessage(ClientErrorTexts::getClientMessageText(code, detail))};
}

// ---- listeners ---------------------------------------------------------------------------

// Registration takes no client lock: a removal waits for running listener calls, which may
// themselves be waiting for an operation that holds the client lock.
void KRNXClient::addListener(IKRNXClientListener* listener) { session_.listeners().addListener(listener); }
void KRNXClient::removeListener(IKRNXClientListener* listener) { session_.listeners().removeListener(listener); }
void KRNXClient::addPrivateListener(IKRNXClientPrivateListener* listener) {
  session_.listeners().addPrivateListener(listener);
}
void KRNXClient::removePrivateListener(IKRNXClientPrivateListener* listener) {
  session_.listeners().removePrivateListener(listener);
}

// An answer of 0 also raises conversionAborted_, since it cancels the whole operation. The other
// answers, the keeping ones -1 and -2 included, are passed back for the caller to act on.
int32_t KRNXClient::onOutputFileExists(const std::string& path) {
  const int32_t answer = session_.listeners().onFileExists(path.c_str());
  if (answer == 0) conversionAborted_.store(true);
  return answer;
}

void KRNXClient::onInvalidMessage(const std::string& fileName, const MessageBase& message) {
  unwrittenMessages_.count(message.getChannelKey(), fileName);
  // The size limit is read for each message, so a changed setting takes effect with the next one.
  sideFile_.write(message, session_.settings().getMaxOutputSizeBytes());
}

int32_t KRNXClient::forwardBugReportProgress(uint8_t percent, std::string text, int32_t /*code*/) {
  // Folds the answer to 1 for going on and 0 for cancelling, so an answer of -1 goes on as well.
  return session_.listeners().onBugReportProgress(percent, text.c_str()) != 0 ? 1 : 0;
}
