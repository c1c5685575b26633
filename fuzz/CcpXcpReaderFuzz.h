#pragma once

// What the fuzz targets of the CCP/XCP file readers share: the readers' path records with the
// schemas of the source tree, the console of the configuration base silenced, and the trap that
// marks a broken promise.

#include <ostream>
#include <streambuf>
#include <string>

#include "ccpxcp/StandardOutput.h"
#include "common/LoggerConfigPaths.h"
#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"

namespace ccpxcpfuzz {

inline void check(bool condition) {
  if (!condition) __builtin_trap();
}

inline const LoggerConfigPaths& paths(const char* instance, const char* schema) {
  static bool silenced = [] {
    ConfigConsoleLog::setSink([](bool, const std::string&) {});
    ccp_xcp::setStandardOutputSink([](const std::string&) {});
    XmlSafety::setDefaultSchemaFolder(KRNX_FUZZ_SCHEMA_DIR "/");
    return true;
  }();
  (void)silenced;
  static thread_local LoggerConfigPaths p;
  p = LoggerConfigPaths{};
  p.schemaDirectory = "";
  p.schemaFile = schema;
  p.instanceFile = instance;
  return p;
}

// A stream that drops what is written: the printed forms are exercised, not kept.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& nullStream() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

}  // namespace ccpxcpfuzz
