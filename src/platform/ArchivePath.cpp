#include "platform/ArchivePath.h"

#include <vector>

namespace platform {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> splitParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (isSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

bool makeSafeEntryPath(const std::string& name, std::string& relative, std::string& reason) {
  relative.clear();
  if (!name.empty() && isSeparator(name.front())) {
    reason = "absolute path";
    return false;
  }
  for (const std::string& part : splitParts(name)) {
    if (part == ".") continue;
    if (part == "..") {
      reason = "path contains \"..\"";
      return false;
    }
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  return true;
}

bool isSafeLinkTarget(const std::string& target, std::string& reason) {
  if (target.empty()) {
    reason = "empty link target";
    return false;
  }
  if (isSeparator(target.front())) {
    reason = "link to an absolute path";
    return false;
  }
  for (const std::string& part : splitParts(target)) {
    if (part == "..") {
      reason = "link target contains \"..\"";
      return false;
    }
  }
  return true;
}

}  // namespace platform
