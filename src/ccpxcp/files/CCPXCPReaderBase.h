#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "config/ConfigFileBase.h"

XERCES_CPP_NAMESPACE_BEGIN
class Locator;
XERCES_CPP_NAMESPACE_END

class ExactTextParser;

// What the three CCP/XCP file readers share on top of the configuration-file base: where the
// parse stands (so that a rejected value is reported with its line), the check that a keyword
// element has text at all, the end tags handed to the reader by name, and storing objects under
// their key with a warning when an earlier one of the same key is replaced.
class CCPXCPReaderBase : public ConfigFileBase {
 public:
  CCPXCPReaderBase(uint8_t configClass, const char* rootElement, const LoggerConfigPaths* paths)
      : ConfigFileBase(configClass, rootElement, paths) {}

  void setDocumentLocator(const xercesc::Locator* locator) override;
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) final;

  // " at line N" while a document is parsed, else empty.
  std::string positionText() const;
  // A keyword element has started: its end checks that it had text.
  void keywordStarted(ExactTextParser* parser) const { keyword_ = parser; }

 protected:
  // The end tag of the element of that local name, after its text went to its parser.
  virtual void endTag(const std::string& name) = 0;
  // The same with the parser's name; a reader that knows its open elements already takes the
  // end from them instead of converting and looking up the name again.
  virtual void endTag(const XMLCh* localname);
  // Puts the value under the key; a value already there is replaced (the later one wins, as
  // stored files expect) and the replacement is logged with the position.
  template <class Map, class Key, class Value>
  void storeReplacing(Map& map, const Key& key, Value&& value, std::string_view what, const char* method) {
    auto [it, added] = map.try_emplace(key);
    if (!added) logReplaced(what, keyText(key), method);
    it->second = std::forward<Value>(value);
  }

 private:
  static std::string keyText(const std::string& key) { return "\"" + key + "\""; }
  template <class Key>
  static std::string keyText(Key key) {
    return std::to_string(static_cast<uint64_t>(key));
  }
  void logReplaced(std::string_view what, const std::string& key, const char* method) const;

  const xercesc::Locator* locator_ = nullptr;
  // The keyword element whose end is next; keywords have no children.
  mutable ExactTextParser* keyword_ = nullptr;
};
