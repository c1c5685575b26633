#pragma once

#include <string>

// Folders the library keeps its data and scratch files in. Each can be moved by an
// environment variable, so tests never touch the real ones.
namespace platform {

// The user's application-data folder, without trailing separator: $KRNX_APPDATA_DIR, else
// $XDG_DATA_HOME when it is an absolute path, else the home folder + "/.local/share" (home
// from $HOME, else from the user database). Empty when no home folder is known. Not created.
std::string userAppDataFolder();

// All users' application-data folder, without trailing separator: $KRNX_COMMON_APPDATA_DIR,
// else "/var/lib". Not created.
std::string commonAppDataFolder();

// The system's temporary folder, without trailing separator: $TMPDIR when it is an absolute
// path, else "/tmp".
std::string systemTempFolder();

// The folder of the file that holds the code or data at address (a shared library or the
// program), without trailing separator: the folder of the file itself, symbolic links to it
// resolved, so that a package reached through links still finds what lies beside it. Empty
// when the loader cannot tell.
std::string folderOfLoadedFile(const void* address);

// The library's private temporary folder of this user: systemTempFolder() + "/" + name + "-"
// + effective user id + "/", with the trailing "/". Created with mode 0700 when missing, and so
// are the missing folders above it (a TMPDIR that names a folder not made yet). An
// existing one is used only when it is a real folder (no symbolic link), owned by this user
// and of mode 0700, because other users could otherwise read or plant our temporary files.
// Throws std::runtime_error naming the folder and the reason when it is refused or cannot
// be created.
std::string privateTempFolder(const std::string& name);

// Creates a new, empty file exclusively (mode 0600): folder + prefix + six random characters
// + suffix, where a "/" is put between folder and prefix when the folder is not empty and
// ends in none. Returns its path, or an empty text when no file could be created (errno
// tells why).
std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix);

// The same for a new folder (mode 0700): folder + prefix + six random characters. Returns its
// path without a trailing "/", or an empty text when none could be created (errno tells why).
std::string createUniqueFolder(const std::string& folder, const std::string& prefix);

}  // namespace platform
