#pragma once

#include <memory>
#include <string>
#include <vector>

#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::Autosar {

// Which releases a reading for one bus accepts, and the element parsers it uses below the root
// for the release a schema location names. Holds no state.
class AutosarRootParserChildFactory {
 public:
  AutosarRootParserChildFactory() = default;
  virtual ~AutosarRootParserChildFactory() = default;
  AutosarRootParserChildFactory(const AutosarRootParserChildFactory&) = delete;
  AutosarRootParserChildFactory& operator=(const AutosarRootParserChildFactory&) = delete;

  // A release 3 namespace (the bus factories say which releases they take).
  virtual bool isSupported(const std::string& schemaLocation) const;
  // New top-level parsers for the release; raises the text "Unexpected AUTOSAR Version: " and the
  // schema location (a std::string, not a standard exception) when none of its lists fits.
  virtual std::vector<std::unique_ptr<IElementParser>> createChildParsers(const std::string& schemaLocation) const = 0;

  static constexpr const char* kUnexpectedVersion = "Unexpected AUTOSAR Version: ";

 protected:
  [[noreturn]] static void refuse(const std::string& schemaLocation);
};

}  // namespace KRNXClientParser::Autosar
