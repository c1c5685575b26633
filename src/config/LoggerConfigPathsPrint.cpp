/*
 * Writes a record of configuration paths to a stream as a single line of labelled fields, leaving
 * out the optional ones that are empty.
 */
#include "config/LoggerConfigPathsPrint.h"

#include "common/LoggerConfigPaths.h"
#include "config/ConfigurationKind.h"

std::ostream& printLoggerConfigPaths(std::ostream& os, const LoggerConfigPaths& paths) {
  os << "[INFO] namespace: " << paths.xmlNamespace << " | schema: " << paths.schemaFile
     << " | instance: " << paths.instanceFile << " | configuration class: ";
  // The record holds the kind in a wider field; values outside 8 bits print as unknown.
  const auto kind = static_cast<uint32_t>(paths.configurationClass);
  // The wide value goes to the overload for raw codes. 300 prints as "<unknown: 0x12c>"; cut to 8
  // bits it would be 44 and print a real kind's name.
  printConfigurationKind(os, kind);
  if (!paths.schemaDirectory.empty()) os << " | schema directory: " << paths.schemaDirectory;
  if (!paths.instanceDirectory.empty()) os << " | instance directory: " << paths.instanceDirectory;
  for (const std::string& devicePath : paths.devicePaths) os << " | device path: " << devicePath;
  if (!paths.traceDirectory.empty()) os << " | trace directory: " << paths.traceDirectory;
  return os;
}
