/*
 * Exposes BLF writers through a C-style handle interface. BLCreateFile puts a new writer in a
 * process-wide table and returns its number as the handle; the other handle calls look the writer
 * up there, check their own arguments and forward to it. The table's mutex guards only the lookup,
 * not the work on the file, so calls on different files don't wait for each other's I/O. Failure
 * text is kept per thread for lastError().
 */
#include "platform/blf/BlfLibrary.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/blf/BlfFileWriter.h"

namespace blf {

namespace registry {

// Open files by handle number. Numbers are never reused, so a stale handle finds nothing.
struct Registry {
  std::mutex mutex;
  std::map<uintptr_t, std::shared_ptr<BlfFileWriter>> files;
  // Starting at 1 keeps 0 unused, so a null handle matches no entry.
  uintptr_t next = 1;
};

Registry& instance() {
  static Registry r;
  return r;
}

thread_local std::string lastErrorText;

// Returns a shared reference, so the writer outlives the call using it even if another thread
// closes the handle meanwhile.
std::shared_ptr<BlfFileWriter> find(Handle handle) {
  Registry& r = instance();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.files.find(reinterpret_cast<uintptr_t>(handle));
  return it == r.files.end() ? nullptr : it->second;
}

int failUnknown(const char* call) {
  lastErrorText = std::string("blf: ") + call + " got a handle that is not open";
  return 0;
}

// Result of a call on a file: success, or the file's error remembered for this thread.
int result(bool ok, const BlfFileWriter& file) {
  // Success leaves older text in place, so lastError() describes the latest failure, not
  // necessarily the latest call.
  if (!ok) lastErrorText = file.error();
  return ok ? 1 : 0;
}

}  // namespace registry

Handle BLCreateFile(const char* path, uint32_t access) {
  if (path == nullptr || *path == '\0') {
    registry::lastErrorText = "blf: no file name";
    return invalidHandle();
  }
  if (access != kGenericWrite) {
    registry::lastErrorText = "blf: files can only be opened for writing";
    return invalidHandle();
  }
  std::string error;
  std::unique_ptr<BlfFileWriter> file = BlfFileWriter::create(path, error);
  if (!file) {
    registry::lastErrorText = error;
    return invalidHandle();
  }
  // Locked only after the file has been created, so a slow open does not block calls on other
  // handles.
  registry::Registry& r = registry::instance();
  std::lock_guard<std::mutex> lock(r.mutex);
  const uintptr_t number = r.next++;
  r.files.emplace(number, std::move(file));
  return reinterpret_cast<Handle>(number);
}

int BLSetApplication(Handle handle, uint8_t id, uint8_t major, uint8_t minor, uint8_t build) {
  const auto file = registry::find(handle);
  if (!file) return registry::failUnknown("BLSetApplication");
  return registry::result(file->setApplication(id, major, minor, build), *file);
}

int BLSetWriteOptions(Handle handle, uint32_t compressionLevel, uint32_t reserved) {
  const auto file = registry::find(handle);
  if (!file) return registry::failUnknown("BLSetWriteOptions");
  if (reserved != 0) {
    registry::lastErrorText = "blf: BLSetWriteOptions takes 0 as its last value";
    return 0;
  }
  return registry::result(file->setCompressionLevel(compressionLevel), *file);
}

int BLSetMeasurementStartTime(Handle handle, const SystemTime* start) {
  const auto file = registry::find(handle);
  if (!file) return registry::failUnknown("BLSetMeasurementStartTime");
  if (start == nullptr) {
    registry::lastErrorText = "blf: BLSetMeasurementStartTime got no time";
    return 0;
  }
  return registry::result(file->setMeasurementStart(*start), *file);
}

int BLWriteObject(Handle handle, const ObjectHeaderBase* object) {
  const auto file = registry::find(handle);
  if (!file) return registry::failUnknown("BLWriteObject");
  if (object == nullptr) {
    registry::lastErrorText = "blf: BLWriteObject got no object";
    return 0;
  }
  return registry::result(file->writeObject(*object), *file);
}

int BLFlushFileBuffers(Handle handle, uint32_t flags) {
  (void)flags;
  const auto file = registry::find(handle);
  if (!file) return registry::failUnknown("BLFlushFileBuffers");
  return registry::result(file->flush(), *file);
}

int BLCloseHandle(Handle handle) {
  std::shared_ptr<BlfFileWriter> file;
  {
    registry::Registry& r = registry::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == r.files.end()) return registry::failUnknown("BLCloseHandle");
    // Taking the entry out under the lock lets just one of two racing closes get the writer; the
    // other finds no entry and returns 0.
    file = std::move(it->second);
    r.files.erase(it);
  }
  // Runs after the lock is released, so finishing one file does not stall the others. The entry is
  // already gone, so a failed close cannot be retried with this handle.
  return registry::result(file->close(), *file);
}

std::string lastError() { return registry::lastErrorText; }

int setCompressionThreads(Handle handle, uint32_t threads) {
  const auto file = registry::find(handle);
  if (!file) return registry::failUnknown("setCompressionThreads");
  return registry::result(file->setCompressionThreads(threads), *file);
}

uint64_t currentFileSize(Handle handle) {
  const auto file = registry::find(handle);
  // Unlike the other lookups, an unknown handle here leaves the thread's error text untouched.
  return file ? file->sizeSoFar() : 0;
}

}  // namespace blf
