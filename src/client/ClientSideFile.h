#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ClientSession;
class ConversionErrorList;
class ConversionFileWrapper;
class MessageBase;
class QdASCIIFile;

// The client's side file of a conversion: a text file in the maker's ASCII format that takes a
// line for every message an output writer refused, so that the user finds those messages
// somewhere after the run. The conversion names and opens it before it converts, the client
// writes into it while writers refuse messages, and the conversion closes it afterwards (an
// empty side file is deleted then).
//
// Parts. Before a message is written, a side file that holds data and has grown beyond the
// part size is closed and continued under a new name:
//   first split   ".../Conversion_x.txt"  -> renamed ".../Conversion_x_#1.txt",
//                                            writing goes on in ".../Conversion_x_#2.txt";
//   later splits  ".../Conversion_x_#2.txt" stays, writing goes on in ".../Conversion_x_#3.txt".
// The first-part name, which the conversion's report shows, is the name of the first full part
// followed by a line break and "...". A part may grow beyond the size by one message; a part
// size of 0 splits before every message once the side file holds data. A name without ".txt"
// after its last separator gets its part number at the end.
//
// Failures lose nothing that reached a closed part: a first part that cannot be renamed keeps
// its data under its old name, which then is the first-part name. A part that cannot be stored
// (its data did not reach the disk) or a next part that cannot be created goes into the log and
// the conversion's error list (codes 23 and 20); a part that cannot be created is tried again
// at the next message. All reports name the file.
//
// Used under the client lock only: by the conversion, and by the client's writer listener on
// the converting thread.
class ClientSideFile {
 public:
  static constexpr int32_t kErrorCreateFailed = 20;
  static constexpr int32_t kErrorWriteFailed = 23;

  // The names of a split of the part named name: the new name of that part (empty when it keeps
  // its name, on later splits) and the name of the next part.
  struct SplitNames {
    std::string fullPart;
    std::string nextPart;
  };
  static SplitNames splitNames(const std::string& name);

  // Both are borrowed and outlive the side file.
  ClientSideFile(const ClientSession& session, ConversionErrorList& errors);
  // Finishes an open side file as close does, so that its data stays.
  ~ClientSideFile();
  ClientSideFile(const ClientSideFile&) = delete;
  ClientSideFile& operator=(const ClientSideFile&) = delete;

  // Starts a side file at path (a previous one still open is closed first); the first-part name
  // is emptied. False, reported, when it cannot be created.
  bool open(const std::string& path);
  // Closes the current part; a part without data is deleted. False, reported, when the part's
  // data could not be stored. True when nothing is open.
  bool close();
  // Splits first when the part holds data and is larger than maxPartBytes, then writes the
  // message's line. Nothing while no side file is open for a conversion.
  void write(const MessageBase& message, int64_t maxPartBytes);

  // The name of the part written now; empty outside a conversion.
  const std::string& fileName() const { return name_; }
  // Empty until the first split; kept after close until the next open.
  const std::string& firstPartName() const { return firstPartName_; }
  // A part of this side file could not be stored or created (reported): the messages meant for
  // it are not in any file. Kept after close until the next open.
  bool hasLostPart() const { return lostPart_; }
  // For the conversion's settings of the lines (time zone).
  ConversionFileWrapper& writer() { return *writer_; }

 private:
  void split();
  // Opens the writer under name_; the first failure for a name is reported.
  bool openPart();
  void report(const char* method, int32_t code, const std::string& name, const std::string& why);

  const ClientSession& session_;
  ConversionErrorList& errors_;
  QdASCIIFile* lines_;  // owned by writer_
  std::unique_ptr<ConversionFileWrapper> writer_;
  std::string name_;
  std::string firstPartName_;
  bool openFailureReported_ = false;
  bool lostPart_ = false;
};
