/*
 * Binds each bus to its message builder, reader factory and entry name, and leaves the shared work
 * to DescriptionFileEntry. The text entries go straight to the load template; the file entries
 * first read the path into memory through loadFile and then take the same route. The template
 * supplies the callback that turns a ReferrableMap into messages, so the two buses differ only in
 * template arguments and in the reader and name passed along.
 */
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
bool load(const char* entry, MakeReader makeReader, char* text, size_t size, const std::string& name,
          std::vector<std::unique_ptr<Message>>& messages, std::string* failure = nullptr) {
  return DescriptionFileEntry::load(
      kOwner, entry, makeReader, text, size, name, messages,
      [](const ReferrableMap& map, std::vector<std::unique_ptr<Message>>& made, BuildBudget& budget) {
        // The builder fills made, the list handed to this callback, and cannot reach the caller's
        // messages, which the lambda does not capture. The budget goes in before createDBMessages
        // because that one call does the whole build.
        Builder builder(made, map);
        builder.setBudget(&budget);
        builder.createDBMessages();
      },
      failure);
}

// The text entries pass these names too, so the entry name alone does not tell a file load from a
// text load.
constexpr const char* kCanEntry = "createCanDBMessagesForFile";
constexpr const char* kFlexRayEntry = "createFlexRayDBMessagesForFile";

// Builder comes first because no parameter mentions it: callers name it, while Message and
// MakeReader are deduced.
template <class Builder, class Message, class MakeReader>
bool loadFile(const char* entry, MakeReader makeReader, const std::string& path,
              std::vector<std::unique_ptr<Message>>& messages, std::string* failure) {
  // The bytes of a large description are kept for the next load, as its tree is.
  ReusedMemory::Arena memory;
  // A plain pointer that frees nothing; memory stands in this scope so that it outlives the load
  // call below.
  char* text = nullptr;
  size_t size = 0;
  // A failed read ends here, before messages has been passed to anything.
  if (!DescriptionFileEntry::readFile(kOwner, entry, path, memory, text, size, failure)) return false;
  return load<Builder>(entry, makeReader, text, size, path, messages, failure);
}

}  // namespace fibexentry_detail

using fibexentry_detail::kCanEntry;
using fibexentry_detail::kFlexRayEntry;

namespace FIBEXDatabase {

bool createCanDBMessagesForText(std::string& text, const std::string& name,
                                std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  return fibexentry_detail::load<FIBEXCanDBMessageBuilder>(kCanEntry, &createFIBEXCanReader, text.data(), text.size(),
                                                           name, messages);
}

bool createFlexRayDBMessagesForText(std::string& text, const std::string& name,
                                    std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  return fibexentry_detail::load<FIBEXFlexRayDBFrameBuilder>(kFlexRayEntry, &createFIBEXFlexRayReader, text.data(),
                                                             text.size(), name, frames);
}

bool createCanDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                                std::string* failure) {
  return fibexentry_detail::loadFile<FIBEXCanDBMessageBuilder>(kCanEntry, &createFIBEXCanReader, path, messages,
                                                               failure);
}

bool createFlexRayDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<FlexRayDBFrame>>& frames,
                                    std::string* failure) {
  return fibexentry_detail::loadFile<FIBEXFlexRayDBFrameBuilder>(kFlexRayEntry, &createFIBEXFlexRayReader, path,
                                                                 frames, failure);
}

}  // namespace FIBEXDatabase
