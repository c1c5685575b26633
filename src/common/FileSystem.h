#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <ios>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class ChunkedByteBuffer;

// Free helpers over the C library's file and folder calls.
//
// Failures of the helpers that return a status are reported as one line on standard error,
// under consoleOutputMutex: "[ERROR] ", the function's name, "() ", a detail and, when errno
// is set, ": " and the system's text for it. Only isDirectory, openDirectory and
// changeDirectory throw (IOException).

// ---- path texts

// An empty path becomes "/"; a path that ends in neither "/" nor "\" gets "/" appended.
void appendPathSeparator(std::string& path);

// Removes one trailing "/" or "\" from a path longer than one character.
void removeTrailingSeparator(std::string& path);

// The part after the last "/" (the whole text when there is none); points into `path`.
const char* fileNameOf(const char* path);

// True for exactly "." and "..".
bool isDotOrDotDot(const char* name);

// ---- status

// Whether a file or folder of that name exists; *isFolder (when given) tells which.
// One trailing separator is ignored, except after ":" (kept for paths such as "C:/").
bool statPath(std::string path, bool* isFolder = nullptr);

// The same test under the name the client log uses.
bool fileExists(const std::string& path, bool* isFolder = nullptr);

// Whether the path is a folder; throws IOException "cannot stat \"path\"" when it cannot tell.
bool isDirectory(const std::string& path);

// Whether the path is a folder; false when it cannot tell.
bool isDirectoryNoThrow(const std::string& path);

// The file's size in bytes, 0 when it cannot be read. Sets errno to 0 first, so that errno
// tells a missing file from an empty one.
int64_t fileSize(const std::string& path);

// ---- folders

// Creates every missing folder of the path ("/" separates levels). Returns 0 with errno 0, or
// -1 with errno EINVAL (empty path), ENOTDIR (a level is a file) or mkdir's error.
int makeDirectoryPath(const std::string& path);

// Opens a folder read-only and returns the descriptor, which the caller closes. Throws
// IOException "<path> not found", "cannot stat <path>" or "<path> is not a directory".
int openDirectory(const std::string& path);

// Changes the process's current folder (a process-wide setting); throws IOException
// "cannot change directory".
void changeDirectory(const std::string& path);

// 1 when the folder holds nothing but "." and "..", 0 when it holds anything else, -1 when it
// cannot be opened (reported).
int isDirEmpty(const std::string& path);

// Appends the names of the folder's entries (files and folders, not "." and "..") that contain
// `filter` (an empty filter takes all). Returns the vector's size, or -1 (reported).
int getDirFileNames(const std::string& folder, std::vector<std::string>& names, const std::string& filter);

// Replaces `names` by the names of the folder's sub-folders that contain `filter`. Returns 0,
// or -1 (reported). Links are not followed.
int getDirFolderNames(const std::string& folder, std::vector<std::string>& names, const std::string& filter);

// Appends the paths of all folders below `folder`, depth first, leaving out (with everything
// below them) those in `skip`. A sub-folder that cannot be opened is listed, reported, and its
// content left out. Returns 0, or -1 when `folder` itself cannot be opened. Links are not
// followed.
int getDirFolderNamesRecursive(const std::string& folder, std::vector<std::string>& paths,
                               const std::set<std::string>& skip);

// Removes the empty folders of a tree, bottom up, never a file; the folder itself too when
// removeSelf is set. Returns true when no file was found anywhere below. Writes its progress
// to standard output when verbose.
bool removeEmptyDirectoryTree(const std::string& path, bool removeSelf, bool verbose);

// ---- files

// Appends the file's non-empty lines (a "\r" before the line end is dropped). Returns the
// vector's size; a file that cannot be opened leaves it unchanged.
int readLines(const std::string& path, std::vector<std::string>& lines);

// Writes the lines, each followed by "\n", replacing the file. Returns the number of lines,
// or -1 (reported) when the file cannot be opened or a line cannot be written.
int writeFileDirect(const std::string& path, const std::vector<std::string>& lines);

// writeFileDirect, or with viaTemporary: writes path + ".tmp" and renames it to the path when
// complete. Returns the number of lines (direct) or 0 (via temporary), -1 on failure; a failed
// write or rename leaves the former file as it was and the new content under ".tmp".
int writeFile(const std::string& path, const std::vector<std::string>& lines, bool viaTemporary);

// Reads until `count` bytes or end of file. Returns the bytes read, or -1 when a read fails.
ssize_t readFully(int fd, void* buffer, size_t count);

// Writes all `count` bytes. Returns count, or the result (0 or -1) of the write that failed.
ssize_t writeFully(int fd, const void* buffer, size_t count);

// ---- below a root folder, never through a link
//
// Paths taken from outside (database rows, names inside a set) are resolved below a root the
// caller names: `relative` is split at "/" and "\", "." parts and repeated separators are
// skipped, an absolute path or a ".." part is refused (EINVAL), and every part is opened from
// the one before with O_NOFOLLOW, so that no symbolic link inside the root leads elsewhere.
// The root itself is opened as named. Nothing is reported; errno tells why.

// The folder `relative` below root (the root itself for an empty text); with create, missing
// folders are made. A descriptor the caller closes, or -1: ELOOP or ENOTDIR when a part is a
// link or no folder, ENOENT when one is missing.
int openFolderBelow(const std::string& root, const std::string& relative, bool create);

// The regular file `relative` below root, opened for reading; -1 as above, and EINVAL for
// anything that is not a regular file.
int openFileBelow(const std::string& root, const std::string& relative);

// The whole regular file `relative` below root into the buffer (cleared first), chunk by
// chunk. False, with errno as openFileBelow's, ENODATA for an empty file.
bool readFileBelow(const std::string& root, const std::string& relative, ChunkedByteBuffer& bytes);

// Writes the bytes as the file `relative` below root, creating missing folders, through a
// hidden temporary file (".krnx<pid>_<n>.tmp") in the same folder that takes the name only
// when it is complete and synced; the folder is synced after the rename, so that a crash leaves
// the whole file under its name or none. Without replace a file already there keeps its name
// (EEXIST). False, with errno, when anything fails; the temporary file is gone then (only a
// failed sync of the folder leaves the file named).
bool writeFileBelow(const std::string& root, const std::string& relative, const ChunkedByteBuffer& bytes,
                    bool replace = true);

// Makes a file's bytes or a folder's entries durable (fsync). False, with errno, when the path
// cannot be opened or the sync fails.
bool syncPath(const std::string& path);

// Renames the file `from` (a path of the caller's own) to `relative` below root, creating
// missing folders; nothing there is replaced (EEXIST). False, with errno: EXDEV when the two
// lie on different file systems, where the caller copies.
bool moveFileBelow(const std::string& from, const std::string& root, const std::string& relative);

// Deletes the regular files below `folder` (at any depth, never through a link) whose name
// `matches`. Returns how many were deleted.
size_t removeFilesBelow(const std::string& folder, const std::function<bool(const std::string& name)>& matches);

// Whether anything below `folder` (at any depth) is a symbolic link; the first one found goes
// to `link` as folder + its relative path.
bool findLinkBelow(const std::string& folder, std::string& link);

// ---- commands
//
// The command is an argument vector (program first, found on PATH or given as a path) and is
// run without a shell. The command's standard error goes to the caller's.

// Runs the command and appends its output lines (without their "\n"), leaving out empty
// lines when skipEmpty is set. Sets errno to 0 first. Returns the command's wait status
// (0: exited with 0), or -1 when it could not be started (reported).
int getCmdCallOutput(const std::vector<std::string>& command, std::vector<std::string>& lines, bool skipEmpty);

// As above, but appends the raw output bytes.
int getCmdCallOutput(const std::vector<std::string>& command, std::vector<char>& output);

// Runs the command and writes each output line to standard output as "<label>: <line>"
// (the label defaults to the command). Returns what getCmdCallOutput returns.
int printCmdCallOutput(const std::vector<std::string>& command, const char* label, bool skipEmpty);

// ---- stream state

// Writes "(", " bad", " eof", " fail" for the bits set (" good" when none), then " )".
void writeStreamState(std::ostream& out, std::ios_base::iostate state);
