#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"
#include "common/LogInstance.h"
#include "device/DeviceInterface.h"

class QLXImage;
class QLXMember;
class QLXMemberList;
class QLXRdbMerger;
class QLXRdbWrapper;
class QLXTbl;
class QLXTblEntry;

// The device interface of a cluster of two or more loggers driven as one device. It fans each
// operation out over the client's members (borrowed: the client's member list owns them and
// must outlive the interface), acts on one chosen member, or works on the cluster's own data:
// one cluster image and one cluster reference database merged from the members' databases,
// with one channel numbering made of per-member offsets.
//
// Member walks follow the member list's order. A failing member's error becomes the
// interface's last error (when several fail, the one handled last remains) and, unless an
// operation says otherwise, the walk goes on.
//
// Threads: the client calls under its own mutex, one operation at a time. Initialisation,
// deletion and shutdown run member work in parallel tasks, each touching only its own member,
// and wait for all of them before they return; only the calling thread writes the interface's
// state.
class QLXDeviceInterface : public DeviceInterface, public LogInstance {
 public:
  static constexpr int32_t kErrorNotConnected = 2;
  static constexpr int32_t kErrorFolderNotCreatable = 20;
  static constexpr int32_t kErrorPathMissing = 21;
  static constexpr int32_t kErrorFileNotWritable = 23;
  static constexpr int32_t kErrorMemberCountMismatch = 29;
  static constexpr int32_t kErrorRdbUnreadable = 31;
  static constexpr int32_t kErrorException = 51;
  static constexpr int32_t kErrorChannelCollision = 62;
  static constexpr int32_t kErrorUnequalFirmware = 80;

  // Spans per member, in member-list order; a member appears only when it has a span.
  using MemberSpanLists = std::vector<std::pair<QLXMember*, std::vector<DataSpan>>>;

  // members: borrowed, must outlive the interface; may be null (an interface without loggers,
  // whose member operations find nobody).
  explicit QLXDeviceInterface(QLXMemberList* members);
  ~QLXDeviceInterface() override;

  // ---- the device interface ----------------------------------------------------------------
  int32_t getInterfaceType() override { return kCluster; }
  void setTempDirectory(const std::string& path) override;
  void updateDeviceInfos(const LoggerConnectionInfo& info) override;
  bool connect(bool startUdpMessageThread) override;
  void disconnect() override;
  bool isConnected() override;
  bool initOnline(bool withDatabase) override;
  bool initOffline() override;
  // Another cluster interface: its working folders, a copy of its database tables and its
  // image (shared). Any other kind is refused with an error line.
  void initFromInstance(DeviceInterface& other) override;
  bool getConfig(const std::string& targetPath) override;
  const char* getRequiredVersions() override;
  bool deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) override;
  bool deleteAllData() override;
  bool deleteData(uint16_t count, const DataSpan* spans) override;
  // request: signal name, "|", the member's IP or file-transfer address.
  const char* getDiagSignal(const std::string& request) override;
  const char* getAllDiagSignals() override;
  // A cluster has no single status: throws std::logic_error("Not supported in QLX").
  uint32_t getLoggerStatus() override;
  bool stopDataLogging() override;
  bool startDataLogging() override;
  // Asks every member for its time zone; the zones joined by ";" (also cached for
  // getCurrentTimeZone). Differing zones are reported to the client listener.
  const char* readCurrentTimeZone() override;
  std::string getAbstractFileName() override { return "abstract_QLX.txt"; }
  std::string getAbstractContent() override;
  std::string getAbstractHeader() override;
  // The first member's connection data.
  const LoggerConnectionInfo& getLoggerInfo() override;
  QLXMember* getMember(uint32_t mainboardNumber) override;
  void setCopyRdbFlag(bool flag) override;
  bool checkAndSetJumboFrameSupport() override;
  bool enableLinkSpeed10G() override;
  bool disableLinkSpeed10G() override;
  bool synchronizeRdb(bool closeTraceFilesFirst) override;
  bool refreshRdb(bool closeTraceFilesFirst) override;
  IImage* getDeviceImage() override;
  RdbWrapper* getRdbWrapper() override;
  // One allocation-table file per member below the folder, named by mainboard number.
  bool getFAT(const std::string& folder) override;
  bool shutdownDevice() override;
  void setNextOfflineInitializationForConfig() override { configInit_ = true; }

  // ---- cluster operations ------------------------------------------------------------------
  QLXImage& getClusterImage();
  QLXRdbWrapper& getClusterRdb();
  QLXMemberList* getMemberList() const { return members_; }

  // True when every member is connected (reconnecting those that are not); else error 2 with
  // the reason of the first member whose bus or file transfer is down.
  bool validateConnection();
  // Every member's online initialisation in parallel; true when all succeeded.
  bool initSingleDevices(bool full);
  // The hidden setting that turns the firmware and channel checks into warnings.
  static bool isEqualFirmwareCheckEnforced();
  // Unequal member firmware: false and an HTML report in `text`; true leaves `text` empty.
  bool checkEqualFirmwareVersions(std::string& text);
  // Colliding cluster channel numbers: false and an HTML list of the bus kinds in `text`.
  bool validateChannelOffsets(std::string& text);
  // Firmware version → logger names, names in member-list order.
  std::map<std::string, std::vector<std::string>> groupMemberNamesByFirmware();

  // Channel numbering: the member's row of the cluster table (and its database into the
  // merger when addToMerger), the offsets of every cluster channel from a table, cluster
  // start-up ids back to member start-up ids.
  void addMemberToQLXTbl(QLXMember& member, bool addToMerger, QLXRdbMerger& merger, QLXTbl& table);
  void calculateChannelOffsets(QLXTbl table);
  MemberSpanLists calculateSectionsStartIdOnQLXDevices(const std::vector<DataSpan>& spans);
  // "text|<mainboard number>|FAKE|...OriginalStartupId:<id>" → the number and the id.
  static bool parseFakeEventComment(const std::string& comment, int32_t& mainboardNumber, uint64_t& startupId);

  // The working folder and the merged database.
  void createClusterFolder();
  std::string getMergedRdbPath();
  bool combineRdbAndInitializeWrapper(QLXRdbMerger& merger, const std::string& path);
  // Empty on failure.
  std::string createMergedRdbOutOfQLXBugreport();

  // Offline data sets of a cluster.
  std::string buildAbstractText();
  std::string buildShortAbstractText();
  bool checkOfflineEntry(const std::string& entry, bool isZip, std::vector<std::string>& entries, bool& bugReport);
  void selectMemberImages(bool bugReport, std::vector<std::string>& entries);
  bool initMemberFromImage(bool bugReport, const std::string& entry, int32_t& counter, QLXMember& member,
                           bool isZip);
  // Copies the folder tree; true without copying when the destination cannot be made.
  bool copyFolderContents(const std::string& source, const std::string& destination);

 private:
  // The image to initialise: the own one, or a fresh one when it is shared with another
  // interface (initFromInstance), so that the other keeps what it has.
  QLXImage& ownImage();

  QLXMemberList* members_;
  std::shared_ptr<QLXImage> image_;
  std::unique_ptr<QLXRdbWrapper> rdb_;
  bool configInit_ = false;

  // ---- operations on every member (own source) ----
  std::string requiredVersions_;
  std::string diagSignalReply_;
  std::string allDiagSignalsReply_;
  bool switchDataLogging(bool start);
  bool switchLinkSpeed10G(bool on);
  // A failed member's error becomes the interface's: the member's own, else (operations that
  // leave none there) its communication object's.
  void takeMemberFailure(QLXMember& member);
  // Members made from offline data reach no logger: true, with error 2, when there is one.
  bool refuseOfflineMembers();

  // ---- deletion ----
  // True when the member's password data leave protection off, or its user has the right to
  // delete; else false with the reason left in the member.
  bool checkDeleteRight(QLXMember& member);
  // Members without spans leave the joint progress; the rights of those with spans are
  // checked, then each deletes in a task of its own, all waited for.
  bool deleteOnMembers(const MemberSpanLists& lists);

  // ---- configuration archive ----

  // ---- shutdown and connection check ----

  // ---- channel numbering and merged database ----
  // The working folder createClusterFolder chose last: the only folder initOnline removes
  // again (after an offline initialisation the image directory is the user's data set).
  std::string ownClusterFolder_;
  // The folder that holds the cluster folders: the temporary directory, ending in "/", or the
  // library's private one when none is set.
  std::string clusterBaseFolder() const;
  // Whether the folder is the one createClusterFolder made and really lies in its base.
  bool isOwnClusterFolder(const std::string& folder) const;
  // A merger for the file that reports its start to the client listener (when there is one).
  std::unique_ptr<QLXRdbMerger> makeMerger(const std::string& path);
  // The member's row of the cluster table: identity, address and its offsets when it has any.
  static QLXTblEntry memberRow(QLXMember& member);
  // The first member's firmware version, for the merged database.
  std::string firstMemberFirmware() const;
  // The cluster wrapper from the merged file; false with error 31, or 49 when an interrupt
  // cut the read short (its partial tables are dropped).
  bool loadClusterRdb(const std::string& path, const char* method);

  // ---- online initialisation ----

  // ---- consistency checks ----

  // ---- offline data sets and offline initialisation ----
  // The folder of the running offline initialisation below the temporary directory, made
  // fresh per initialisation (ends in "/"; empty until something needs it).
  std::string offlineRunFolder_;
  // False with error 20 when it cannot be made.
  bool makeOfflineRunFolder();
  // Extracts one member folder of a zip set into the run folder; imagePath becomes what the
  // member reads. False with the interface's error set.
  bool prepareZipMemberFolder(const std::string& entry, const std::string& name, std::string& imagePath);
  // etc/versions.txt copied beside etc/ (nothing to do when the set has none); false, error 23.
  bool copyVersionsBesideConfiguration(const std::string& memberFolder);
};
