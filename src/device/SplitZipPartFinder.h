#pragma once

#include <map>
#include <string>
#include <vector>

class IniFile;

// Finds the parts of a split zip set in their folder, also when the user renamed them. Each
// folder is listed once and each zip's "splittedZip.txt" read at most once per finder, so a
// walk over a chain of n renamed parts opens every archive once instead of once per part.
// One finder serves one walk: it does not notice files added to the folder meanwhile.
class SplitZipPartFinder {
 public:
  // scratchFolder: where candidates read during a search leave their database, so that the
  // walk takes the part it is led to without opening it again (takeScan); empty: only the
  // split information of candidates is read.
  explicit SplitZipPartFinder(std::string scratchFolder = std::string());
  // Deletes the databases of scans nobody took.
  ~SplitZipPartFinder();
  SplitZipPartFinder(const SplitZipPartFinder&) = delete;
  SplitZipPartFinder& operator=(const SplitZipPartFinder&) = delete;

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
    std::string rdbFile;  // the target given
    bool rdbExtracted = false;
  };
  static bool scanPart(const std::string& zip, const std::string& rdbTarget, PartScan& scan);
  // Hands over the scan of a zip read during a search (its database file becomes the caller's);
  // false when there is none.
  bool takeScan(const std::string& zip, PartScan& scan);

  // Archives this finder has opened, and folders it has listed: searches over a whole chain
  // stay linear in the folder's size.
  size_t archivesRead() const { return archivesRead_; }
  size_t foldersListed() const { return folders_.size(); }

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
  std::string scratchFolder_;
  std::map<std::string, PartScan> scans_;
  size_t archivesRead_ = 0;
};
