#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Static helpers for files, folders, archives, free disk space, known folders and texts.
// Paths are UTF-8 texts and go to the file system as they are; "/" is appended as separator,
// and both "/" and "\" are accepted where a path is taken apart.
class CommonFunc {
 public:
  CommonFunc() = delete;

  // ---- files and folders


  // ---- archives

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
};
