#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/DirectoryEntry.h"

class ChunkedByteBuffer;
class IArchiveExtractListener;
class wxString;

// Static helpers for files, folders, archives, free disk space, known folders and texts.
// Paths are UTF-8 texts and go to the file system as they are; "/" is appended as separator,
// and both "/" and "\" are accepted where a path is taken apart.
class CommonFunc {
 public:
  CommonFunc() = delete;

  // ---- files and folders

  // Existence and properties.

  // Whether a file or folder of that name exists; *isDirectory (when given) tells which and is
  // left alone when nothing exists. One trailing separator is ignored unless ':' precedes it.
  static bool pathExists(const std::string& path, bool* isDirectory = nullptr);
  // False for an empty text, else whether the file system has a status for the path.
  static bool fileOrFolderExists(const std::string& path);
  // Size of a file in bytes; 0 for a folder or when the status cannot be read.
  static int64_t getFileSize(const std::string& path);
  // Whether a file can be created, appended to and deleted in the folder (the probe file is
  // always removed again).
  static bool isDirectoryWritable(const std::string& folder);
  // Free bytes available to the caller on the volume that holds the path. A missing path
  // gives 0 and an ERROR log line; a failing query on an existing path logs and throws
  // QdSimpleException.
  static int64_t getFreeDiskSpace(const std::string& path);
  static int64_t getFreeDiskSpace(const wxString& path);

  // Names and paths.

  // The folder part of a path: one trailing separator is ignored, the text before the last
  // "/" or "\" is the parent (empty for "/name"). False for an empty path or a bare name.
  static bool getParentDirectory(const std::string& path, std::string& parent);
  // The absolute form of the path against the current folder, with "." and ".." resolved
  // by text (symbolic links are not followed).
  static std::string normalizePath(const std::string& path);
  // The process's current folder with a trailing "/"; empty when it cannot be read.
  static std::string getCurrentDirectory();
  // The user's (common false) or all users' (common true) application-data folder with a
  // trailing "/"; empty when it cannot be determined.
  static std::string getAppDataFolder(bool common);
  // A new file folder + prefix + unique part + extension ("." put in front of an extension
  // without one). The file is created empty and exclusively (mode 0600), so the name is
  // ours even while others pick names in the same folder. When the folder cannot hold a new
  // file, the name of a file that does not exist is returned without creating it, and the
  // caller's own use of it fails there.
  static std::string getUniqueFileName(std::string folder, const std::string& prefix, std::string extension);

  // Folders.

  // The folder exists afterwards, with its parents; absolute and relative paths, either
  // separator. False when a part exists as a file or cannot be created.
  static bool createDirectories(const std::string& path);
  // The entries of a folder in the file system's order, never "." or "..". withPath: names
  // are folder + "/" + name. recursive: sub-folders are listed in place of themselves (the
  // result then holds files only; without paths their names are "sub/inner/file"). An empty
  // or unreadable folder name gives an empty list.
  static std::vector<DirectoryEntry> getDirectoryEntries(const std::string& folder, bool withPath, bool recursive);
  // Removes a folder with everything in it. True when it is gone or was never a folder;
  // false for an empty text, for the root folder, or when the folder itself stays. Symbolic
  // links inside are removed as links, never followed.
  static bool removeDirectoryRecursive(const std::string& folder);
  // removeDirectoryRecursive for each folder in order; true only when every one succeeded.
  static bool removeDirectories(const std::vector<std::string>& folders);
  // Copies the contents of one existing folder into another existing one, creating
  // sub-folders as needed. Stops at the first failure; what was copied stays.
  static bool copyDirectoryRecursive(std::string sourceFolder, std::string targetFolder);

  // Files.

  // Copies a file's bytes (no times or attributes); the target is created or emptied.
  static bool copyFile(const std::string& source, const std::string& target);
  // Renames a file, trying up to `attempts` times with `pauseMs` between failed attempts.
  // An existing file of the new name is never replaced: the attempt fails.
  static bool renameFileWithRetries(const std::string& oldName, const std::string& newName, uint64_t attempts,
                                    uint64_t pauseMs);
  // Whole file into memory. False for a missing, unreadable or empty file; the output is
  // changed only on success.
  static bool readFileToBuffer(const std::string& path, std::vector<uint8_t>& buffer);
  static bool readFileToString(const std::string& path, std::string& content);
  // Whole file into a chunked buffer (cleared first), chunk by chunk, so that large files are
  // never held in one block. False for a missing, unreadable or empty file.
  static bool readFileToByteBuffer(const std::string& path, ChunkedByteBuffer& cache);
  // Writes or appends a text unchanged, creating missing folders. False for a bare file name
  // and when any write fails.
  static bool writeTextFile(const std::string& content, const std::string& path, bool append);
  // Writes every chunk in order to the file. The bytes go to a temporary file in the same
  // folder that takes the final name only when complete, so a failed write (reported as
  // false) leaves no partial file and an earlier file of that name intact. No folder is
  // created.
  static bool writeBuffersToFile(const ChunkedByteBuffer& cache, const std::string& path);


  // ---- archives

  // Archives of any format we read (zip, 7z, tar, rar ...). Extraction refuses entries that
  // would land outside the target folder (absolute names, "..", links leading out) and stops
  // there; what was written before a failure stays. Entry names are UTF-8 whatever the
  // process's locale (zip names without the UTF-8 flag that are not UTF-8 are read in code
  // page 437); an entry whose name cannot be read counts as damage, never as skipped.

  // Extracts every entry into the target folder, which is created when missing. False when
  // the archive is missing or cannot be opened (aborted untouched), when an entry is refused
  // or cannot be written, and when the listener stops it; aborted is set when an encrypted
  // archive got no (further) password from the listener. The mode is kept for callers and
  // has no effect. Without a listener, existing files are replaced. On failure *why (when
  // given) says what failed, naming the refused or damaged entry where there is one.
  static bool extractArchive(const std::string& archive, std::string targetFolder, bool& aborted, int32_t mode,
                             IArchiveExtractListener* listener = nullptr, std::string* why = nullptr);
  // The same, after appending the archive's file list (getArchiveFileList) to `files`.
  static bool extractArchiveWithFileList(const std::string& archive, std::string targetFolder, bool& aborted,
                                         std::vector<DirectoryEntry>& files, int32_t mode,
                                         IArchiveExtractListener* listener = nullptr);
  // One entry per archived item that is not a folder, in stored order: its path inside the
  // archive with "/" separators, and its size. Empty for a missing, unreadable or damaged
  // archive.
  static std::vector<DirectoryEntry> getArchiveFileList(const std::string& archive);

  // Zip and tar archives, entries named by their internal names ("dir/file", folders end in "/").

  // Extracts the first entry whose internal name is entryName, or whose file name (the part
  // after the last "/" or "\") is entryName, and whose size is expectedSize (-1: any size),
  // into targetFile; missing parent folders are created. The file takes its name only when
  // complete. False when no entry matches or the data cannot be read or written completely.
  static bool unzipFile(const std::string& zip, const std::string& entryName, const std::string& targetFile,
                        int32_t expectedSize);
  static bool untarFile(const std::string& tar, const std::string& entryName, const std::string& targetFile,
                        int32_t expectedSize);
  // Extracts all entries (folders included) below the target folder, which is created.
  // False on the first entry that is refused or cannot be written completely.
  static bool unzipAll(const std::string& zip, std::string targetFolder);
  // As unzipAll, for the entries whose internal name contains the pattern (case-sensitive);
  // true when none does.
  static bool unzipMatchingEntries(const std::string& zip, const std::string& pattern, std::string targetFolder);
  // The data of the entry whose internal name is exactly entryName. The buffer or cache is
  // changed only when an entry matches; false when none does or its data is damaged.
  static bool readZipEntryToBuffer(const std::string& zip, const std::string& entryName, std::vector<uint8_t>& buffer);
  // The same into a chunked buffer (cleared first), filled chunk by chunk, never in one block.
  static bool readZipEntryToByteBuffer(const std::string& zip, const std::string& entryName,
                                       ChunkedByteBuffer& cache);
  // The image folders of a zip: every "etc/DU2Zuz_NAME" folder that holds an entry, each
  // once, in ascending byte order, as folder entries. Empty for a missing or damaged zip.
  static std::vector<DirectoryEntry> getZipImageFolders(const std::string& zip);
  // Of a list of files, the zips that start an archive: plain zips, and of split zips
  // ("NAME_#N.zip") only part 1.
  static std::vector<DirectoryEntry> getZipFilesOfSplitArchive(const std::vector<DirectoryEntry>& entries);

  // Writes a zip holding the one file (entry named after the file, stamped with the current
  // time, deflate level 1). False, and no zip under that name, when the file cannot be read
  // completely or the zip cannot be written.
  static bool zipFile(const std::string& file, const std::string& zip);

  // ---- texts, numbers and system

  // Splits a text at a delimiter: the whole delimiter text (wholeDelimiter) or any one of its
  // characters. A trailing delimiter adds no empty last piece; an empty text gives no piece;
  // an empty delimiter gives the text as the only piece.
  static std::vector<std::string> splitString(const std::string& text, const std::string& delimiter,
                                              bool wholeDelimiter);

  // Prefix and suffix tests; without caseSensitive only A..Z and a..z are folded.
  static bool startsWith(const std::string& text, const std::string& prefix, bool caseSensitive);
  static bool endsWith(const std::string& text, const std::string& suffix, bool caseSensitive);
  // Removes C-locale white space (blank, TAB, LF, VT, FF, CR) from both ends.
  static void trim(std::string& text);
  // Decimal, without grouping or padding.
  static std::string toString(uint64_t value);

  // Compares dotted version texts piece by piece as decimal numbers ("10.0" > "9.9", "1.a"
  // equals "1.0"): 0 equal, 1 first greater, 2 second greater. maxParts (-1 for all) stops
  // after that many equal pieces (0 acts as 1); with all common pieces equal, more pieces is
  // greater ("1.2.0" > "1.2").
  static int32_t compareVersions(const std::string& first, const std::string& second, int32_t maxParts = -1);

  // UTF-8 to Windows-1252 (see utf8ToAnsi): "?" for characters the code page lacks, text
  // that is not valid UTF-8 unchanged.
  static std::string fromUtf8(const std::string& text);
  static std::string fromUtf8(const char* text);
  static std::string utf8ToAnsi(const std::string& text) { return fromUtf8(text); }

  // 16- and 32-bit values at bytes[position]; littleEndian: the first byte is the least
  // significant, else the most significant. The caller guarantees that the bytes exist.
  static uint16_t readUInt16(const uint8_t* bytes, int32_t position, bool littleEndian);
  static uint32_t readUInt32(const uint8_t* bytes, int32_t position, bool littleEndian);
  static uint16_t readUInt16(const char* bytes, int32_t position, bool littleEndian) {
    return readUInt16(reinterpret_cast<const uint8_t*>(bytes), position, littleEndian);
  }
  static uint32_t readUInt32(const char* bytes, int32_t position, bool littleEndian) {
    return readUInt32(reinterpret_cast<const uint8_t*>(bytes), position, littleEndian);
  }
  // Appends the value's two bytes, low byte first when littleEndian.
  static void appendUInt16(uint16_t value, std::vector<uint8_t>& bytes, bool littleEndian);
  static void writeUInt16(uint16_t value, std::vector<uint8_t>& bytes, bool littleEndian) {
    appendUInt16(value, bytes, littleEndian);
  }

  // part / total * 100, truncated toward zero; 0 when total is 0.
  static int64_t calcPercentage(uint64_t part, uint64_t total);
  // A size in GiB as whole decimal GB (10^9 bytes), rounded: 32 gives 34, 64 gives 69.
  static uint64_t convertGiBToGB(uint64_t value);

  // The host's time zone as a POSIX rule with the placeholder names "XXX" and "YYY", for
  // example "XXX-1YYY-2,M3.5.0/2:0:0,M10.5.0/3:0:0" for Central European time or
  // "XXX-5:30" for India. Taken from $TZ or /etc/localtime; "XXX0" when neither can be read.
  static std::string getPosixTimeZone();
};
