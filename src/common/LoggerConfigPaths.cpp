#include "common/LoggerConfigPaths.h"

void LoggerConfigPaths::setSchemaDirectory(const std::string& folder) {
  schemaDirectory.clear();
  for (char c : folder) {
    if (c == ' ')
      schemaDirectory += "%20";
    else
      schemaDirectory += c;
  }
}
