#pragma once

#include <functional>
#include <string>

// A target (a file or a folder an operation is to make) that exists already. The host is asked
// what to do with it (its listeners' onFileExists): replace it, keep it, or cancel the
// operation. A replaced target is not deleted at once but moved aside under a name of its own,
// and removed only once the new one is complete; an operation that fails puts it back (when
// nothing has taken its name meanwhile), so that a failure loses nothing.
//
// Use: decide(); on kReplace, setAside() before making the new target, then finish(true) when
// it is complete, finish(false) when it is not. The destructor finishes as a failure.
class ExistingTarget {
 public:
  enum class Decision { kFree, kReplace, kKeep, kCancel };

  // The listeners' answer to onFileExists: 1 and 2 replace, 0 cancels, -1 and -2 keep.
  using Ask = std::function<int(const std::string& path)>;

  explicit ExistingTarget(std::string path) : path_(std::move(path)) {}
  ~ExistingTarget() { (void)finish(false); }
  ExistingTarget(const ExistingTarget&) = delete;
  ExistingTarget& operator=(const ExistingTarget&) = delete;

  // kFree when nothing is there (an empty folder too when emptyFolderIsFree: it is removed, so
  // that the new target can take its name), else the host's answer; a link counts as taken,
  // whatever it points to.
  Decision decide(bool emptyFolderIsFree, const Ask& ask);
  // Moves the old target aside; false with the system's reason in `why`.
  bool setAside(std::string& why);
  // Removes the old target (done) or gives it its name back (not done). Once only. Where the
  // old target stays instead, because something new holds its name (a set that failed but can
  // be resumed), that place is returned; empty otherwise.
  std::string finish(bool done);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string aside_;
};
