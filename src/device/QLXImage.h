#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/LogInstance.h"
#include "device/DeviceInfos.h"
#include "device/IImage.h"

class QLXMemberList;

// The device image of a whole cluster: built after every member has its own device image
// (online or offline), it finds the cluster's reference database and "abstract_QLX.txt" in
// the data set (extracting them from a zip into its private temporary folder, or composing
// one database from all parts of a split set), joins the members' channels into one list
// whose channels carry their member's mainboard number, keeps one record and one channel
// mapping per member and writes a short description of the members ("QLX.txt") into its
// temporary folder.
//
// Per-member lists are in ascending mainboard-number order. Calls on one image must not
// overlap; the image is not copyable (see IImage): a second interface that takes over a
// cluster shares the image instead.
class QLXImage : public IImage, public LogInstance {
 public:
  static constexpr int32_t kClusterDeviceType = 128;
  static constexpr const char* kTempFolderPrefix = "QVQLXOffline_";
  static constexpr const char* kDescriptionFileName = "QLX.txt";

  // owner: the log identity to copy (may be null).
  explicit QLXImage(const LogInstance* owner);
  ~QLXImage() override;

  // From the cluster's data folder or offline data set (folder, zip, first zip of a split
  // set) and the members, each of which already holds its own device image.
  ImageResult init(const std::string& path, QLXMemberList& members);
  ImageResult createOneRdbForAllZips(const std::string& firstZip) override;
  // Clears what init fills except the member records, the channel mappings, the cluster name
  // and the abstract file path.
  void reset();
  // The database file the cluster's own initialisation built for the image.
  void setRdbFile(const std::string& path);

  // The smallest mainboard number (0 without members).
  uint32_t getMainboardNumber() const override;
  // The members' configuration folders with their numbers ("folder|number"), joined by ";".
  const std::string& getEtcDir() const override { return configurationListText; }
  // The cluster name.
  const std::string& getLoggerName() const override { return getClusterName(); }
  // Of the member with the smallest mainboard number (empty without members).
  const std::string& getDeviceSerialNumber() const override;
  const std::string& getVersionsText() const override;
  // Every member's firmware version in ascending mainboard-number order, joined by ";".
  std::string getSystemSoftwareVersion() const override;
  int32_t getDeviceType() const override { return kClusterDeviceType; }
  // The member's mapping; one shared empty mapping for a number without a member.
  const ChannelMapping& getChannelMapping(uint32_t mainboardNumber) const override;

  std::vector<uint32_t> getMainboardNumbers() const;
  std::vector<std::string> getMemberNames() const;
  std::vector<std::string> getMemberIpAddresses() const;
  std::vector<std::string> getMemberSerialNumbers() const;
  // Empty for a number without a member.
  std::string getSerialNumberOfMember(uint32_t mainboardNumber) const;
  const std::map<uint32_t, DeviceInfos>& getMemberRecords() const { return memberRecords; }
  const std::vector<std::string>& getConfigurationEntries() const { return configurationEntries; }
  const std::string& getDescriptionText() const { return descriptionText; }
  // The path of "QLX.txt" in the temporary folder (empty before the first init).
  const std::string& getDescriptionFile() const { return descriptionFile; }

 private:
  // Writes the cluster-level files of a zip source into the temporary folder, up to the split
  // marker; `splitMarker` when the walk met "splittedZip.txt" at the root. The same pass reads
  // the zip as the first part of a split set when it can (`firstPart`), so that the
  // composition does not open it again.
  void extractZipEntries(bool& splitMarker, std::optional<SplitZipPartFinder::PartScan>& firstPart);
  ImageResult composeSplitSet(const std::string& firstZip, const SplitZipPartFinder::PartScan* firstPart);
  void mergeMembers(QLXMemberList& members);
  void addMemberChannels(IImage& member, uint32_t mainboardNumber);

  std::string descriptionFile;
  // IP address per member record (the version record has no field for it).
  std::map<uint32_t, std::string> memberIpAddresses;
  std::string configurationListText;
  std::vector<std::string> configurationEntries;
  std::string descriptionText;
  std::map<uint32_t, DeviceInfos> memberRecords;
  std::map<uint32_t, ChannelMapping> channelMappings;
};
