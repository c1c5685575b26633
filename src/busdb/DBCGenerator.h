#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "busdb/DBCGeneratorCanMessage.h"

// Writes one DBC file from the CAN messages handed in.
//
// Calling order: construct; per message fill a DBCCanMessage (name, comment, DLC, ID, then its
// signals) and hand it to addMessage, which keeps a copy; finally createFile with the target
// path. createFile may be called again; it sorts the messages by ID on its first call, and
// that order then also rules the node list of later calls.
//
// File layout: the version line, the NS_ keyword list, BS_, the BU_ line with every sender and
// receiver in first-seen order, one BO_ block per message in ascending ID order, then all
// message comments, all signal comments, the VAL_ lines of the integer signals and the
// SIG_VALTYPE_ lines of the float and double signals. Every line ends with CR LF.
//
// Before anything is written every message is checked for what the file cannot carry (see
// DBCCanMessage::findFileProblem). The file is written under a temporary name in the target's
// folder and renamed when complete, so a failed call leaves a file already there unchanged.
//
// Failures are reported as one "[ERROR] " line on standard output or standard error and a false
// result; nothing is thrown. One thread uses a generator at a time.
class DBCGenerator {
 public:
  DBCGenerator() = default;

  // Refused when a held message has the same ID or the same name.
  bool addMessage(const DBCCanMessage& message);
  // The same, taking the message over instead of copying it.
  bool addMessage(DBCCanMessage&& message);
  // False, with a line on standard error, when the temporary file cannot be made in the target's
  // folder ("can't open file"), a message cannot be written (what and where), or the file
  // cannot be stored in full ("can't write file").
  bool createFile(const std::string& path);
  // The same, except that the complete file keeps its temporary name in the target's folder,
  // given back in temporary (empty after a failure): for a caller that commits several files
  // together and renames each itself, or removes them all.
  bool createUncommittedFile(const std::string& path, std::string& temporary);

 private:
  // Writes the file under a temporary name; renames it to path unless kept takes the name.
  bool write(const std::string& path, std::string* kept);
  void writeVersion(std::string& text) const;
  void writeNewSymbols(std::string& text) const;
  void writeBitTiming(std::string& text) const;
  void writeNodes(std::string& text) const;
  void writeMessages(std::string& text);
  void writeComments(std::string& text) const;
  void writeValueDescriptions(std::string& text) const;
  void writeSignalValueTypes(std::string& text) const;

  std::vector<DBCCanMessage> messages_;
  std::unordered_set<uint32_t> ids_;
  std::unordered_set<std::string> names_;
};
