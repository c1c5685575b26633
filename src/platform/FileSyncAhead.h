#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace platform {

// Makes a growing file durable while it is still being written: every `step` new bytes, a sync
// of the file's data (fdatasync) runs on a thread of its own, so that the sync when the file is
// complete finds little left to do. Starting the write-back (FileWriteBack) is not enough: the
// disk's own cache and the file system's journal are made durable only by a sync, and on a disk
// with a write cache that costs about as long as writing the bytes again, all of it at close.
//
// The writer's thread makes every call. The thread starts with the first sync asked for, so a
// file smaller than a step never has one. A sync that fails is kept and settle reports it: a
// failed sync reports its error once, so the final sync of the same file may not see it again.
//
// Every output file goes this way, whichever writer fills it, and so does its name: after the
// rename that gives a complete file its name, syncFolderOf makes the folder's entry durable, as
// a crash right after the rename could otherwise leave the folder without it.
//
// Calling order per file: grew as the file grows, then settle before the descriptor is closed
// (the thread may still be syncing it); then the next file. The destructor settles.
class FileSyncAhead {
 public:
  // Measured on the demo's conversion (six outputs, 262 MB): 4 to 32 MiB leave the conversion's
  // time the same within the noise, and a writer alone ends sooner with a smaller step (its
  // last sync has less left); 8 MiB is also the step FileWriteBack starts the write-back by.
  // Syncs of the range written and waited for, instead of the data's, make both slower: the
  // sync at close then still flushes the disk's cache of the whole file.
  static constexpr uint64_t kStep = uint64_t{8} << 20;

  // sync: what a sync of the descriptor does (tests count or fail it); 0 or an errno.
  // folderSync: what a sync of a folder's entries does, given the folder's path; 0 or an errno.
  // Empty ones are the system's.
  explicit FileSyncAhead(uint64_t step = kStep, std::function<int(int fd)> sync = {},
                         std::function<int(const std::string& folder)> folderSync = {});
  // The same three, for writers that hand them on.
  struct Syncs {
    uint64_t step = kStep;
    std::function<int(int fd)> sync;
    std::function<int(const std::string& folder)> folderSync;
  };
  explicit FileSyncAhead(Syncs syncs)
      : FileSyncAhead(syncs.step, std::move(syncs.sync), std::move(syncs.folderSync)) {}
  ~FileSyncAhead();
  FileSyncAhead(const FileSyncAhead&) = delete;
  FileSyncAhead& operator=(const FileSyncAhead&) = delete;

  // The file on fd now holds size bytes: a sync is asked for once a step more than at the last
  // request was written (while one runs, the next starts when it ends).
  void grew(int fd, uint64_t size);
  // Waits for the sync under way and stops the thread; the next file starts from nothing. 0,
  // or the errno of the first sync since the last settle that failed.
  int settle();
  // After the rename to path: syncs the folder that holds it ("." for a bare name), which goes
  // to *folder for the caller's error text. 0 or the errno of the failed sync.
  int syncFolderOf(const std::string& path, std::string* folder) const;

 private:
  void syncLoop();

  const uint64_t step_;
  const std::function<int(int)> sync_;
  const std::function<int(const std::string&)> folderSync_;
  uint64_t requestedAt_ = 0;  // the size at the last request

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  int fd_ = -1;
  bool pending_ = false;
  bool stopping_ = false;
  int error_ = 0;
};

}  // namespace platform
