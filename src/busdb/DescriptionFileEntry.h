#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ReusedMemory.h"
#include "busdb/BuildBudget.h"
#include "busdb/model/ParseResult.h"
#include "busdb/model/ReferrableMap.h"

// What the FIBEX and AUTOSAR entries of the databases share: reading a description file, reading
// its document with the bus's reader, logging the banner and the problems, and building the
// messages when no problem is an error.
//
// Failures answer false and leave the caller's list as it was: a file that cannot be read (one
// ERROR line naming it and why), a document with an error problem, and anything the reader or
// the builder raises, standard exceptions or the texts the root parsers raise (an unsupported
// version or namespace), or a document that asks for more work than its size allows: one ERROR
// line naming the file and the cause. Nothing raised passes to the caller. Where a failure text
// is asked for, it receives the cause too, for the caller to hand on (the host's error text).
namespace DescriptionFileEntry {

// Problems an entry logs before it counts the rest in one line.
inline constexpr size_t kMaxLoggedProblems = 200;

// One ERROR line "<name>: <cause>" from "<owner>::<entry>"; the cause also into failure unless
// that is none.
void logFailure(std::string_view owner, std::string_view entry, const std::string& name, const std::string& cause,
                std::string* failure = nullptr);
// Why a document whose reading found an error problem is refused: the error's text, and the
// detail the reader gives right after it (what the XML parser found).
std::string errorCause(const KRNXClientParser::ParseResult& result);
// The banner "<entry> :\n" (an INFO line).
void logBanner(std::string_view entry);
// The problems in order, the first kMaxLoggedProblems of them and a count of the rest.
void logProblems(const KRNXClientParser::ParseResult& result);
// The whole file, at most ModelFileReader::maxDocumentBytes of it, into memory of the arena (kept
// as long as it lives, and then for the next load's) that is not zero-filled first: size bytes
// and a zero after them; false (with the ERROR line) when it cannot be read or is empty.
bool readFile(std::string_view owner, std::string_view entry, const std::string& path, ReusedMemory::Arena& memory,
              char*& text, size_t& size, std::string* failure = nullptr);

// Reads the text (in place) with a reader from makeReader, logs, and when no problem is an error
// lets build(map, made, budget) fill a list of new messages, which go to messages when it
// returns.
// The text is size bytes at text followed by a zero.
template <class Message, class MakeReader, class Build>
bool load(std::string_view owner, std::string_view entry, MakeReader makeReader, char* text, size_t size,
          const std::string& name, std::vector<std::unique_ptr<Message>>& messages, Build build,
          std::string* failure = nullptr) {
  const uint64_t documentBytes = size;
  try {
    auto reader = makeReader();
    std::unique_ptr<KRNXClientParser::ParseResult> result = reader->readDocument(text, size);
    logBanner(entry);
    logProblems(*result);
    if (result->hasErrors()) {
      if (failure != nullptr) *failure = errorCause(*result);
      return false;
    }
    std::vector<std::unique_ptr<Message>> made;
    BuildBudget budget = BuildBudget::forDocument(documentBytes);
    build(*result->getReferrableMap(), made, budget);
    for (auto& message : made) messages.push_back(std::move(message));
    return true;
  } catch (const char* cause) {
    logFailure(owner, entry, name, cause != nullptr ? cause : "unknown failure", failure);
  } catch (const std::string& cause) {
    logFailure(owner, entry, name, cause, failure);
  } catch (const std::exception& e) {
    logFailure(owner, entry, name, e.what(), failure);
  } catch (...) {
    logFailure(owner, entry, name, "unknown failure", failure);
  }
  return false;
}

}  // namespace DescriptionFileEntry
