#pragma once

#include <cstdint>
#include <string>

class IClientProperties;

namespace ostrelin {

// What the MDF writers take from the conversion: the logger's name for their file headers,
// the target folder and settings of the side files they write, and the mainboard number of a
// measurement writer's channel. A writer ignores what it has no use for. Found with a
// dynamic_cast on the writer.
class IMdfWriterSettings {
 public:
  virtual void setLoggerName(const std::string& loggerName) = 0;
  virtual void setOutputFolder(const std::string& folder) = 0;
  // Borrowed: the settings outlive the writer.
  virtual void setClientProperties(const IClientProperties* properties) = 0;
  virtual void setMainboardNumber(uint32_t mainboardNumber) = 0;

 protected:
  ~IMdfWriterSettings() = default;
};

}  // namespace ostrelin
