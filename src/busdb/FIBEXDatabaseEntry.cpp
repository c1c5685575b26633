#include "busdb/FIBEXDatabaseEntry.h"

#include <exception>
#include <utility>

#include "busdb/FIBEXBuildBudget.h"
#include "busdb/FIBEXCanDBMessageBuilder.h"
#include "busdb/FIBEXFlexRayDBFrameBuilder.h"
#include "busdb/ParserLogger.h"
#include "busdb/parsers/FIBEXReader.h"
#include "common/XmlSafety.h"

using namespace KRNXClientParser;

namespace fibexentry_detail {

void logFailure(const char* entry, const std::string& name, const std::string& cause) {
  Parser::Logger::getInstance().logError(std::string("FIBEXDatabase::") + entry, name + ": " + cause);
}

void logProblems(const ParseResult& result) {
  const std::vector<const ParserProblem*> problems = result.getProblems();
  const size_t logged = std::min(problems.size(), FIBEXDatabase::kMaxLoggedProblems);
  for (size_t i = 0; i < logged; ++i) Parser::Logger::logProblem(problems[i]->getLevel(), problems[i]->getText());
  if (logged < problems.size()) {
    const ParserProblem* error = result.getFirstError();
    Parser::Logger::logProblem(error != nullptr ? ParserProblem::kError : ParserProblem::kInfo,
                               std::to_string(problems.size() - logged) + " further problems not logged");
  }
}

// Reads, logs and builds; Builder appends to messages only when everything succeeded.
template <class Builder, class Message>
bool build(const char* entry, std::unique_ptr<FIBEXReader> (*makeReader)(), std::string& text, const std::string& name,
           std::vector<std::unique_ptr<Message>>& messages) {
  const uint64_t documentBytes = text.size();
  try {
    std::unique_ptr<FIBEXReader> reader = makeReader();
    std::unique_ptr<ParseResult> result = reader->readDocument(text);
    Parser::Logger::logErrorString(std::string(entry) + " :\n");
    logProblems(*result);
    if (result->hasErrors()) return false;
    std::vector<std::unique_ptr<Message>> made;
    FIBEXBuildBudget budget = FIBEXBuildBudget::forDocument(documentBytes);
    Builder builder(made, *result->getReferrableMap());
    builder.setBudget(&budget);
    builder.createDBMessages();
    for (auto& message : made) messages.push_back(std::move(message));
    return true;
  } catch (const char* cause) {
    logFailure(entry, name, cause != nullptr ? cause : "unknown failure");
  } catch (const std::exception& e) {
    logFailure(entry, name, e.what());
  } catch (...) {
    logFailure(entry, name, "unknown failure");
  }
  return false;
}

bool readFile(const char* entry, const std::string& path, std::string& text) {
  std::string error;
  if (!XmlSafety::readRegularFile(path, ModelFileReader::maxDocumentBytes(), text, error)) {
    logFailure(entry, path, error);
    return false;
  }
  if (text.empty()) {
    logFailure(entry, path, "the file is empty");
    return false;
  }
  return true;
}

}  // namespace fibexentry_detail

using namespace fibexentry_detail;

namespace FIBEXDatabase {

bool createCanDBMessagesForText(std::string& text, const std::string& name,
                                std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  return build<FIBEXCanDBMessageBuilder>("createCanDBMessagesForFile", &createFIBEXCanReader, text, name, messages);
}

bool createFlexRayDBMessagesForText(std::string& text, const std::string& name,
                                    std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  return build<FIBEXFlexRayDBFrameBuilder>("createFlexRayDBMessagesForFile", &createFIBEXFlexRayReader, text, name,
                                           frames);
}

bool createCanDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  std::string text;
  if (!readFile("createCanDBMessagesForFile", path, text)) return false;
  return createCanDBMessagesForText(text, path, messages);
}

bool createFlexRayDBMessagesForFile(const std::string& path, std::vector<std::unique_ptr<FlexRayDBFrame>>& frames) {
  std::string text;
  if (!readFile("createFlexRayDBMessagesForFile", path, text)) return false;
  return createFlexRayDBMessagesForText(text, path, frames);
}

}  // namespace FIBEXDatabase
