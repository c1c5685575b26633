#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class RdbTraceBlock;

// One channel of a conversion set as the check sees it.
struct EsoCheckChannel {
  uint32_t mainboardNumber = 0;
  uint8_t index = 0;   // counted from 0
  int32_t offset = 0;  // of the logger's channels in the cluster's numbering
  std::string formatId;
};

// What the check needs of the client.
class IEsoTraceCheckHost {
 public:
  virtual ~IEsoTraceCheckHost() = default;
  virtual uint32_t mainboardNumberOfModule(const std::string& loggerModuleName) = 0;
  // The local path of the named configuration backup of that logger: true when it was fetched;
  // false with the image's default configuration folder in localPath.
  virtual bool configBackupPath(uint32_t mainboardNumber, const std::string& name, std::string& localPath) = 0;
  // Ends in "/".
  virtual std::string workingFolder() = 0;
  virtual void setLastError(int32_t code, const std::string& text) = 0;
  virtual void logError(const std::string& method, const std::string& text) = 0;
  // A message to the listeners (kind 3: a warning).
  virtual void showMessage(int32_t kind, const std::string& text) = 0;
};

// Before a conversion writes the Eso trace format: whether the chosen Ethernet channels were
// recorded with the EsoTrace protocol. That is in the configuration backups the recorded blocks
// name, not in the data: every backup of a logger whose blocks hold Ethernet data is unpacked
// into a "configBackup" folder of the working folder and its Ethernet configuration read.
//
// Channel states per backup: 2 recorded with EsoTrace, 1 another protocol, 0 an FPGA spy
// socket, which cannot record EsoTrace at all (channels 100 and 101 of an FPGAME board, 100 to
// 103 of a mainboard V2 FPGA, whatever its Ethernet configuration says).
class EsoTraceCheck {
 public:
  static constexpr int32_t kErrorFormat = 43;
  static constexpr int32_t kMessageWarning = 3;
  static constexpr const char* kMethod = "KRNXClient::validateConfigurationAndBackupsForEsoTraceConversion";

  explicit EsoTraceCheck(IEsoTraceCheckHost& host) : host_(host) {}

  // True when the conversion must stop: no chosen channel holds EsoTrace data (error 43 set).
  // Otherwise false, after a warning to the listeners naming the channels that are not (or not
  // always) EsoTrace channels. Nothing checked (no Ethernet data on the chosen Eso channels):
  // false without a message.
  bool mustStop(const std::vector<EsoCheckChannel>& channels,
                const std::vector<std::vector<RdbTraceBlock>>& blocksPerSource);

  // The states of the Ethernet channels in the configuration folder ("…/etc/").
  static std::map<uint32_t, int32_t> channelStates(const std::string& configFolder);

 private:
  IEsoTraceCheckHost& host_;
};
