#pragma once

#include <string>
#include <string_view>

#include "conversion/base/FormatInfo.h"
#include "formats/gps/KMLWriterBase.h"

// KML: the map document of the GPS positions as a text file (CR LF line ends). Without any
// position the file stays empty. The document's name carries the logger name and the first
// position's time.
class KMLFile : public KMLWriterBase {
 public:
  static const FormatInfo& formatDescription();

  KMLFile();
  // Finishes what is open.
  ~KMLFile() override;

  bool open(const std::string& path) override;
  // Writes the tail when a position was written; false when the file could not be written
  // completely (it is then not left under its name).
  bool close() override;

 protected:
  void putText(std::string_view text) override { appendText(text); }
  void appendNameLine(std::string& out) override;
};
