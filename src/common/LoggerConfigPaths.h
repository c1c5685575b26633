#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The namespace of the system's configuration files and schemas. It only names the vocabulary
// and is never fetched; the schemas under data/xsd/ declare the same text.
inline constexpr const char* kConfigurationNamespaceUri = "http://www.ostrelin.com/krnx";

// Where an XML configuration reader finds its file and schema. The defaults are the folders of
// a logger's own file system; clients point them at a local copy before reading. Folders end
// with "/"; an empty folder stands for its default.
struct LoggerConfigPaths {
  static constexpr const char* kDefaultSchemaDirectory = "/opt/ostrelin/etc/";
  static constexpr const char* kDefaultInstanceDirectory = "/var/opt/ostrelin/etc/";

  std::string xmlNamespace = kConfigurationNamespaceUri;
  std::string schemaFile;
  std::string instanceFile;
  std::string schemaDirectory = kDefaultSchemaDirectory;
  std::string instanceDirectory = kDefaultInstanceDirectory;
  int32_t configurationClass = 0;
  std::vector<std::string> devicePaths;
  std::string traceDirectory;

  // Stores the folder with every blank written as "%20": the folder becomes part of a schema
  // location, where a blank separates items.
  void setSchemaDirectory(const std::string& folder);
};
