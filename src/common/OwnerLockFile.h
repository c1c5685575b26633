#pragma once

#include <string>

// A lock file that tells whether its owner still runs: the owner holds an exclusive flock on
// it from take to release, and the kernel drops that lock when the owner's process ends,
// however it ends (a kill -9 included). A lock file that nobody holds was left by an owner
// that is gone, and the next owner takes it over.
//
// flock locks belong to the open file, so two owners in one process exclude each other as two
// processes do. Not copyable; one thread at a time.
class OwnerLockFile {
 public:
  enum class TakeResult {
    Taken,         // this object holds the lock now (the file was new or left by an owner that is gone)
    HeldByOther,   // a live owner holds it
    Failed,        // it could not be created or locked; errno says why
  };

  OwnerLockFile() = default;
  // Releases a held lock (the file is deleted).
  ~OwnerLockFile();
  OwnerLockFile(const OwnerLockFile&) = delete;
  OwnerLockFile& operator=(const OwnerLockFile&) = delete;

  // Takes the lock file at `path`, creating it (never through a link), and writes `content`
  // into it. A lock already held by this object is released first.
  TakeResult take(const std::string& path, const std::string& content = std::string());
  // Deletes the file while still holding it, then lets it go. Nothing happens when not held.
  void release();
  // Replaces the content of the held lock file; false when not held or the write fails.
  bool rewrite(const std::string& content);

  bool isHeld() const { return fd_ >= 0; }
  const std::string& getPath() const { return path_; }

  // Whether a live owner holds the lock file at `path` (false for a missing file).
  static bool isHeldByLiveOwner(const std::string& path);
  // The content of a lock file (at most 64 KiB); empty when it cannot be read.
  static std::string readContent(const std::string& path);

 private:
  int fd_ = -1;
  std::string path_;
};
