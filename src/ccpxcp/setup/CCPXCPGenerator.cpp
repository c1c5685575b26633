/*
 * Reads the measurement and the configuration file, pairs their devices by id and merges each pair
 * into one device object; the combined devices then feed either the DBC run or the sequence run.
 * Both runs still look up transports in the parsed configuration, so it has to outlive the parsing
 * step. In the sequence run the sorter is the hidden link: it is loaded with one device's signals,
 * and the factory reads them through the pointer it got at construction. DBC files pass through a
 * list of pending paths until the last device is done.
 */
#include "ccpxcp/setup/CCPXCPGenerator.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/files/CCPXCPSequenceFileGenerator.h"
#include "ccpxcp/setup/SetupLog.h"
#include "common/FileSystem.h"

using ccp_xcp::CCPDeviceConfig;
using ccp_xcp::DeviceConfigBase;
using ccp_xcp::XCPDeviceConfig;
using namespace ccpxcp_setup;

namespace {

constexpr int32_t kMeasurementFileClass = 4;
constexpr int32_t kConfigurationFileClass = 3;

// The schema is looked for in the folder of the instance file, so each XML file and its schema
// belong side by side.
void describe(LoggerConfigPaths& paths, const std::string& folder, int32_t fileClass, const char* instance,
              const char* schema) {
  paths.configurationClass = fileClass;
  paths.instanceDirectory = folder;
  paths.setSchemaDirectory(folder);
  paths.instanceFile = instance;
  paths.schemaFile = schema;
}

}  // namespace

// The factory keeps the address of signalSorter. The sorter is declared before the factory, so it
// is built first and destroyed last, and the deleted copy operations keep the address from going
// stale.
CCPXCPGenerator::CCPXCPGenerator(const std::string& configDirectory, const std::string& /*secondPath*/,
                                 bool forceFlag)
    : configDirectory(configDirectory),
      sequenceFactory(std::make_unique<CCPXCPSequenceFactory>(forceFlag, &signalSorter)) {
  // The parameter hides the member of the same name; only the member gets the trailing separator,
  // hence this-> here and in the two calls below.
  appendPathSeparator(this->configDirectory);
  describe(measurementPaths, this->configDirectory, kMeasurementFileClass, CCPXCPMeasurement::kFileName,
           CCPXCPMeasurement::kSchemaName);
  describe(configurationPaths, this->configDirectory, kConfigurationFileClass, CCPXCPConfigFile::kFileName,
           CCPXCPConfigFile::kSchemaName);
}

// A device maker called directly, outside createDbcFiles, leaves its file pending; such
// uncommitted files are removed here.
CCPXCPGenerator::~CCPXCPGenerator() {
  clear();
  discardPendingFiles();
}

void CCPXCPGenerator::deleteParsedFiles() {
  measurement.reset();
  configFile.reset();
}

void CCPXCPGenerator::deleteCombinedDevices() {
  signalSorter.clear();  // it points into the devices
  combinedDevices.clear();
}

// Also forgets the DBC folder, so setDbcDirectory has to be called again before the next DBC run.
// The configuration folder and both path descriptions stay, so parseXmlFiles can be repeated at
// once.
void CCPXCPGenerator::clear() {
  deleteParsedFiles();
  dbcDirectory.clear();
  ccpSequences.clear();
  xcpSequences.clear();
  deleteCombinedDevices();
}

bool CCPXCPGenerator::parseXmlFiles() {
  constexpr const char* kMethod = "CCPXCPGenerator::parseXmlFiles";
  deleteParsedFiles();
  parseFailure.clear();
  measurement = std::make_unique<CCPXCPMeasurement>(&measurementPaths);
  if (!measurement->isValid()) {
    // The reason is copied before deleteParsedFiles destroys the object that supplies it.
    parseFailure = std::string(CCPXCPMeasurement::kFileName) + ": " + measurement->getFailureReason();
    logError(kMethod, "CCPXCPMeasurement.xml is invalid: " + measurement->getFailureReason());
    deleteParsedFiles();
    return false;
  }
  configFile = std::make_unique<CCPXCPConfigFile>(&configurationPaths);
  if (!configFile->isValid()) {
    parseFailure = std::string(CCPXCPConfigFile::kFileName) + ": " + configFile->getFailureReason();
    logError(kMethod, "CCPXCPConfiguration.xml is invalid: " + configFile->getFailureReason());
    deleteParsedFiles();
    return false;
  }
  // A failure from here on leaves parseFailure empty, since both files were read; only the log
  // tells why.
  return combineParsedDeviceData();
}

bool CCPXCPGenerator::combineParsedDeviceData() {
  constexpr const char* kMethod = "CCPXCPGenerator::combineParsedDeviceData";
  deleteCombinedDevices();
  if (measurement == nullptr || configFile == nullptr) {
    logError(kMethod, "No measure or config data.");
    return false;
  }
  // Equal counts are checked first because the loop walks the measurement devices only and would
  // not notice an additional configuration device.
  if (measurement->getNumberOfDevices() != configFile->getNumberOfDevices()) {
    logError(kMethod, "Number of config and measure devices is different.");
    return false;
  }
  for (uint64_t i = 0; i < measurement->getNumberOfDevices(); ++i) {
    const DeviceConfigBase* m = measurement->getDeviceByIndex(i);
    // The partner is found by id, not by position: measurement devices 2, 5 match configuration
    // devices 5, 2.
    const DeviceConfigBase* c = m != nullptr ? configFile->getDevice(m->deviceId) : nullptr;
    if (m == nullptr || c == nullptr) {
      logError(kMethod, "Config base device cast error, deviceId" + number(m != nullptr ? m->deviceId : 0) + ".");
      return false;
    }
    std::unique_ptr<DeviceConfigBase> combined;
    // Only two equal types pass. With CCP in one file and XCP in the other, this test and the next
    // are both true, and the pair is refused.
    if (m->getDeviceType() != DeviceConfigBase::CCP || c->getDeviceType() != DeviceConfigBase::CCP) {
      if (m->getDeviceType() != DeviceConfigBase::XCP || c->getDeviceType() != DeviceConfigBase::XCP) {
        logError(kMethod, "Config and measure devices have different device types.");
        return false;
      }
      combined = CCPXCPMeasurement::combineToNewXCPDevice(m, c);
      if (combined == nullptr) {
        logError(kMethod, "Can't combine XCP device, deviceId=" + number(m->deviceId) + ".");
        return false;
      }
    } else {
      combined = CCPXCPMeasurement::combineToNewCCPDevice(m, c);
      if (combined == nullptr) {
        logError(kMethod, "Can't combine CCP device, deviceId=" + number(m->deviceId) + ".");
        return false;
      }
    }
    const uint8_t id = combined->deviceId;
    // The key gives later loops their ascending order; a repeated id replaces the device stored
    // before.
    combinedDevices[id] = std::move(combined);
  }
  return true;
}

// ---- DBC files

bool CCPXCPGenerator::createDbcFiles(FalseMeasureSignalList& falseSignals) {
  constexpr const char* kMethod = "CCPXCPGenerator::createDbcFiles";
  // The combined devices alone are not enough: configFile answers isAllActive and supplies the
  // transports.
  if (measurement == nullptr || configFile == nullptr) {
    logError(kMethod, "No measure or config data.");
    return false;
  }
  falseSignals.clear();
  // Not all active counts as success: no DBC file is made and the caller's list comes back empty.
  if (!configFile->isAllActive()) return true;
  // Files left over from direct maker calls must not be committed together with this run's.
  discardPendingFiles();
  for (const auto& [id, device] : combinedDevices) {
    bool made = true;
    if (const auto* ccp = dynamic_cast<const CCPDeviceConfig*>(device.get())) {
      made = createDbcFileForCcpDevice(*ccp, falseSignals);
    } else if (const auto* xcp = dynamic_cast<const XCPDeviceConfig*>(device.get())) {
      const TransportBase* transport = configFile->getTransport(xcp->transportId);
      // An XCP device on another transport than CAN, or with none found, is passed over without an
      // error, as made stays true.
      if (transport != nullptr && transport->getTransportType() == ccp_xcp::TK_CAN)
        made = createDbcFileForXcpDevice(*xcp, falseSignals);
    }
    if (!made) {
      logError(kMethod, "Can't create DBC file, deviceId=" + number(id) + ".");
      discardPendingFiles();
      return false;
    }
  }
  // Every device succeeded: the files take their names.
  for (const auto& [pending, target] : pendingFiles) {
    std::error_code error;
    // The overload with an error code reports a failure as a value, which keeps the promise that
    // no operation throws.
    std::filesystem::rename(pending, target, error);
    if (error) {
      logError(kMethod, "Can't rename DBC file, path=" + target + ": " + error.message() + ".");
      discardPendingFiles();
      return false;
    }
  }
  pendingFiles.clear();
  return true;
}

void CCPXCPGenerator::discardPendingFiles() {
  // The result of remove is ignored: an entry already renamed has no file under its pending path
  // any more.
  for (const auto& entry : pendingFiles) std::remove(entry.first.c_str());
  pendingFiles.clear();
}

// ---- sequences

bool CCPXCPGenerator::createSequenceXmlFile() {
  constexpr const char* kMethod = "CCPXCPGenerator::createSequenceXmlFile";
  CCPXCPSequenceFileGenerator writer;
  writer.setFilePath(configDirectory);
  for (const auto& [id, device] : combinedDevices) {
    if (device->getDeviceType() != DeviceConfigBase::CCP) {
      const auto* xcp = dynamic_cast<const XCPDeviceConfig*>(device.get());
      // An inactive device also answers true, so it adds no sequences and does not stop the file
      // from being written.
      if (xcp != nullptr && !createXCPSequence(*xcp)) {
        logError(kMethod, "Can't create XCP sequence, deviceId=" + number(id) + ".");
        return false;
      }
    } else {
      const auto* ccp = dynamic_cast<const CCPDeviceConfig*>(device.get());
      if (ccp != nullptr && !createCCPSequence(*ccp)) {
        logError(kMethod, "Can't create CCP sequence, deviceId=" + number(id) + ".");
        return false;
      }
    }
  }
  return writer.writeXmlFile(ccpSequences, xcpSequences);
}

bool CCPXCPGenerator::createCCPSequence(const CCPDeviceConfig& device) {
  constexpr const char* kMethod = "CCPXCPGenerator::createCCPSequence";
  if (!device.active) return true;
  const std::string id = number(device.deviceId) + ".";
  // Sorting has to precede both factory calls, which take the signals from the sorter and not from
  // an argument. It is repeated for each device, since the sorter may still hold the previous
  // one's.
  if (!signalSorter.sortDeviceSignals(device)) {
    logError(kMethod, "Can't sort signals, deviceId=" + id);
    return false;
  }
  // A transport of another kind and a missing one both end as null here and are refused alike. An
  // active device needs the parsed configuration at this point.
  const auto* transport = dynamic_cast<const ccp_xcp::CCPTransport*>(configFile->getTransport(device.transportId));
  if (transport == nullptr) {
    logError(kMethod, "CCP transport cast error, deviceId=" + id);
    return false;
  }
  if (!sequenceFactory->createCcpLoginLogoutSequences(device, *transport, ccpSequences)) {
    logError(kMethod, "Can't create login/logout sequences, deviceId=" + id);
    return false;
  }
  if (!sequenceFactory->createCcpMeasureSequences(device, ccpSequences)) {
    logError(kMethod, "Can't create measure sequences, deviceId=" + id);
    return false;
  }
  return true;
}

bool CCPXCPGenerator::createXCPSequence(const XCPDeviceConfig& device) {
  constexpr const char* kMethod = "CCPXCPGenerator::createXCPSequence";
  if (!device.active) return true;
  const std::string id = number(device.deviceId) + ".";
  if (!signalSorter.sortDeviceSignals(device)) {
    logError(kMethod, "Can't sort signals, deviceId=" + id);
    return false;
  }
  // Unlike CCP, XCP is not tied to CAN, so the base type is enough, and the measure sequences
  // receive the transport as well.
  const TransportBase* transport = configFile->getTransport(device.transportId);
  if (transport == nullptr) {
    logError(kMethod, "TransportBase == nullptr, deviceId=" + id);
    return false;
  }
  if (!sequenceFactory->createXcpLoginLogoutSequences(device, *transport, xcpSequences)) {
    logError(kMethod, "Can't create login/logout sequences, deviceId=" + id);
    return false;
  }
  if (!sequenceFactory->createXcpMeasureSequences(device, *transport, xcpSequences)) {
    logError(kMethod, "Can't measure sequences, deviceId=" + id);
    return false;
  }
  return true;
}
