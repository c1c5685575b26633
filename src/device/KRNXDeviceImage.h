#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/LogInstance.h"
#include "device/IImage.h"

// The device image of one logger, from an offline data set (a zip, the first zip of a split
// set, or a folder) or from the temporary online image folder that its member assembles.
//
// From a zip source it extracts into its temporary folder: the configuration (every entry
// below an "etc/" folder, by its name from that "etc/" on), the version file ("versions.txt",
// or "sysinfo.txt" in its place), "abstract.txt" and, except for a split set, "rdb.sqlite".
// Trace files stay inside the archive; initRdb points the database at them there. From a folder
// it takes "etc/", "data/", "rdb/rdb.sqlite", "versions.txt" and "abstract.txt" in place.
//
// Call order: construct; optionally setTempBaseDir; init; initRdb; the accessors. init may run
// again on the same image.
class KRNXDeviceImage : public IImage, public LogInstance {
 public:
  // owner: the log identity to copy (may be null).
  explicit KRNXDeviceImage(const LogInstance* owner);
  ~KRNXDeviceImage() override;

  // Reads the image from a zip or a folder. position: the logger's place in its cluster (0 and
  // 1 both mean the first); it becomes the TTY channel start.
  ImageResult init(std::string sourcePath, int32_t position);
  ImageResult createOneRdbForAllZips(const std::string& firstZip) override;
  // Empties what init fills; the temporary folder and its base stay.
  void reset();

  uint32_t getMainboardNumber() const override { return mainboardNumber; }
  const std::string& getEtcDir() const override { return etcDir; }
  const std::string& getLoggerName() const override { return loggerName; }
  const std::string& getDeviceSerialNumber() const override { return deviceSerialNumber; }
  const std::string& getVersionsText() const override { return versionsText; }
  std::string getSystemSoftwareVersion() const override { return systemSoftwareVersion; }
  int32_t getDeviceType() const override { return deviceType; }
  // The one mapping of this logger, whatever number is asked for.
  const ChannelMapping& getChannelMapping(uint32_t) const override { return channelMapping; }

  const std::string& getDataDir() const { return dataDir; }
  const std::string& getTimeZone() const { return timeZone; }
  ChannelStartOffsets& getChannelStartOffsets() { return channelStartOffsets; }
  // Shifts the mapping's source channels by the start offsets, as a cluster member's channels
  // are numbered; once per initialisation (a second call shifts again).
  void applyStartOffsetsToChannelMapping() { channelMapping.applyStartOffsets(channelStartOffsets); }
  const std::map<uint8_t, bool>& getEcuByteOrders() const { return ecuByteOrders; }


  static constexpr const char* kTempFolderPrefix = "QV2Offline_";

 private:
  ImageResult initFromZip(std::string& versionFile);
  void initFromFolder(std::string& versionFile);
  // Writes the selected entries of the zip source into the temporary folder, in one pass.
  bool extractZipEntries(std::string& versionFile);
  void readVersionFile(const std::string& versionFile);
  void readConfiguration(int32_t position);

  std::string etcDir;
  std::string dataDir;
  uint32_t mainboardNumber = 0;
  std::string timeZone;
  std::string loggerName;
  std::string versionsText;
  std::string deviceSerialNumber;
  std::string systemSoftwareVersion;
  int32_t deviceType = 255;
  ChannelStartOffsets channelStartOffsets;
  ChannelMapping channelMapping;
  std::map<uint8_t, bool> ecuByteOrders;
};
