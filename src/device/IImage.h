#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/DirectoryLockSet.h"
#include "config/ConfigXMLParser.h"
#include "device/base/ChannelList.h"
#include "device/ImageResult.h"
#include "device/SplitZipPartFinder.h"
#include "device/base/TesttoolsChannelList.h"

class LogInstance;
class RdbWrapper;

// What the system knows about the recorded data of one logger (or a cluster) when it reads
// that data from an offline data set instead of a connected logger: a zip archive, the first
// zip of a split set, or a folder. An image owns a private temporary folder into which it
// extracts what it needs; the folder is made with mkdtemp (mode 0700) below tempBaseDir,
// locked while the image uses it and deleted with everything in it when the image goes.
//
// An image is not copyable: two images holding the same folder would delete it twice.
// Calls on one image must not overlap.
//
// Split zip sets: every part holds "splittedZip.txt" (nextZip=<next part's file name>,
// originNameOfThisPart=<its own file name>, createdWithClient=<version>), its reference
// database as "rdb/rdb.sqlite" and its trace files under "data/".
class IImage {
 public:
  using SpyGroupList = std::vector<ConfigXMLParser::EthernetSpyGroup>;

  IImage() = default;
  // Releases the temporary folder and deletes it unless another owner still locks it.
  virtual ~IImage();
  IImage(const IImage&) = delete;
  IImage& operator=(const IImage&) = delete;

  virtual uint32_t getMainboardNumber() const = 0;
  virtual const std::string& getEtcDir() const = 0;
  virtual const std::string& getLoggerName() const = 0;
  virtual const std::string& getDeviceSerialNumber() const = 0;
  virtual const std::string& getVersionsText() const = 0;
  virtual std::string getSystemSoftwareVersion() const = 0;
  virtual int32_t getDeviceType() const = 0;
  virtual const ChannelMapping& getChannelMapping(uint32_t mainboardNumber) const = 0;
  // Composes one reference database from every part of the split set that begins with the
  // zip, fills the part lists and points rdbFile at the composed file.
  virtual ImageResult createOneRdbForAllZips(const std::string& firstZip) = 0;

  const std::string& getTempDir() const { return tempDir; }
  const std::string& getSourcePath() const { return sourcePath; }
  const std::string& getRdbFile() const { return rdbFile; }
  const std::string& getImageDirName() const { return imageDirName; }
  std::string getAbstractFile() const { return abstractFile; }
  ChannelList& getChannelList() { return channelList; }
  const ChannelList& getChannelList() const { return channelList; }
  TesttoolsChannelList& getTesttoolsChannelList() { return testtoolsChannelList; }
  const SpyGroupList& getSpyGroups() const { return spyGroups; }
  const std::string& getClusterName() const { return clusterName; }
  std::vector<std::string> getConsideredZipPaths() const { return consideredZipPaths; }
  const std::map<uint64_t, std::string>& getTraceBlockPartPaths() const { return traceBlockPartPaths; }
  bool isZip() const { return isZipSource; }
  bool isSplitZip() const { return isSplitZipSource; }
  bool isClusterImage() const { return isCluster; }
  uint64_t getInstanceNumber() const { return instanceNumber; }
  const std::string& getLastErrorText() const { return lastErrorText; }

  // The folder below which the next initialisation makes its temporary folder; "/" is
  // appended when missing. An empty text brings back the library's private temporary folder.
  void setTempBaseDir(const std::string& folder);
  const std::string& getTempBaseDir() const { return tempBaseDir; }

  // First channel of the list with that public type code, index and mainboard number.
  const Channel* findChannel(int32_t chType, uint8_t index, uint32_t mainboardNumber) const;
  const Channel* findChannelByName(const std::string& name) const;
  const TesttoolsChannel* findTesttoolsChannel(int32_t containerId) const;

  // Reads rdbFile into the wrapper (as offline data, with the data folder inside the source)
  // and drops the trace blocks whose files the source does not hold, and those whose names
  // would have them read from outside the source (TraceBlockFile). The database composed
  // from a split set is taken as it was written instead of being read back. When anything was
  // dropped, the reduced database is written to tempDir + "rdb.sqlite", which becomes rdbFile.
  ImageResult initRdb(RdbWrapper& wrapper);

  // Locates a part of a split set that may have been renamed: the expected path itself, the
  // same name with an aborted-download marker before ".zip", or the zip in the current part's
  // folder whose "splittedZip.txt" names the expected file as its original name (the files
  // after the current part in name order first). Empty when none is found.
  std::string findSplitZipPart(const std::string& expectedPath, const std::string& currentPart);

 protected:
  // Releases and deletes the current temporary folder (when there is one).
  void releaseTempDir();
  // Makes a new private temporary folder below tempBaseDir whose name starts with the prefix,
  // and locks it; false (tempDir empty) when it cannot be made. The folder name goes to
  // `failedFolder` on failure.
  bool makeTempDir(const std::string& prefix, std::string& failedFolder);
  ImageResult fail(int32_t code, const std::string& text);

  // Reads one part of a split set: the part's path and its database, extracted to a scratch
  // file in tempDir that is deleted after the call. False when the database cannot be read.
  using SplitPartReader = std::function<bool(const std::string& part, const std::string& rdbFile)>;
  // Follows the chain of a split set from its first zip and hands every part's database to
  // `readPart`, in chain order; consideredZipPaths and partEntryNames get the parts read. The
  // chain ends at a part without a next part or whose next part cannot be found. A next part
  // must be a plain zip file name in the set's folder, and a part met again (under any name)
  // is refused: 22, as is a part whose database cannot be extracted; 31 when readPart fails.
  // `followed` stays false (code 0, nothing read) when the first zip names no next part or was
  // not written by the client: the zip is then used as it is. Errors are logged under `log`.
  // firstScan: the first zip as the caller has read it already (its database file stays the
  // caller's); null: the walk reads it.
  ImageResult walkSplitChain(const std::string& firstZip, const LogInstance& log, std::string_view method,
                             const SplitPartReader& readPart, bool& followed,
                             const SplitZipPartFinder::PartScan* firstScan = nullptr);

  std::string lastErrorText;
  std::string tempDir;      // ends in "/"
  std::string tempBaseDir;  // ends in "/"; empty: the library's private temporary folder
  std::string sourcePath;   // a folder's path ends in "/"
  std::string rdbFile;
  bool isZipSource = false;
  bool isSplitZipSource = false;
  std::string imageDirName;  // folder inside the zip that holds abstract.txt, ending in "/"
  std::string abstractFile;
  ChannelList channelList;
  std::string clusterName;
  SpyGroupList spyGroups;
  DirectoryLockSet directoryLocks;
  TesttoolsChannelList testtoolsChannelList;
  std::vector<std::string> consideredZipPaths;           // parts read, in chain order
  std::map<uint64_t, std::string> traceBlockPartPaths;  // trace block id → part path
  bool isCluster = false;
  uint64_t instanceNumber = 0;
  // Entry names of the zip source as listed by the last initialisation; initRdb takes them
  // instead of listing the archive again. Empty for folders and split sets.
  std::vector<std::string> sourceEntryNames;
  bool sourceEntryNamesValid = false;
  // For a split set: the entry names of each part in consideredZipPaths, in the same order.
  std::vector<std::vector<std::string>> partEntryNames;

  // The wrapper that wrote the composed database of a split set, with the version and path it
  // wrote: initRdb takes its lists instead of reading the file back while rdbFile still
  // names that file. Used once.
  std::unique_ptr<RdbWrapper> savedRdb;
  std::string savedRdbVersion;
  std::string savedRdbPath;

  // The number for a new image, unique in the process (the first image gets 1).
  static uint64_t nextInstanceNumber();

 private:
  // Ids of the wrapper's blocks whose files lie outside their set or behind a link.
  static std::vector<uint64_t> blocksOutsideTheSet(RdbWrapper& wrapper);
};
