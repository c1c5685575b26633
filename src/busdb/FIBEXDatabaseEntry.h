#pragma once

#include <memory>
#include <string>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/DescriptionFileEntry.h"
#include "busdb/FlexRayDBFrame.h"

// The FIBEX entries of the CAN and the FlexRay database. Each reads the file (at most
// KRNXClientParser::ModelFileReader::maxDocumentBytes), reads the document with the FIBEX reader
// of its bus, logs the banner and every problem (Parser::Logger; a long run of problems is cut
// with a count), and when no problem is an error builds the messages and appends them to the
// caller's list, which then owns them.
//
// Failures answer false and leave the list as it was: a file that cannot be read (one ERROR line
// naming it and why), a document with an error problem, and anything the reader or the builders
// raise, standard exceptions or not (an unsupported FIBEX version, a document that asks for
// more work than its size allows): one ERROR line naming the file and the cause, which a failure
// text, where one is given, receives too. Nothing raised passes to the caller.
namespace FIBEXDatabase {

bool createCanDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                                std::string* failure = nullptr);
bool createFlexRayDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                                    std::string* failure = nullptr);

// The same on a document in memory, parsed in place (the text changes); name stands for the
// file in log lines.
bool createCanDBMessagesForText(std::string& text, const std::string& name,
                                std::vector<std::unique_ptr<CanDBMessage>>& messages);
bool createFlexRayDBMessagesForText(std::string& text, const std::string& name,
                                    std::vector<std::unique_ptr<FlexRayDBFrame>>& frames);

// Problems an entry logs before it counts the rest in one line.
inline constexpr size_t kMaxLoggedProblems = DescriptionFileEntry::kMaxLoggedProblems;

}  // namespace FIBEXDatabase
