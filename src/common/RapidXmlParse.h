#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "common/ReusedMemory.h"

// The safe way into the in-place DOM parser: the text's size is capped; the parser's recursion
// (one level per element level, which a hostile file could nest far beyond any stack) is
// bounded while it runs; the finished tree is refused when it holds a DOCTYPE or elements
// nested deeper than XmlSafety::kMaxDepth; and the parser's exceptions end as an error text.
class RapidXmlParse {
 public:
  // What a reader accepts. The defaults are those of configuration files (XmlSafety); readers of
  // larger documents pass their own.
  struct Limits {
    size_t maxBytes;
    unsigned maxDepth;
    bool requireElement;  // refuse a text without an element (empty, or comments only)
    // Where the parse takes the tree's memory, or none for the heap: a reader of large documents
    // passes an arena that outlives the document.
    ReusedMemory::Arena* memory = nullptr;
  };
  static Limits defaultLimits();

  // Copies text into buffer (zero-terminated, kept alive by the caller as long as doc is used)
  // and parses it into doc. False, with error set, for refused or malformed text.
  static bool parse(std::string_view text, std::vector<char>& buffer, rapidxml::xml_document<>& doc,
                    std::string& error);
  // The same without the copy: parses text where it is (the parser writes into it), so text
  // must stay alive and unchanged as long as doc is used. For callers that own the bytes anyway.
  static bool parseInPlace(std::string& text, rapidxml::xml_document<>& doc, std::string& error);
  static bool parseInPlace(std::string& text, rapidxml::xml_document<>& doc, std::string& error, const Limits& limits);
  // The same for size bytes at text, which must be followed by a zero (text[size] == 0).
  static bool parseInPlace(char* text, size_t size, rapidxml::xml_document<>& doc, std::string& error,
                           const Limits& limits);

 private:
  static bool check(std::string_view text, rapidxml::xml_document<>& doc, std::string& error, const Limits& limits);
  static bool parseZeroTerminated(char* text, size_t size, rapidxml::xml_document<>& doc, std::string& error,
                                  const Limits& limits);
};
