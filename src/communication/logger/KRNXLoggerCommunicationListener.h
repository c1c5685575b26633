#pragma once

#include <cstdint>
#include <string>

// What the communication object tells its owner. Progress calls come on the bus proxy's thread;
// every operation does nothing by default.
class KRNXLoggerCommunicationListener {
 public:
  virtual ~KRNXLoggerCommunicationListener() = default;

  virtual void onFirmwareUpdateProgress(uint8_t /*percent*/, const std::string& /*text*/) {}
  virtual void onFirmwareUpdateWaitForJointRestart() {}
  virtual void onFirmwareUpdateFailed() {}
  virtual void onFirmwareUpdateWaitForStableQLX() {}
  virtual void onFirmwareUpdateReconnected() {}
  virtual void onDeleteDataProgress(uint8_t /*percent*/) {}
  // False asks the running log-report request to stop waiting.
  virtual bool onLogReportProgress(uint8_t /*percent*/, std::string /*text*/, int32_t /*value*/) { return true; }
  virtual void onXcpDeviceAnalysisProgress(int32_t /*percent*/, const std::string& /*text*/) {}
};
