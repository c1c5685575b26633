#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "busdb/DBCGeneratorCanMessage.h"
#include "busdb/DBCGeneratorCanSignal.h"
#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CCPSequence.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XCPSequence.h"
#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "ccpxcp/setup/CCPXCPSequenceFactory.h"
#include "ccpxcp/setup/MeasureSignalSorter.h"
#include "client/base/FalseMeasureSignalList.h"
#include "common/LoggerConfigPaths.h"

// Turns a CCP/XCP configuration file and a measurement file of one folder into what the logger
// runs: one DBC file per measured device (its command frame and its DAQ data frames, the packet
// identifier of each ODT as multiplexer), or the sequence file "CCPXCPSequence.xml" with the
// login, logout and measure sequences of every device.
//
// Calling order: construct; setDbcDirectory for DBC files; parseXmlFiles; then createDbcFiles
// or createSequenceXmlFile; destroy. One generator serves one client call on one thread.
//
// Every operation answers true or false after its error line, and never throws. Devices are
// handled in ascending id and the first failing device stops the run. The DBC files of one run
// are written under pending names and take their names only when every device succeeded, so a
// failed run leaves no file of an earlier device behind (and an earlier run's files as they
// were); the sequence file is written only when every device's sequences were made.
//
// File names carry the device name from the user's file: separators, control characters, ".."
// and broken UTF-8 become "_", and a name the file system cannot hold is refused, so nothing is
// written outside the DBC folder.
class CCPXCPGenerator {
 public:
  // Reasons of the false measure signals.
  enum FalseReason : int32_t {
    kMaskNotSupported = 0,  // sign extension, an explicit shift or a left shift
    kMaskTooWide = 1,       // the mask reaches past the data type
    kNumericTable = 2,      // placed, no value descriptions
    kNoUInt32Table = 3,     // placed, no value descriptions
    kOutsideFrame = 5,      // past the 8 data bytes, or its packet identifier past 255 (4 is an empty record)
  };

  // The identifiers of the DAQ lists' data frames, each with the frame's name suffix and comment.
  struct DtoFrameInfo {
    std::string nameSuffix;
    std::string description;
  };
  using DtoFrameMap = std::map<uint32_t, DtoFrameInfo>;
  using DbcMessages = std::vector<DBCCanMessage>;

  // secondPath is accepted for the callers' sake and not used.
  CCPXCPGenerator(const std::string& configDirectory, const std::string& secondPath, bool forceFlag);
  CCPXCPGenerator(const CCPXCPGenerator&) = delete;
  CCPXCPGenerator& operator=(const CCPXCPGenerator&) = delete;
  ~CCPXCPGenerator();

  void setDbcDirectory(const std::string& directory) { dbcDirectory = directory; }
  bool parseXmlFiles();
  // Why the last parseXmlFiles failed on a file: its name and its reader's reason (a missing
  // schema, a parse error); empty when the files read.
  const std::string& getParseFailure() const { return parseFailure; }
  bool combineParsedDeviceData();
  bool createDbcFiles(FalseMeasureSignalList& falseSignals);
  bool createSequenceXmlFile();
  bool createCCPSequence(const ccp_xcp::CCPDeviceConfig& device);
  bool createXCPSequence(const ccp_xcp::XCPDeviceConfig& device);
  void deleteParsedFiles();
  void deleteCombinedDevices();
  void clear();

  // ---- DBC makers; the pending file of a device is recorded for createDbcFiles to commit
  bool createDbcFileForCcpDevice(const ccp_xcp::CCPDeviceConfig& device, FalseMeasureSignalList& falseSignals);
  bool createDbcFileForXcpDevice(const ccp_xcp::XCPDeviceConfig& device, FalseMeasureSignalList& falseSignals);
  // The command frame and the data frames of one device, in the order the file gets them;
  // false after the makers' error lines. The device's DAQ placement is made in dbcPlacements.
  bool makeDbcFrames(const ccp_xcp::DeviceConfigBase& device, FalseMeasureSignalList& falseSignals,
                     DbcMessages& frames);
  std::optional<DBCCanMessage> createCROMessage(const ccp_xcp::CCPDeviceConfig& device) const;
  std::optional<DBCCanMessage> createMasterToSlaveMessage(const ccp_xcp::XCPDeviceConfig& device) const;
  bool determineCanIds(const ccp_xcp::DeviceConfigBase& device, DtoFrameMap& frames) const;
  std::optional<DbcMessages> createDTOMessages(const ccp_xcp::CCPDeviceConfig& device,
                                               FalseMeasureSignalList& falseSignals) const;
  std::optional<DbcMessages> createSlaveToMasterMessages(const ccp_xcp::XCPDeviceConfig& device,
                                                         FalseMeasureSignalList& falseSignals) const;
  static void setSignalStartBit(DBCCanSignal& signal, uint8_t bitPosition, bool littleEndian);
  // The value texts of the signal's table method (method: the signal's computation method, null
  // for none).
  void addValueDescriptions(DBCCanSignal& signal, const ccp_xcp::MeasureSignal& measureSignal,
                            const ccp_xcp::CompuMethodBase* method, const ccp_xcp::DeviceConfigBase& device,
                            FalseMeasureSignalList& falseSignals) const;

  // The file name of a device's DBC file: "CCP___ID" or "XCP___ID", the id plus 1, "_", the
  // name made safe for one file-name component, ".dbc". Empty when the name is too long.
  static std::string dbcFileName(const ccp_xcp::DeviceConfigBase& device);

  const std::map<uint8_t, std::unique_ptr<ccp_xcp::DeviceConfigBase>>& getCombinedDevices() const {
    return combinedDevices;
  }
  const std::map<uint16_t, ccp_xcp::CCPSequence>& getCcpSequences() const { return ccpSequences; }
  const std::map<uint16_t, ccp_xcp::XCPSequence>& getXcpSequences() const { return xcpSequences; }

 private:
  // Appends the ODTs of one DAQ list (its placements, first to last) to a data frame; false after an error line when the frame
  // refuses a signal. pidBase: the packet identifier of ODT 0; timestampBits: the size of the
  // time stamp behind the packet identifier of ODT 0.
  bool addMeasuredValues(DBCCanMessage& frame, const ccp_xcp::DeviceConfigBase& device,
                         MeasureSignalSorter::Placements::const_iterator first,
                         MeasureSignalSorter::Placements::const_iterator last, uint32_t pidBase, uint32_t timestampBits,
                         const char* method, FalseMeasureSignalList& falseSignals) const;
  bool writeDbcFile(const ccp_xcp::DeviceConfigBase& device, DbcMessages frames, const char* method);
  void discardPendingFiles();

  std::string configDirectory;
  std::string dbcDirectory;
  std::string parseFailure;
  std::unique_ptr<CCPXCPMeasurement> measurement;
  std::unique_ptr<CCPXCPConfigFile> configFile;
  std::map<uint8_t, std::unique_ptr<ccp_xcp::DeviceConfigBase>> combinedDevices;
  MeasureSignalSorter signalSorter;
  // The DAQ placement of the device whose DBC frames are being made (kept for its room).
  MeasureSignalSorter::Placements dbcPlacements;
  std::unique_ptr<CCPXCPSequenceFactory> sequenceFactory;
  std::map<uint16_t, ccp_xcp::CCPSequence> ccpSequences;
  std::map<uint16_t, ccp_xcp::XCPSequence> xcpSequences;
  LoggerConfigPaths measurementPaths;
  LoggerConfigPaths configurationPaths;
  // DBC files of this run: (pending path, final path).
  std::vector<std::pair<std::string, std::string>> pendingFiles;
};
