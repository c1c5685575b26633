#pragma once

#include <memory>
#include <string>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/EthernetDBPdu.h"
#include "busdb/FlexRayDBFrame.h"

// The AUTOSAR entries of the CAN, Ethernet and FlexRay databases. Each reads the file (at most
// KRNXClientParser::ModelFileReader::maxDocumentBytes), reads the system description with the
// AUTOSAR reader of its bus, logs the banner ("<entry> :\n") and every problem
// (Parser::Logger; a long run of problems is cut with a count), and when no problem is an error
// builds the messages and appends them to the caller's list, which then owns them. A successful
// Ethernet build also writes the listing of its PDUs (ResultDump::writeEthernetResultDump) to
// the library's temporary folder.
//
// Failures answer false and leave the list as it was (DescriptionFileEntry): a file that cannot
// be read, a document with an error problem, a release or namespace the bus does not read, a
// document that asks for more work than its size allows. A failure text, where one is given,
// receives the cause. Nothing raised passes to the caller.
namespace AutosarDatabase {

bool createCanDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                                std::string* failure = nullptr);
bool createEthernetDBFramesForFile(const std::string& path, std::vector<std::unique_ptr<EthernetDBPdu>>& pdus,
                                   std::string* failure = nullptr);
bool createFlexRayDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                                    std::string* failure = nullptr);

// The same on a document in memory, parsed in place (the text changes); name stands for the
// file in log lines.
bool createCanDBMessagesForText(std::string& text, const std::string& name,
                                std::vector<std::unique_ptr<CanDBMessage>>& messages);
bool createEthernetDBFramesForText(std::string& text, const std::string& name,
                                   std::vector<std::unique_ptr<EthernetDBPdu>>& pdus);
bool createFlexRayDBMessagesForText(std::string& text, const std::string& name,
                                    std::vector<std::unique_ptr<FlexRayDBFrame>>& frames);

}  // namespace AutosarDatabase
