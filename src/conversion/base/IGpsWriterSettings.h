#pragma once

#include <string>

namespace ostrelin {

// What the GPS writers (track and position formats) take from the client.
struct GpsWriterSettings {
  // Times from the satellites' own clock rather than the logger's time stamps.
  bool satelliteTime = true;
  // Shown in the document header of the formats that have one; empty for the others.
  std::string nameOfTester;
  std::string loggerName;
};

// A GPS writer. Found with a dynamic_cast on the writer.
class IGpsWriterSettings {
 public:
  // The writer keeps a copy.
  virtual void setGpsWriterSettings(const GpsWriterSettings& settings) = 0;

 protected:
  ~IGpsWriterSettings() = default;
};

}  // namespace ostrelin
