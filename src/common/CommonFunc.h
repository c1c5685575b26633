#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/DirectoryEntry.h"

class ChunkedByteBuffer;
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


  // ---- texts, numbers and system

  // Splits a text at a delimiter: the whole delimiter text (wholeDelimiter) or any one of its
  // characters. A trailing delimiter adds no empty last piece; an empty text gives no piece;
  // an empty delimiter gives the text as the only piece.
  static std::vector<std::string> splitString(const std::string& text, const std::string& delimiter,
                                              bool wholeDelimiter);
};
