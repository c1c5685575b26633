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
bool load(const char* entry, MakeReader makeReader, std::string& text, const std::string& name,
          std::vector<std::unique_ptr<Message>>& messages) {
  return DescriptionFileEntry::load(
      kOwner, entry, makeReader, text, name, messages,
      [](const ReferrableMap& map, std::vector<std::unique_ptr<Message>>& made, BuildBudget& budget) {
        Builder builder(made, map);
        builder.setBudget(&budget);
        builder.build();
      });
}

template <class Message, class Entry>
bool loadFile(const char* entry, Entry forText, const std::string& path, std::vector<std::unique_ptr<Message>>& list) {
  std::string text;
  if (!DescriptionFileEntry::readFile(kOwner, entry, path, text)) return false;
  return forText(text, path, list);
}

}  // namespace autosarentry_detail

using namespace autosarentry_detail;

namespace AutosarDatabase {

bool createCanDBMessagesForText(std::string& text, const std::string& name,
                                std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  return load<AutosarCanDBMessageBuilder>(kCanEntry, &createAutosarCanReader, text, name, messages);
}

bool createEthernetDBFramesForText(std::string& text, const std::string& name,
                                   std::vector<std::unique_ptr<EthernetDBPdu>>& pdus) {
  const size_t before = pdus.size();
  if (!load<AutosarEthernetDBPduBuilder>(kEthernetEntry, &createAutosarEthernetReader, text, name, pdus)) return false;
  std::vector<IDBMessage*> built;
  for (size_t i = before; i < pdus.size(); ++i) built.push_back(pdus[i].get());
  ResultDump::writeEthernetResultDump(built);
  return true;
}

bool createFlexRayDBMessagesForText(std::string& text, const std::string& name,
                                    std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  return load<AutosarFlexRayDBFrameBuilder>(kFlexRayEntry, &createAutosarFlexRayReader, text, name, frames);
}

bool createCanDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  return loadFile(kCanEntry, &createCanDBMessagesForText, path, messages);
}

bool createEthernetDBFramesForFile(const std::string& path, std::vector<std::unique_ptr<EthernetDBPdu>>& pdus) {
  return loadFile(kEthernetEntry, &createEthernetDBFramesForText, path, pdus);
}

bool createFlexRayDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  return loadFile(kFlexRayEntry, &createFlexRayDBMessagesForText, path, frames);
}

}  // namespace AutosarDatabase
