#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/OwnerLockFile.h"

// Lock files in shared working folders. Several client instances, in one process or in
// several, keep working folders below one temporary tree; a set marks each folder its owner
// uses with a file "lock_dir_<id>" holding "locked", and deletes a folder only when no other
// owner has a lock file in it.
//
// A lock file counts only while its owner lives: the owner holds a file lock on it
// (OwnerLockFile), so the lock file of a process that ended without cleaning up no longer
// keeps the folder. Ids are counted per process (the first set gets 1); when an owner in
// another process holds the file of the same name, the set takes "lock_dir_<id>_<pid>"
// instead. Across processes, the folder itself is file-locked while a lock file is made
// (shared) and while the folder is checked and removed (exclusive), so a removal never
// sweeps away a lock that is being taken. lockDirectory and removeDirectory (and the id
// counter) are serialised within the process; a set itself is used from one thread at a
// time. Every operation answers with a bool; failures to delete lock files are ignored.
class DirectoryLockSet {
 public:
  DirectoryLockSet();
  // A new id, then locks of its own in every folder of the source.
  DirectoryLockSet(const DirectoryLockSet& other);
  DirectoryLockSet& operator=(const DirectoryLockSet& other) { return assign(other); }
  ~DirectoryLockSet();

  // Releases every lock, draws a new id and locks every folder of the other set.
  DirectoryLockSet& assign(const DirectoryLockSet& other);

  // Writes this set's lock file into the folder; false when the folder does not exist or the
  // lock file cannot be written there (nothing is recorded then).
  bool lockDirectory(const std::string& folder);
  // Deletes this set's lock file in the folder; false when the set has no lock there.
  bool releaseLock(const std::string& folder);
  void releaseAll();
  // Whether the folder holds a lock file that is not this set's and that a live owner holds.
  bool isLockedByOther(const std::string& folder) const;
  // Deletes the folder with everything in it, unless it is missing or locked by another owner.
  bool removeDirectory(const std::string& folder);

  uint64_t getInstanceId() const { return instanceId_; }

 private:
  static uint64_t nextInstanceId();

  // Folder, exactly as the caller passed it, to this set's lock file in it.
  std::map<std::string, std::unique_ptr<OwnerLockFile>> locks_;
  uint64_t instanceId_;
};
