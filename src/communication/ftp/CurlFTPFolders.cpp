// The operations of CurlFTP on remote folders: existence of a file, counting and listing of a
// folder, creation and removal of folders and files.

#include <curl/curl.h>

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "communication/ftp/CurlFTP.h"
#include "communication/ftp/FtpListParser.h"

namespace {

// Calls f(line, length) for every non-empty line of a listing until it returns false. A line
// ends at CR LF, at a lone LF or CR, or at the end of the text: a last line without a line
// break is still a line.
template <class F>
void forEachLine(const std::string& text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    if (end > i && !f(text.data() + i, end - i)) return;
    i = end;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
}

bool isDotEntry(std::string_view name) { return name == "." || name == ".."; }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool CurlFTP::fileExists(const std::string& path, bool& exists) {
  static constexpr char kMethod[] = "CurlFTP::fileExists";
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    logError(kMethod, "Failed to check file existance (only absolute paths): " + path);
    return false;
  }
  if (!acceptRemotePath(path, kMethod)) return false;
  const std::string folder = path.substr(0, cut + 1);
  const std::string_view name = std::string_view(path).substr(cut + 1);

  std::string listing;
  const int rc = listFolder(folder, false, listing, kMethod);
  if (rc == kNoTransfer) return false;
  if (rc != CURLE_OK) {
    recordListingFailure(rc, folder, kMethod);
    return false;
  }
  exists = false;
  forEachLine(listing, [&](const char* line, size_t length) {
    FtpListEntry entry;
    if (parseFtpListLine(entry, line, length) == 1 &&
        std::string_view(entry.name, static_cast<size_t>(entry.nameLength)) == name)
      exists = true;
    return !exists;
  });
  return true;
}

uint64_t CurlFTP::getNumDirItems(const std::string& path) {
  static constexpr char kMethod[] = "CurlFTP::getNumDirItems";
  if (!acceptRemotePath(path, kMethod)) return 0;
  std::string listing;
  const int rc = listFolder(path, true, listing, kMethod);
  if (rc == kNoTransfer) return 0;
  if (rc != CURLE_OK) {
    recordListingFailure(rc, path, kMethod);
    return 0;
  }
  // One name per line; some servers list "." and ".." as well (also as "folder/.").
  uint64_t count = 0;
  forEachLine(listing, [&](const char* line, size_t length) {
    std::string_view name(line, length);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (!isDotEntry(name)) ++count;
    return true;
  });
  return count;
}

bool CurlFTP::readDirectory(const std::string& path, DirItem* items, uint64_t& count) {
  static constexpr char kMethod[] = "CurlFTP::readDirectory";
  if (!acceptRemotePath(path, kMethod)) return false;
  std::string listing;
  const int rc = listFolder(path, false, listing, kMethod);
  if (rc == kNoTransfer) return false;
  if (rc != CURLE_OK) {
    recordListingFailure(rc, path, kMethod);
    return false;
  }
  const uint64_t capacity = items != nullptr ? count : 0;
  uint64_t filled = 0;
  forEachLine(listing, [&](const char* line, size_t length) {
    if (filled >= capacity) return false;
    FtpListEntry entry;
    if (parseFtpListLine(entry, line, length) != 1) return true;
    const std::string_view name(entry.name, static_cast<size_t>(entry.nameLength));
    if (isDotEntry(name)) return true;
    // A name that cannot be stored whole and terminated is left out rather than cut, so that
    // no caller acts on a different entry than the server listed.
    if (name.size() >= static_cast<size_t>(DirItem::kNameCapacity) || name.find('\0') != std::string_view::npos) {
      logError(kMethod, "Listing entry left out (name too long or with NUL) in " + path);
      return true;
    }
    DirItem& item = items[filled++];
    if (entry.sizeType == 1 && entry.size >= 0 && entry.size < DirItem::kNoSize)
      item.size = static_cast<uint32_t>(entry.size);
    item.isDir = entry.tryCwd == 1;
    item.isLink = entry.tryCwd == 2;
    std::memcpy(item.name, name.data(), name.size());
    item.name[name.size()] = '\0';
    return true;
  });
  count = filled;
  return true;
}

bool CurlFTP::mkDir(const std::string& path) {
  static constexpr char kMethod[] = "CurlFTP::mkDir";
  if (!acceptRemotePath(path, kMethod)) return false;
  const int rc = sendCommand("MKD " + path, kMethod);
  if (rc == kNoTransfer) return false;
  if (rc == CURLE_OK) return true;
  if (recordAbort(rc, path, kMethod)) return false;
  logError(kMethod, "Failed to create FTP directory: " + path + " - CURL returned " + std::to_string(rc));
  if (rc == CURLE_OPERATION_TIMEDOUT)
    setError(FTP_SERVER_NOT_FOUND);
  else
    setError(FTP_CREATE_REMOTE_DIR_ERROR, path);
  return false;
}

bool CurlFTP::rmFile(const std::string& path) {
  static constexpr char kMethod[] = "CurlFTP::rmFile";
  if (!acceptRemotePath(path, kMethod)) return false;
  std::string errorText;
  const int rc = sendCommand("DELE " + path, kMethod, &errorText);
  if (rc == kNoTransfer) return false;
  if (rc == CURLE_OK) return true;
  if (recordAbort(rc, path, kMethod)) return false;
  logError(kMethod, "Failed to remove remote file: " + path + " CURL return: " + std::to_string(rc));
  logError(kMethod, "curl_easy_strerror: " + curlErrorText(rc));
  if (!errorText.empty()) logError(kMethod, "CURL error buffer: " + errorText);
  if (rc == CURLE_OPERATION_TIMEDOUT)
    setError(FTP_SERVER_NOT_FOUND);
  else
    setError(FTP_REMOVE_REMOTE_FILE_ERROR, path);
  return false;
}

bool CurlFTP::rmDir(const std::string& path, bool recursive) {
  static constexpr char kMethod[] = "CurlFTP::rmDir";
  if (!acceptRemotePath(path, kMethod)) return false;
  logInfo(kMethod, "remove dir " + path);

  if (recursive) {
    std::string folder = path;
    if (folder.empty() || !isSeparator(folder.back())) folder += '/';
    const uint64_t count = getNumDirItems(folder);
    if (count > 0) {
      std::vector<DirItem> items;
      try {
        items.resize(count);
      } catch (const std::bad_alloc&) {
        logError(kMethod, "Too many entries to remove in " + folder + ": " + std::to_string(count));
        return false;
      }
      uint64_t filled = count;
      if (readDirectory(folder, items.data(), filled)) {
        for (uint64_t i = 0; i < filled; ++i) {
          const DirItem& item = items[i];
          const std::string_view name(item.name);
          // A listed name is one path step; one with a separator would lead out of the folder.
          if (name.find_first_of("/\\") != std::string_view::npos) {
            logError(kMethod, "Listing entry with a path separator not removed: " + folder + std::string(name));
            continue;
          }
          const std::string child = folder + std::string(name);
          if (item.isDir) {
            if (!rmDir(child, true)) return false;
          } else if (!rmFile(child)) {
            bool exists = false;
            fileExists(child, exists);
            if (exists) return false;
          }
        }
      }
    }
    return rmDir(folder, false);
  }

  const int rc = sendCommand("RMD " + path, kMethod);
  if (rc == kNoTransfer) return false;
  if (rc == CURLE_OK) return true;
  if (recordAbort(rc, path, kMethod)) return false;
  logError(kMethod, "Failed to remove FTP directory: " + path + " - CURL returned " + std::to_string(rc));
  if (rc == CURLE_OPERATION_TIMEDOUT)
    setError(FTP_SERVER_NOT_FOUND);
  else
    setError(FTP_REMOVE_REMOTE_DIR_ERROR, path);
  return false;
}
