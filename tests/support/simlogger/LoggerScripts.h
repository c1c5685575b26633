#pragma once

// Script rules of a simulated logger that a client can connect to, initialise online and
// download from: the tests' loggers and the demo logger are made of these. Header-only and free
// of the test framework.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "simlogger/SimScript.h"

namespace simscripts {

// A text behind a two-byte length, in hex for scripts (whose texts cannot hold ';').
inline std::string text16(const std::string& text) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return simlogger::toHex(bytes.data(), bytes.size());
}

// A text behind a one-byte length, in hex for scripts.
inline std::string text8(const std::string& text) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size())};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return simlogger::toHex(bytes.data(), bytes.size());
}

// A 32-bit big-endian value in hex for scripts.
inline std::string hex32(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The versions text a logger answers (mainboard number, firmware, and the mainboard
// description that gives device type 1, or 7 for deviceType 7).
inline std::string versionsText(const std::string& mainboardNumber, const std::string& firmware,
                                uint8_t deviceType = 1) {
  return "mb SN=" + mainboardNumber + ";System SW=" + firmware +
         ";mb Description=" + (deviceType == 7 ? "Ferrowyn Veded Mainboard" : "qVLito Mainboard");
}

// A logger that answers the mainboard number, no password file, the versions text, the serial
// numbers and (when pbPayload is not empty) a power backup; every other request gets an error.
inline std::string loggerScript(const std::string& mainboardNumber, const std::string& versions,
                                const std::string& serial = "SN-1", const std::string& an = "",
                                const std::string& pbPayload = "") {
  std::string script = "default error 1 not available\n";
  script += "request 0x4c ok 00 00\n";
  script += "request 0x40 ok " + text16(mainboardNumber) + "\n";
  script += "request 0x0c ok " + text16(versions) + "\n";
  script += "request 0x3d ok " + text16(serial) + text16(an) + "\n";
  if (!pbPayload.empty()) script += "request 0x9c ok " + pbPayload + "\n";
  return script;
}

// The local files a logger serves for a full online initialisation.
struct InitialisationFiles {
  std::string configuration;  // zip of the configuration files
  std::string defaults;       // zip of the default configuration
  std::string rdb;            // the reference database
  std::string faultCodes;     // zip of the fault-code databases
};

// Rules of a logger that serves everything a full online initialisation downloads: the files,
// the analysis and signal databases, and the required-versions text `required` ("" for none).
// Closing the trace files is left to the caller's rules.
inline std::string initialisationRules(const std::string& required, const InitialisationFiles& files) {
  return "request 0x2f ok " + text16(required) + "\n" +
         "request 0x0b prepare 1 /tmp/config.zip from " + files.configuration + "\n" +
         "request 0x1f prepare 1 /tmp/dconfig.zip from " + files.defaults + "\n" +
         "request 0x09 prepare 1 /tmp/rdb.sqlite from " + files.rdb + "\n" +
         "request 0x18 prepare 1 /tmp/fdb.zip from " + files.faultCodes + "\n" +
         "request 0x8f prepare 1 /tmp/adb.sqlite text adb\n" +
         "request 0x90 prepare 1 /tmp/sdb.sqlite text sdb\n";
}

}  // namespace simscripts
