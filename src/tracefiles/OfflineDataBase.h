#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "rdb/QLXTbl.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/OfflineDataType.h"

class DownloadResumeInfo;
class OfflineDataListener;
class OwnerLockFile;

namespace platform {
class ArchiveZipWriter;
}

// A download kept on disk: a folder with "etc" and "rdb" sub-folders, or a zip that may grow
// into numbered parts (NAME_#1.zip, NAME_#2.zip, ...). While it is written the set carries
// ".tmp" after its name; close() gives it the final name. Subclasses write the trace data and
// the reference database (finish, getFinalName).
//
// Call order: construct; addListener and the flags; create (new download) or
// initFromOfflineDataset (resumed one); addDefaultFiles; setClusterTable for a cluster; the
// subclass writes (a zip set may split into parts); finish; close; then the queries and, for a
// live set, renameSet. A failure returns false and keeps a client error code with the path it
// concerns (getLastError). No lock: calls on one set must not overlap.
//
// A download holds the set's lock file (lockPathOf, beside the set) from create or
// initFromOfflineDataset to close: a second download of the same set is refused, and a set
// left under its ".tmp" name by a download that is gone (killed, crashed) is recognised by
// its free lock and cleared, or given its name back when its reference database is there
// (recoverAbandonedSet). A set whose reference database was not stored keeps its ".tmp" name.
// What a download writes beside the set for a while (a zip set's temporary database, the copy
// of a part being rewritten) is noted in the lock file, and whoever takes over a lock that its
// download left removes it.
//
// Paths are UTF-8 texts and use "/" as separator; the path of an open folder set ends in "/".
// Client error codes kept here: 20 create failed, 21 path not found, 22 read failed, 23 write
// failed, 24 file exists, 25 folder exists, 85 rename of the set failed.
class OfflineDataBase : public LogInstance {
 public:
  // (source path, name inside the set with "/" separators)
  using FileList = std::vector<std::pair<std::string, std::string>>;

  // The client language behind the aborted-name marker: 1 English, anything else German. The
  // client installs its function at start-up; until then the language is English.
  using LanguageFunction = int32_t (*)();
  static void setLanguageFunction(LanguageFunction function);

  // Renames of a set: attempts and pause between them.
  static constexpr uint64_t kRenameAttempts = 10;
  static constexpr uint64_t kRenamePauseMs = 1000;

  // parent: the log identity to copy (may be null); rdbVersion: version text of the logger's
  // reference database; maxZipSizeMB: largest size of one zip part in MiB.
  OfflineDataBase(const LogInstance* parent, OfflineDataType type, std::string rdbVersion, uint32_t maxZipSizeMB);
  // Completes and closes an open zip part; never renames anything.
  virtual ~OfflineDataBase();
  OfflineDataBase(const OfflineDataBase&) = delete;
  OfflineDataBase& operator=(const OfflineDataBase&) = delete;

  // Starts a new set at `path` (a folder, or a file ending in ".zip" for zip kinds) under its
  // ".tmp" name. tempFolder receives the temporary reference database of zip sets.
  // allowExistingFolder accepts a folder that already holds entries. An existing ".tmp" set is
  // never used again.
  virtual bool create(const std::string& path, const std::string& tempFolder, bool allowExistingFolder);
  // Reopens the set of an interrupted download so that it continues: a folder set under its
  // ".tmp" name with its trace blocks, a zip set in a new part after the last one.
  virtual bool initFromOfflineDataset(DownloadResumeInfo* resume, const std::string& tempFolder);
  // Writes the set's reference database from traceBlocks into the set; for a zip set with
  // writeSplitInfo, also the split information (writeSplitInfo).
  virtual void finish(bool writeSplitInfo) = 0;
  // The path the set is finally to carry.
  virtual std::string getFinalName(bool flag) = 0;

  // Lets the subclass drop what it still writes on the side (beforeClose), adds the deferred
  // default files, completes a zip part and gives the set or part its final name (appended to
  // parts). False, with code 23 or 85 and the ".tmp" path, when the zip could not be
  // completed, the set's reference database ("rdb/rdb.sqlite") was not stored or the rename
  // failed; the set then keeps its ".tmp" name and its stored progress. Also false, with code
  // 23 and the part's path, when the part a resumed zip set was reopened from could not be
  // rewritten without its status files (see setStatusFileNames): the parts then carry their
  // names, but the set is not finished. Releases the set's lock.
  bool close();

  // ---- content

  // Adds the files now, except the fdb/adb/sdb databases, which close() adds. Always true.
  bool addDefaultFiles(const FileList& files);
  // Copies `source` into the set as `nameInSet` (empty: the source's file name). overwrite:
  // replace an existing file of a folder set; sizeCheck: split a zip set that reached its
  // maximum size afterwards; log: an INFO line. Names that would leave the set are refused.
  bool addLocalFile(const std::string& source, const std::string& nameInSet, bool overwrite, bool sizeCheck,
                    bool log);
  // The names the download's status files have in the set (top level), written or not. A zip
  // set reopened by a resumed download that stores any of them again makes the part it was
  // reopened from an ordinary earlier part when it closes: that part's own status files go
  // and the placeholder abstract takes the abstract's place, so that only the last part
  // tells what the set is.
  void setStatusFileNames(std::set<std::string> names) { statusFileNames_ = std::move(names); }
  void addListener(OfflineDataListener* listener);  // not owned
  void setClusterTable(const QLXTbl& table);
  void setLiveMode(bool flag) { liveMode = flag; }
  void setJumboFramesSupported(bool flag) { jumboFramesSupported = flag; }
  void setLinkSpeedChanged(bool flag) { linkSpeedChanged = flag; }

  // Stores the set's progress so that a download killed at any moment leaves a set that can be
  // resumed: the database as the subclass holds it now and the given status files (name,
  // bytes), all in one step. They are written into a fresh hidden folder of the set, synced,
  // and exchanged with the folder of the previous step by one rename; a download that is gone
  // has them put in place by recoverAbandonedSet. Folder sets only (false for zip sets, and
  // when anything failed: the previous step then stays whole). close() drops them once the set
  // carries its final name; what a close cut short left there goes at the next
  // recoverAbandonedSet. A status file with the bytes the previous step stored under its name
  // gets a second link to that file, which is on the disk already, instead of being written and
  // synced again.
  bool storeProgress(const std::vector<std::pair<std::string, std::string>>& statusFiles);
  static constexpr const char* kProgressFolder = ".krnxprogress";

  // ---- queries

  // The code of the last failure (0: none yet) and the path it concerns; nothing is cleared.
  uint32_t getLastError(std::string& path) const;
  const std::vector<std::string>& getParts() const { return parts; }
  std::string getFirstPart() const;
  bool isSplitted() const;
  uint64_t getTotalSize() const { return totalSize; }
  std::vector<std::string> getAddedFiles() const { return addedFiles; }
  OfflineDataType getType() const { return type; }
  const std::string& getCurrentPath() const { return currentPath; }
  const std::string& getOriginName() const { return originName; }
  const std::string& getRdbFile() const { return rdbFile; }
  uint64_t getNextBlockNumber() const { return nextBlockNumber; }
  int32_t getPartNumber() const { return partNumber; }
  // The marker "_(" [digits "."]... word ")" that an aborted download's set carries, the word
  // "Aborted" for an English client, "Abbruch" otherwise: the pattern as an ECMAScript regular
  // expression, and the two uses of it, done by hand so that no regex engine is needed.
  static std::string getAbortedNameRegex();
  static bool hasAbortedMarker(const std::string& name);
  static std::string removeAbortedMarkers(const std::string& name);
  // Whether a "nextZip" value of the split information may name the next part: a plain file
  // name ending in ".zip", so that a set's own text never chooses a file elsewhere.
  static bool isPlainZipPartName(const std::string& name);
  // The lock file of the set at `path` (a folder set, a zip set or any of its parts, with or
  // without ".tmp"): hidden beside the set and named after its origin name.
  static std::string lockPathOf(const std::string& path);
  // What a download that is gone left of the set at setPath: its ".tmp" folder or part, the
  // hidden temporary files in it, its temporary database in tempFolder, the copy of a part it
  // was rewriting beside the set (the part itself stays as it was) and the stored progress in a
  // folder set that it had given its final name (its close was cut short). Unless a live
  // download holds the set, a folder left with its reference database gets its name back
  // (when that name is free), so that it can be resumed; anything else left goes. False when
  // a live download holds the set.
  static bool recoverAbandonedSet(const std::string& setPath, const std::string& tempFolder, const LogInstance* log);

  // ---- names

  // Gives a closed set, or each of its zip parts, a new name (parts "_#N" keep their number).
  bool renameSet(const std::string& newName);
  // A reopened folder set keeps the database it brought along: rdbFile is renamed to the first
  // free name "..._obsoleteN.sqlite". True at once for a set that was not reopened and for a
  // zip set (its database stays in its earlier part).
  bool moveRdbFileAside();
  // "X/" -> "X.tmp/", "X.zip" -> "X.zip.tmp".
  static std::string appendTmpSuffix(const std::string& path);
  // The reverse, case ignored; other paths come back unchanged.
  static std::string removeTmpSuffix(const std::string& path);
  // Deletes the "etc" folder of a folder set; nothing for a zip set.
  void removeConfigFolder();

  // ---- zip parts

  // Completes the current zip part (finish without split information, split files, close),
  // numbers the first part and continues in the next one. True at once for folder sets.
  // outCode (when given) receives the code of a failed rename of the first part.
  bool splitZip(uint32_t* outCode = nullptr);
  // The split information of the last part, announcing a next part when announceNext.
  void writeSplitInfo(bool announceNext);
  // The entries "splittedZip.txt" (nextZip= only when nextPart is not empty) and the
  // placeholder "abstract.txt" in the current part; the placeholder only when the part holds
  // no "abstract.txt" yet (the set's own, which the last part carries).
  void writeSplitFiles(const std::string& nextPart);
  // Advances partNumber and returns name with "_#" and that number before its last ".zip".
  std::string makeNextPartName(const std::string& name);
  // The path without its part number: the text from the first "_#" up to the first ".zip".
  std::string setOriginName(const std::string& path);
  // Lists the earlier parts of a reopened zip set at the front of parts, oldest first.
  std::string collectEarlierParts();

 protected:
  // Called first by close(), while the set still has its temporary name: whatever the
  // subclass writes beside the set's files and has not stored yet goes now.
  virtual void beforeClose() {}
  // Writes the set's database as it stands now into the new file `path`, synced. False when
  // that failed or the set keeps no database of its own.
  virtual bool writeProgressDatabase(const std::string& /*path*/) { return false; }
  // The subclass's finish could not write the set's reference database: close() leaves the
  // set (part) under its temporary name.
  void databaseNotWritten() { databaseFailed_ = true; }
  // For a folder set: whether the folder of rdbFile is a folder of the set reached without a
  // link (it is made when missing) and rdbFile itself no link. True for zip sets.
  bool rdbFolderIsInsideTheSet() const;
  // Whether the zip part is open and has not failed.
  bool zipStreamGood() const;
  // Bytes written to the current zip part's file so far (the write position of its file
  // stream; an entry's bytes count fully once it is finished); 0 without one.
  uint64_t zipWritePosition() const;
  // Drops the zip part without completing it (its file stays as far as it was written);
  // close() then reports the set as not completed and leaves its temporary name.
  void forgetZipStreams();
  // Starts an entry of the current part dated now; false without a good zip part.
  bool beginZipEntry(const std::string& name);
  bool writeZip(const void* data, size_t size);
  // Finishes the entry, so that zipWritePosition() counts all of its bytes.
  bool endZipEntry();
  void setLastError(uint32_t code, const std::string& path);
  void notifyRenamed(const std::string& oldPath, const std::string& newPath);

  bool isOpen = false;
  // The set or current zip part: the ".tmp" name (a folder's ending in "/") while open, the
  // final name after close.
  std::string currentPath;
  // The zip path without a part number; for a folder set the path given to create.
  std::string originName;
  std::string tempDir;  // ends in "/"
  // The set's temporary reference database: inside the folder set, beside it for zip sets.
  std::string rdbFile;
  OfflineDataType type;
  bool liveMode = false;
  // The current zip part: the zip writer together with the file stream it writes into (zip
  // sets only); see zipStreamGood, zipWritePosition, forgetZipStreams.
  std::unique_ptr<platform::ArchiveZipWriter> zipStream;
  int32_t partNumber = 0;  // 0 until the first split
  // BlockNumber of the next trace file the subclass writes.
  uint64_t nextBlockNumber = 0;
  uint32_t lastErrorCode = 0;
  std::string lastErrorPath;
  FileList defaultFiles;
  FileList deferredDefaultFiles;  // fdb/adb/sdb databases, added by close()
  std::vector<std::string> addedFiles;
  std::vector<OfflineDataListener*> listeners;
  RdbTraceBlockTbl traceBlocks;  // blocks written so far
  std::vector<std::string> parts;  // final paths of the closed set or parts
  QLXTbl clusterTable;
  bool isCluster = false;
  std::string rdbVersion;
  uint32_t maxZipSizeMB = 0;
  uint64_t maxZipSize = 0;  // bytes
  DownloadResumeInfo* resumeInfo = nullptr;  // not owned
  bool jumboFramesSupported = false;
  bool linkSpeedChanged = false;
  uint64_t totalSize = 0;  // kept by the subclasses

 private:
  bool openZipPart(const std::string& path);
  bool initZipFromOfflineDataset(const std::string& tag);
  bool initFolderFromOfflineDataset(const std::string& tag);
  bool completeZipPart();
  // The text of the placeholder "abstract.txt" of an earlier zip part.
  std::string placeholderAbstract() const;
  // After the close of a reopened zip set that stored status files again: the part it was
  // reopened from is rewritten beside itself without its status files, with the placeholder
  // abstract and split information that names the part after it, and put in its place. False
  // when that failed (the disk full, the part unreadable): the part is left as it was, and
  // nothing beside it.
  bool retireStatusOfReopenedPart();
  // Takes the set's lock; a live holder fails with busyCode and busyPath, a lock file that
  // cannot be made with 20 and busyPath.
  bool takeSetLock(const std::string& path, const std::string& tag, uint32_t busyCode, const std::string& busyPath);
  void releaseSetLock();
  // Notes a zip set's temporary database in the lock file, so that it can be removed when
  // this download ends without closing.
  void recordTemporaryDatabase();
  // The same, with the copy of a zip part under way (empty: none), which goes as well.
  void noteInLock(const std::string& copy);
  // Whether the set's reference database is stored in the set (part).
  bool databaseInPlace() const;

  // The status files of the last step stored whole, for the next to link what has not changed.
  std::vector<std::pair<std::string, std::string>> storedProgressFiles_;
  bool zipAbandoned_ = false;  // the current part was dropped by forgetZipStreams
  std::unique_ptr<OwnerLockFile> setLock_;
  bool splitting_ = false;       // close() is a split's: the lock stays
  bool databaseFailed_ = false;  // finish could not write the database (this part)
  bool databaseAdded_ = false;   // a zip part took "rdb/rdb.sqlite"
  std::set<std::string> partEntries_;      // entries of the current zip part
  std::set<std::string> statusFileNames_;  // see setStatusFileNames
  bool statusStored_ = false;              // a status file went into a zip part
  int32_t reopenedPartNumber_ = 0;         // the number the reopened zip part took
};
