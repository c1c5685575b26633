/*
 * Forwards the library's text, converted to UTF-8, to the derived parser's parseText.
 */
#include "config/AbstractParser.h"

#include "common/XmlSafety.h"

bool AbstractParser::parse(const XMLCh* text) { return parseText(XmlSafety::toUtf8(text)); }
