#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "busdb/model/ParseResult.h"
#include "busdb/parsers/ParserNode.h"

namespace KRNXClientParser {

// The reader of one bus description document (FIBEX or AUTOSAR): it builds the DOM of the text
// in place, walks the document's top-level nodes with its root parser's node and hands back the
// ID map with the problems met. The document kinds differ only in their root parser.
//
// Limits: the text may hold at most maxDocumentBytes (a process-wide setting, 512 MiB unless set:
// system descriptions are far larger than configuration files), elements may nest at most
// kMaxDepth levels (the DOM and the walk both refuse deeper ones), and a DOCTYPE is refused.
//
// Failures: a text that is not well-formed gives the error problem "Building DOM document has
// failed" (followed by an info problem with the reason) and no objects; a standard exception of
// the walk (a number that does not convert, a nesting too deep) becomes an error problem with
// its text and ends the walk, objects registered before staying in the map. Other exceptions
// (the text exceptions of root parsers, "Could not make instance of result object") pass to the
// caller, the partly filled result being freed on the way.
class ModelFileReader {
 public:
  static constexpr size_t kDefaultMaxDocumentBytes = size_t{512} << 20;
  static constexpr unsigned kMaxDepth = 256;
  static constexpr const char* kDomFailed = "Building DOM document has failed";

  explicit ModelFileReader(std::unique_ptr<IElementParser> rootParser);
  virtual ~ModelFileReader();
  ModelFileReader(const ModelFileReader&) = delete;
  ModelFileReader& operator=(const ModelFileReader&) = delete;

  // Reads the text (parsed in place: the text changes and must not be used as a document after)
  // into a new result with a fresh ID map; the caller owns it.
  std::unique_ptr<ParseResult> readDocument(std::string& text);
  // The same into the given result; none (nothing read) for none.
  ParseResult* parseDocument(std::string& text, ParseResult* result);
  // The same for size bytes at text followed by a zero (text[size] == 0), parsed where they are.
  std::unique_ptr<ParseResult> readDocument(char* text, size_t size);
  ParseResult* parseDocument(char* text, size_t size, ParseResult* result);

  static size_t maxDocumentBytes();
  static void setMaxDocumentBytes(size_t bytes);

 private:
  ParserNode rootNode_;
  ShortNamePath path_;
  static std::atomic<size_t> maxDocumentBytes_;
};

}  // namespace KRNXClientParser
