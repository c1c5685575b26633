#pragma once

// The folders of a logger's own file system that the client reads and names.
namespace LoggerFolders {

inline constexpr const char* kData = "/var/opt/ostrelin/data/";
inline constexpr const char* kEtc = "/var/opt/ostrelin/etc/";
inline constexpr const char* kEtcBackup = "/var/opt/ostrelin/etc_backup/";

}  // namespace LoggerFolders
