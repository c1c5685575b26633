#pragma once

#include <string_view>

#include <xercesc/util/XercesDefs.hpp>

// Turns one XML text (an element's character data or an attribute's value) into the typed
// value it is bound to. A parser points at its target and never owns it.
class AbstractParser {
 public:
  virtual ~AbstractParser() = default;
  // Called when the element the parser is registered for starts.
  virtual bool reset() { return true; }
  // The library's UTF-16 text, converted to UTF-8 explicitly (never through the process locale).
  bool parse(const XMLCh* text);
  // The same for text already in UTF-8. True when the text was accepted.
  virtual bool parseText(std::string_view text) = 0;
};
