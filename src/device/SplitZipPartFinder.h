#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

class IniFile;

// Finds the parts of a split zip set in their folder, also when the user renamed them. Each
// folder is listed once and each zip's "splittedZip.txt" read at most once per finder, so a
// walk over a chain of n renamed parts opens every archive once instead of once per part.
// One finder serves one walk: it does not notice files added to the folder meanwhile.
class SplitZipPartFinder {
 public:
  // The expected path when it exists; else the file of the same name carrying an
  // aborted-download marker before ".zip"; else the zip in the current part's folder whose
  // "originNameOfThisPart" is the expected file name, visiting the files after the current
  // part in byte order of their paths first, then those before it. Empty when none matches.
  std::string find(const std::string& expectedPath, const std::string& currentPart);

  // The "splittedZip.txt" entry at the zip's root, read into `info`. False when the zip holds
  // none, it cannot be read or it is larger than any split information is.
  static bool readSplitInfo(const std::string& zip, IniFile& info);

  // One pass over a part: its entry names (files only), its split information and, when
  // rdbTarget is not empty, its "rdb/rdb.sqlite" written to that file.
  struct PartScan {
    std::vector<std::string> names;
    bool hasInfo = false;
    std::string infoText;
    bool rdbExtracted = false;
  };
  static bool scanPart(const std::string& zip, const std::string& rdbTarget, PartScan& scan);

  static constexpr const char* kInfoEntry = "splittedZip.txt";
  static constexpr const char* kRdbEntry = "rdb/rdb.sqlite";
  // A split information text is a few lines; anything far larger is not one.
  static constexpr size_t kMaxInfoSize = 64 * 1024;

 private:
  struct Folder {
    std::vector<std::string> paths;  // folder + "/" + name of every file, sorted
    std::vector<std::string> names;  // file names, in the order of paths
    // originNameOfThisPart by path, read on first use (empty when there is none)
    std::map<std::string, std::string> origins;
  };

  Folder& folder(const std::string& path);
  const std::string& originOf(Folder& f, const std::string& path);

  std::map<std::string, Folder> folders_;
};
