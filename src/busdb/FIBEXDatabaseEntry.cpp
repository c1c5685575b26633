#include "busdb/FIBEXDatabaseEntry.h"

#include "busdb/DescriptionFileEntry.h"
#include "busdb/FIBEXCanDBMessageBuilder.h"
#include "busdb/FIBEXFlexRayDBFrameBuilder.h"
#include "busdb/parsers/FIBEXReader.h"

using namespace KRNXClientParser;

namespace fibexentry_detail {

constexpr const char* kOwner = "FIBEXDatabase";

// The FIBEX builders fill the list they are given.
template <class Builder, class Message, class MakeReader>
bool load(const char* entry, MakeReader makeReader, std::string& text, const std::string& name,
          std::vector<std::unique_ptr<Message>>& messages) {
  return DescriptionFileEntry::load(kOwner, entry, makeReader, text, name, messages,
                                    [](const ReferrableMap& map, std::vector<std::unique_ptr<Message>>& made,
                                       BuildBudget& budget) {
                                      Builder builder(made, map);
                                      builder.setBudget(&budget);
                                      builder.createDBMessages();
                                    });
}

}  // namespace fibexentry_detail

using fibexentry_detail::kOwner;

namespace FIBEXDatabase {

bool createCanDBMessagesForText(std::string& text, const std::string& name,
                                std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  return fibexentry_detail::load<FIBEXCanDBMessageBuilder>("createCanDBMessagesForFile", &createFIBEXCanReader, text,
                                                           name, messages);
}

bool createFlexRayDBMessagesForText(std::string& text, const std::string& name,
                                    std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  return fibexentry_detail::load<FIBEXFlexRayDBFrameBuilder>("createFlexRayDBMessagesForFile",
                                                             &createFIBEXFlexRayReader, text, name, frames);
}

bool createCanDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  std::string text;
  if (!DescriptionFileEntry::readFile(kOwner, "createCanDBMessagesForFile", path, text)) return false;
  return createCanDBMessagesForText(text, path, messages);
}

bool createFlexRayDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  std::string text;
  if (!DescriptionFileEntry::readFile(kOwner, "createFlexRayDBMessagesForFile", path, text)) return false;
  return createFlexRayDBMessagesForText(text, path, frames);
}

}  // namespace FIBEXDatabase
