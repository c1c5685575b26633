#pragma once

#include <string>

class QDTraceFileLoader;
class RdbTraceBlock;

// Where the file of a trace block lies on the local disk, for every reader of a block (the
// device images, the time merge's loaders).
//
// A block of an offline set carries the set's data folder (its data root, "<set>/data/", or
// "<part>.zip/data/" inside an archive) and takes FilePath and FileName from the set's
// database: outside input. Its file is resolved below the set, never through a link: the name
// must be relative and without "..", a folder set is opened part by part from the folder that
// holds the data folder (so the data folder itself is not followed either), and inside an
// archive the entry is named exactly. A block without a data root names a file the caller
// chose (FilePath is its folder); that path is taken as it is.
class TraceBlockFile {
 public:
  enum class Kind {
    Below,         // `name` below the folder `container`
    ArchiveEntry,  // the entry `name` of the zip `container`
    AsGiven,       // the path `container`, the caller's own
  };
  enum class Presence {
    Present,  // a regular file, reached without a link
    Missing,  // not there
    Refused,  // a link, or no regular file, on the way
  };

  // Where the files below one data root lie: the container and the path inside it that the
  // relative names continue. Blocks share their data roots: readers of many blocks work this
  // out once per root.
  struct Root {
    Kind kind = Kind::AsGiven;
    std::string container;
    std::string prefix;  // ends in "/" when not empty
  };

  // False, with the reason, for a name that would leave the set.
  static bool locate(const RdbTraceBlock& block, TraceBlockFile& location, std::string& reason);
  static bool locate(const std::string& dataRoot, const std::string& filePath, const std::string& fileName,
                     TraceBlockFile& location, std::string& reason);
  static bool locateRoot(const std::string& dataRoot, Root& root, std::string& reason);
  static bool locate(const Root& root, const std::string& filePath, const std::string& fileName,
                     TraceBlockFile& location, std::string& reason);

  // Opens the located file in the loader.
  bool open(QDTraceFileLoader& loader, int32_t expectedEntrySize = -1) const;
  // Whether the file is there; an archive entry counts as present (its names are checked
  // when it is read).
  Presence probe() const;
  // The path for log lines and errors.
  std::string display() const;

  Kind kind = Kind::AsGiven;
  std::string container;
  std::string name;
};
