#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "tracefiles/TraceFileMetaInfo.h"

// What fetching configuration backups needs of the client.
class IConfigBackupsHost {
 public:
  virtual ~IConfigBackupsHost() = default;
  // The client was initialised online.
  virtual bool isOnline() = 0;
  // Ends in "/".
  virtual std::string workingFolder() = 0;
  // Downloads from the logger of that mainboard number (a single logger: its only one); false
  // without such a logger or when the download fails.
  virtual bool downloadFromLogger(uint32_t mainboardNumber, const std::string& remotePath,
                                  const std::string& localPath) = 0;
  // The offline data set: its zip file, or its folder (ending in "/").
  virtual std::string dataSetPath() = 0;
  // The folder of the set inside its zip ("" or ending in "/").
  virtual std::string zipEntryPrefix() = 0;
  // The image's configuration folder (ending in "/"); its "default/" holds the default one.
  virtual std::string configFolder() = 0;
  // The mainboard numbers the meta information of a converted file lists.
  virtual std::set<uint32_t> imageMainboardNumbers() = 0;
  virtual void logError(const std::string& method, const std::string& text) = 0;
};

// The output files that take a logger's configuration.
class CCPXCPConfigFile;
class CCPXCPMeasurement;

class IConfigBackupTargets {
 public:
  virtual ~IConfigBackupTargets() = default;
  // The meta information of the extended trace files ("XQDT").
  virtual void setXqdtMetaInfo(const TraceFileMetaInfo& meta) = 0;
  // The CCP/XCP device files of the logger of that mainboard number, for the CCP/XCP MDF
  // writers; false, with their error text, when one cannot take them.
  virtual bool forwardCcpXcpConfiguration(uint32_t mainboardNumber, const CCPXCPMeasurement& measurement,
                                          const CCPXCPConfigFile& configuration, std::string& errorText) = 0;
  // A device file of a backup did not read: which one and why (a schema not found, a parse
  // error), for the run's error text. The backup is not forwarded.
  virtual void backupFileNotRead(const std::string& /*why*/) {}
};

// The configuration backups a conversion needs: a logger stores with every trace block the name
// of the backup archive of the configuration it recorded with; the archives lie in the logger's
// "/var/opt/ostrelin/etc_backup/" and in offline data sets under "etc_backup/" (or
// "cfg_backup/"). A backup that cannot be had stands for the image's default configuration.
//
// Backup names come from the loggers' databases: only plain file names are used, so that no
// name reaches outside the backup folders or the working folder. A download lands under a
// temporary name and takes the backup's name only when complete, so a later conversion never
// takes a cut-off archive for a fetched one.
class ConfigBackups {
 public:
  static constexpr const char* kLoggerBackupFolder = "/var/opt/ostrelin/etc_backup/";

  explicit ConfigBackups(IConfigBackupsHost& host) : host_(host) {}

  // Whether a block's backup text names a backup: not when it is empty, "null" or "n/a" (the
  // block was recorded under no archived configuration).
  static bool namesBackup(const std::string& name) { return !name.empty() && name != "null" && name != "n/a"; }

  // The local path of one backup: true when it could be had; false with the default
  // configuration folder in localPath.
  bool getCfgBackupPath(uint32_t mainboardNumber, const std::string& name, std::string& localPath);
  // Every named backup, in key order, into `prepared`; a text may join several names with ";"
  // (the blocks of a cluster in one offline zip: consecutive keys from its own on). Stops at the
  // first that cannot be had (it maps to the default folder) and returns false.
  bool prepare(const std::map<uint32_t, std::string>& names, std::map<uint32_t, std::string>& prepared);
  // The prepared backups by the mainboard number in brackets in their names, relative to the
  // folder of the first (basePath, ending in "/"); a later name of a number replaces an
  // earlier one; names without a number in brackets are left out.
  std::map<uint32_t, std::string> backupsByMainboardNumber(const std::map<uint32_t, std::string>& prepared,
                                                           std::string& basePath);
  // Hands the configuration of every prepared backup to the output files that need it. False
  // when nothing was prepared.
  bool readAndForward(IConfigBackupTargets& targets, const std::map<uint32_t, std::string>& prepared,
                      const std::set<std::string>& formats, int32_t sourceIndex);
  // The meta information of a configuration: read from it for the whole run (sourceIndex -1,
  // the default configuration when it cannot be read) with the image's mainboard numbers;
  // otherwise only the backup's name.
  TraceFileMetaInfo metaInfoFromConfig(const std::string& backupPath, int32_t sourceIndex);

 private:
  bool fetch(uint32_t mainboardNumber, const std::string& name, std::string& localPath);
  // Unpacks the backup (a zip; a folder is read where it is), reads its two CCP/XCP device
  // files from its "etc/" against the schemas beside them and hands them to the targets.
  bool forwardCcpXcp(IConfigBackupTargets& targets, uint32_t mainboardNumber, const std::string& backupPath);
  std::string defaultFolder() { return host_.configFolder() + "default/"; }

  IConfigBackupsHost& host_;
};
