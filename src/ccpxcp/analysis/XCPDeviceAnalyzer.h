#pragma once

#include <cstdint>

class IXCPEventChannelList;
struct XCPDeviceInfo;

// The XCP device analysis as host programs drive it through the exported functions: one
// analysis of an XCP slave over UDP, the device information it compares the slave's answers
// with (and corrects), the event channels found and the errors and warnings collected.
class XCPDeviceAnalyzer {
 public:
  // True when the whole command sequence succeeded; blocks the calling thread throughout.
  virtual bool analyzeDevice() = 0;
  // 0: errors, warnings and the two CONNECT lines only; 1: also start-up; 2: every step.
  virtual void setOutputLevel(int32_t level) = 0;
  // Copy the communication and DAQ part of the record in and out; the XCP-on-CAN part stays.
  virtual void setXCPDeviceInfo(const XCPDeviceInfo& info) = 0;
  virtual void getXCPDeviceInfo(XCPDeviceInfo& info) = 0;
  // The analyzer's own list: it lives until release and grows with every analysis.
  virtual const IXCPEventChannelList* getXCPEventChannels() = 0;
  // Deletes the analyzer.
  virtual void release() = 0;
  virtual bool hasErrors() = 0;
  // Every collected text joined without separator; valid until the next call of the same
  // operation or release.
  virtual const char* getErrorMessages() = 0;
  virtual bool hasWarnings() = 0;
  virtual const char* getWarningMessages() = 0;

 protected:
  virtual ~XCPDeviceAnalyzer() = default;
};
