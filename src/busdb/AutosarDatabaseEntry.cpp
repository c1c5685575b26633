#include "busdb/AutosarDatabaseEntry.h"

#include "busdb/AutosarCanDBMessageBuilder.h"
#include "busdb/AutosarEthernetDBPduBuilder.h"
#include "busdb/AutosarFlexRayDBFrameBuilder.h"
#include "busdb/DescriptionFileEntry.h"
#include "busdb/ResultDump.h"
#include "busdb/parsers/AutosarReader.h"

using namespace KRNXClientParser;

namespace autosarentry_detail {

constexpr const char* kOwner = "AutosarDatabase";
constexpr const char* kCanEntry = "createCanDBMessagesForFile";
constexpr const char* kEthernetEntry = "createEthernetDBFramesForFile";
constexpr const char* kFlexRayEntry = "createFlexRayDBMessagesForFile";

template <class Builder, class Message, class MakeReader>
bool load(const char* entry, MakeReader makeReader, char* text, size_t size, const std::string& name,
          std::vector<std::unique_ptr<Message>>& messages, std::string* failure) {
  return DescriptionFileEntry::load(
      kOwner, entry, makeReader, text, size, name, messages,
      [](const ReferrableMap& map, std::vector<std::unique_ptr<Message>>& made, BuildBudget& budget) {
        Builder builder(made, map);
        builder.setBudget(&budget);
        builder.build();
      },
      failure);
}

// The entries on size bytes at text followed by a zero, read where they are.
bool canForBytes(char* text, size_t size, const std::string& name, std::vector<std::unique_ptr<CanDBMessage>>& list,
                 std::string* failure) {
  return load<AutosarCanDBMessageBuilder>(kCanEntry, &createAutosarCanReader, text, size, name, list, failure);
}

bool ethernetForBytes(char* text, size_t size, const std::string& name,
                      std::vector<std::unique_ptr<EthernetDBPdu>>& pdus, std::string* failure) {
  const size_t before = pdus.size();
  if (!load<AutosarEthernetDBPduBuilder>(kEthernetEntry, &createAutosarEthernetReader, text, size, name, pdus,
                                         failure)) {
    return false;
  }
  std::vector<IDBMessage*> built;
  for (size_t i = before; i < pdus.size(); ++i) built.push_back(pdus[i].get());
  ResultDump::writeEthernetResultDump(built);
  return true;
}

bool flexRayForBytes(char* text, size_t size, const std::string& name,
                     std::vector<std::unique_ptr<FlexRayDBFrame>>& frames, std::string* failure) {
  return load<AutosarFlexRayDBFrameBuilder>(kFlexRayEntry, &createAutosarFlexRayReader, text, size, name, frames,
                                            failure);
}

template <class Message, class Entry>
bool loadFile(const char* entry, Entry forBytes, const std::string& path, std::vector<std::unique_ptr<Message>>& list,
              std::string* failure) {
  // The bytes of a large description are kept for the next load, as its tree is.
  ReusedMemory::Arena memory;
  char* text = nullptr;
  size_t size = 0;
  if (!DescriptionFileEntry::readFile(kOwner, entry, path, memory, text, size, failure)) return false;
  return forBytes(text, size, path, list, failure);
}

}  // namespace autosarentry_detail

using namespace autosarentry_detail;

namespace AutosarDatabase {

bool createCanDBMessagesForText(std::string& text, const std::string& name,
                                std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  return canForBytes(text.data(), text.size(), name, messages, nullptr);
}

bool createEthernetDBFramesForText(std::string& text, const std::string& name,
                                   std::vector<std::unique_ptr<EthernetDBPdu>>& pdus) {
  return ethernetForBytes(text.data(), text.size(), name, pdus, nullptr);
}

bool createFlexRayDBMessagesForText(std::string& text, const std::string& name,
                                    std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  return flexRayForBytes(text.data(), text.size(), name, frames, nullptr);
}

bool createCanDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                                std::string* failure) {
  return loadFile(kCanEntry, &canForBytes, path, messages, failure);
}

bool createEthernetDBFramesForFile(const std::string& path, std::vector<std::unique_ptr<EthernetDBPdu>>& pdus,
                                   std::string* failure) {
  return loadFile(kEthernetEntry, &ethernetForBytes, path, pdus, failure);
}

bool createFlexRayDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                                    std::string* failure) {
  return loadFile(kFlexRayEntry, &flexRayForBytes, path, frames, failure);
}

}  // namespace AutosarDatabase
