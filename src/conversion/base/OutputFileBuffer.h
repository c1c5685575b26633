#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/FileSyncAhead.h"
#include "platform/FileWriteBack.h"
#include "platform/WriteBehind.h"

// The byte sink under every writer's output stream. It writes to a fresh temporary file beside
// the target and renames it to the target only when commit finds that every byte reached the
// disk, so a reader never meets a half-written file under the final name and a full disk is
// reported instead of leaving a short file.
// A large file is synced while it grows (FileSyncAhead), so that the sync at commit, which is
// still what decides, waits only for the last bytes; after the rename the folder is synced, so
// that the name survives a crash as well as the bytes.
// Where asked (setWriteBehind), a file that has grown past kWriteBehindFrom has its bytes written
// on a thread of their own (WriteBehind), so that the writer goes on composing while the system
// copies them, starts their write-back and, now and then, waits for the journal or the disk: a
// conversion's writers, side by side on their lanes, would otherwise stand still for each of
// those. A smaller file is written by the caller and starts no thread. Either way a write that
// fails fails the output from then on, and commit reports it.
//
// Life: open (target) -> bytes through the stream -> commit or discard. After the first
// failed write every further byte is dropped and commit fails; errorText says what failed.
//
// Text mode stores every LF that comes through as CR LF, as the files of formats that are not
// binary carry their line ends; positions and sizes count the bytes in the file. The stream's
// put area stays empty, so that single characters come through overflow and are translated
// too; writers put their lines and records through sputn in one piece.
class OutputFileBuffer : public std::streambuf {
 public:
  // The size from which a file's bytes are written behind, and the chunks of WriteBehind::kChunkSize
  // it then holds at most (the one being gathered included).
  static constexpr uint64_t kWriteBehindFrom = uint64_t{1} << 20;
  static constexpr size_t kWriteBehindChunks = 4;

  OutputFileBuffer();
  // With the sync made while the file grows replaced, every syncStep bytes, and the folder's
  // sync after the rename where folderSync is given (tests fail or count them; FileSyncAhead).
  OutputFileBuffer(std::function<int(int fd)> syncAhead, uint64_t syncStep,
                   std::function<int(const std::string& folder)> folderSync = {});
  // Discards an output that was not committed.
  ~OutputFileBuffer() override;
  OutputFileBuffer(const OutputFileBuffer&) = delete;
  OutputFileBuffer& operator=(const OutputFileBuffer&) = delete;

  // Creates the temporary file "<target>.XXXXXX". False, with errorText set, when it cannot be
  // created; false, with the open output left as it is, while one is open.
  bool open(const std::string& target);
  bool isOpen() const { return fd_ >= 0; }
  // Takes effect for the bytes that follow; open and commit leave it as it is.
  void setTextMode(bool on) { textMode_ = on; }
  // The name commit gives the file, for outputs whose name is known only when they are
  // complete; the temporary file stays where open made it, so the target belongs in the same
  // folder.
  void setTarget(const std::string& target) { target_ = target; }
  // Whether commit may take the place of a file of the target's name (the default). Without,
  // such a file is kept and commit fails (the system's text for EEXIST).
  void setReplaceTarget(bool replace) { replaceTarget_ = replace; }
  bool isTextMode() const { return textMode_; }
  // Whether a file past kWriteBehindFrom is written on a thread of its own (off, the default:
  // every write on the caller's thread). Takes effect for the bytes that follow; open and commit
  // leave it as it is.
  void setWriteBehind(bool on) { writeBehind_ = on; }
  bool writesBehind() const { return writeBehind_; }
  // Writes what is buffered, syncs, closes, renames the temporary file to the target and syncs
  // the target's folder. On any failure (an earlier one included) the result is false and no
  // file is left: the temporary one is removed, and so is the target when the folder's sync
  // failed, as its name might not outlast a crash. Nothing open: true unless the last open
  // failed.
  bool commit();
  // Closes and removes the temporary file; the target is not touched.
  void discard();

  bool failed() const { return failed_; }
  // Fails the output for a reason outside its own writes (a scratch file of the writer that
  // could not be stored or read back): from now on as after a failed write, so commit removes
  // the file; reason becomes the error text unless a failure came first.
  void failFor(const std::string& reason);
  // The first failure since open: the operation, the file and the system's text.
  const std::string& errorText() const { return errorText_; }
  // Bytes written so far, the buffered ones included: the current write position.
  uint64_t position() const;
  // Replaces count bytes at offset, which must lie inside what was written. The write position
  // stays where it was. The bytes are stored as given, in text mode too: the caller replaces a
  // field whose bytes in the file it knows.
  bool overwrite(uint64_t offset, const void* data, size_t count);

  // Room for a record assembled in place: a place for up to count bytes at the write position
  // (what is buffered goes to the file first when they do not fit behind it), or null after a
  // failure, with nothing open, or when count is more than the buffer holds. The caller fills it
  // and hands the bytes it filled to commitRoom before any other call. They are stored as they
  // are, in text mode too.
  char* room(size_t count) {
    if (count <= buffer_.size() - used_ && !failed_ && fd_ >= 0) return buffer_.data() + used_;
    return roomAfterFlush(count);
  }
  // filled: at most the count given to room.
  void commitRoom(size_t filled) { used_ += filled; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode mode) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

 private:
  bool flushBuffer();
  // The rename of the temporary file to the target, as setReplaceTarget asks; errno tells why not.
  bool publish();
  char* roomAfterFlush(size_t count);
  // Appends bytes as they are: into the buffer, or straight to the file when they are many.
  bool putRaw(const char* data, size_t count);
  // Appends bytes with every LF stored as CR LF.
  bool putText(const char* data, size_t count);
  bool writeAll(const char* data, size_t count);
  // Every byte given reached the file: 0, or the errno of the first write that failed.
  int writeOut();
  void fail(const char* operation, int error);
  void closeAndRemove();

  std::vector<char> buffer_;
  size_t used_ = 0;  // bytes of buffer_ not yet in the file
  int fd_ = -1;
  std::string target_;
  std::string tempPath_;
  uint64_t filePosition_ = 0;  // where the next flushed byte lands
  uint64_t fileSize_ = 0;      // bytes in the file, unbuffered
  platform::FileWriteBack writes_;  // the bytes at their offsets, sent to the disk as the file grows
  std::unique_ptr<platform::WriteBehind> behind_;  // from kWriteBehindFrom on: writes_'s work, on its thread
  platform::FileSyncAhead syncAhead_;  // synced as it grows, so that commit's sync has little left
  bool failed_ = false;
  bool textMode_ = false;
  bool writeBehind_ = false;
  bool replaceTarget_ = true;
  std::string errorText_;
};
