#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/XmlSafety.h"

// The files of one logger configuration, given either as a folder or as a ".zip" archive, read
// into memory by their names inside the configuration. Nothing is ever extracted.
//
// Layouts. A logger's etc folder holds the two index files and the files they list side by
// side. A configuration archive holds the index files at its root and the listed files under
// "etc/", or (as the configuration download writes it) everything under "/etc/". Entry names
// are taken with or without one leading "/" and with "\" as a separator, so all of these read
// the same; a folder may be the etc folder itself or the folder above it.
//
// Safety. A name from the configuration (an index file's listing, an archive's entry name) is
// refused when it has a ".." part; it is always resolved inside the configuration. From a
// folder only regular files are read, and only when their real path (links followed) stays
// inside the folder, so a listing cannot reach a device, a FIFO or a file elsewhere. Each file
// is capped at kMaxEntryBytes and everything read through one source at kMaxTotalBytes, both
// checked against the declared size and again while decompressing, so an archive that lies
// about its sizes (a zip bomb) is refused instead of filling memory. The total counts every
// byte inflated, also for files that are then refused, and an archive is read through its
// central directory, so that passing over an entry inflates nothing: the work one archive
// can cause is bounded as a whole, not per entry.
//
// One damaged entry (a wrong checksum, a password, an unsupported method, cut-off data) costs
// only its own file; the others are still read.
class ConfigSource {
 public:
  static constexpr size_t kMaxEntryBytes = XmlSafety::kMaxConfigurationBytes;
  static constexpr uint64_t kMaxTotalBytes = uint64_t{256} << 20;
  // Entries an archive may list; a configuration has a few dozen.
  static constexpr size_t kMaxArchiveEntries = 65536;

  enum class Kind { None, Folder, Archive };

  // Bytes of the files read, by their normalised names, and the reason for each one that
  // could not be read.
  struct Files {
    std::map<std::string, std::string> bytes;
    std::map<std::string, std::string> errors;
  };

  // One file of the configuration as a reader gets it.
  struct ListedFile {
    std::string name;   // normalised name inside the configuration
    std::string path;   // displayPath(name): what readers recognise a file by
    std::string bytes;  // the whole file, at most kMaxEntryBytes
  };
  // Takes an index file's path and bytes and answers the names it lists. May throw (malformed
  // XML): that index file then counts as listing nothing.
  using IndexReader = std::function<std::vector<std::string>(const std::string& path, const std::string& bytes)>;

  static constexpr const char* kDeviceIndexFile = "DeviceConfiguration.xml";
  static constexpr const char* kFirmwareIndexFile = "FirmwareConfiguration.xml";

  ConfigSource() = default;
  // Other caps than the defaults (never above them in use; tests take small ones).
  ConfigSource(size_t maxEntryBytes, uint64_t maxTotalBytes) : maxEntry_(maxEntryBytes), maxTotal_(maxTotalBytes) {}

  // An archive when the path ends in ".zip" (any letter case) and is a regular file; a folder
  // when it is a folder (so "x.zip" may be a folder too). False, with the reason, for anything
  // else, for an archive that cannot be read (a zip without a usable central directory among
  // them) and for one with too many entries.
  bool open(const std::string& path, std::string& error);

  Kind kind() const { return kind_; }
  // The folder with a trailing "/", or the archive path.
  const std::string& path() const { return path_; }
  // The name a file is known by in messages and by its readers: the folder or archive path,
  // "/", and the file's normalised name.
  std::string displayPath(const std::string& name) const;
  // Normalised names of the archive's regular files, in stored order (the first of several
  // entries that normalise to one name); empty for a folder.
  const std::vector<std::string>& entryNames() const { return entryNames_; }

  // Whether the configuration holds a regular file of that normalised name.
  bool contains(const std::string& name) const;
  // Where an index file is: its normalised name at the root, else under "etc/"; empty when the
  // configuration has neither.
  std::string locateIndexFile(const std::string& name) const;
  // Where a file named by an index file is: for an archive under "etc/" first, for a folder in
  // the folder itself first, then in the other place. Empty, with the reason, when the name is
  // refused or names no file of the configuration.
  std::string locateListedFile(const std::string& listedName, std::string& error) const;

  // Reads the named files (normalised names) with one pass over an archive. Files that cannot
  // be read (missing, not a regular file, over a cap, damaged) get their reason in errors.
  Files read(const std::vector<std::string>& names);
  // One file; false with the reason.
  bool read(const std::string& name, std::string& bytes, std::string& error);

  // Reads a whole configuration: the device index file, then the firmware index file, each
  // given to listFiles; then every file they list, with one pass over an archive, into files,
  // sorted by path with each file once. A listed name that is refused, names no file of the
  // configuration or cannot be read is left out with a line in problems (so is an index file
  // that cannot be read or whose reader throws). True when the index files listed at least one
  // name, whether or not it could be read.
  bool readConfiguration(const IndexReader& listFiles, std::vector<ListedFile>& files,
                         std::vector<std::string>& problems);

  // Bytes taken out of the configuration so far, counted against the total cap: every byte an
  // archive entry inflated to, whether or not its file was accepted (for a file given up midway
  // also the library's inflation step beyond what it handed out), and the files read from a
  // folder.
  uint64_t totalBytesRead() const { return totalRead_; }

  // A name from inside a configuration as a relative path: "\" counts as "/", one leading
  // separator is dropped, "." parts and repeated separators go. False, with the reason, for an
  // empty name, one that names a folder, and one with a ".." part.
  static bool normaliseName(const std::string& name, std::string& normalised, std::string& error);

  // Reads a configuration file named by a full path, where a path may lead into an archive:
  // "/cfg/logger.zip/etc/LIN.xml" reads the entry etc/LIN.xml of /cfg/logger.zip. The archive is
  // the part up to a ".zip" (any letter case) that is a regular file; a folder such as
  // "/cfg/x.zip.d/" is no archive. Without such a part the path is read as a regular file.
  // Capped at kMaxEntryBytes. Opens the archive for every call: readers of a whole
  // configuration use a ConfigSource instead.
  static bool readPath(const std::string& path, std::string& bytes, std::string& error);

 private:
  struct ArchiveFile {
    std::string storedName;
    uint64_t declaredSize = 0;
    bool sizeKnown = false;
    size_t ordinal = 0;  // position among all entries, counted from 0
  };

  bool openArchive(const std::string& path, std::string& error);
  bool readFolderFile(const std::string& name, std::string& bytes, std::string& error);
  bool admit(uint64_t size, const std::string& name, std::string& error) const;
  bool withinCaps(uint64_t fileBytes, uint64_t totalBytes, const std::string& name, std::string& error) const;

  Kind kind_ = Kind::None;
  std::string path_;
  std::string realFolder_;  // the folder's real path with a trailing "/"
  std::vector<std::string> entryNames_;
  std::map<std::string, ArchiveFile> archiveFiles_;
  uint64_t totalRead_ = 0;
  size_t maxEntry_ = kMaxEntryBytes;
  uint64_t maxTotal_ = kMaxTotalBytes;
};
