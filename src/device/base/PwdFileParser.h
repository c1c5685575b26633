#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xercesc/util/SecurityManager.hpp>

#include "common/XercesPlatformGuard.h"
#include "device/base/XmlDomErrorHandler.h"

XERCES_CPP_NAMESPACE_BEGIN
class XercesDOMParser;
class DOMElement;
XERCES_CPP_NAMESPACE_END

// Reads a logger's password-protection file into a DOM (no validation, no namespaces), through
// the safe reading rules: a regular file of at most 1 MiB; no DOCTYPE, nesting capped and the
// text capped, all three checked by the parser as it reads, in whatever encoding the file is.
// Tag names are compared as written, prefix included. Lookups on a file that could not be read
// find nothing.
class PwdFileParser {
 public:
  // Reads and parses the file at path.
  explicit PwdFileParser(const std::string& path);
  // Parses text from memory under the given system id.
  PwdFileParser(std::string_view text, const std::string& systemId);
  ~PwdFileParser();
  PwdFileParser(const PwdFileParser&) = delete;
  PwdFileParser& operator=(const PwdFileParser&) = delete;

  // True when a document was built without a fatal error.
  bool isParsed() const { return parsed_; }
  // Why not, when isParsed is false.
  const std::string& getError() const { return error_; }
  // Fatal errors the parser reported (a refused or unreadable input counts as one).
  unsigned getErrorCount() const;

  // Lookups in document order over the whole document, as the file's users always made them.
  size_t getElementCount(const std::string& tag) const;
  size_t getChildCount(const std::string& tag, size_t index, const std::string& childTag) const;
  std::string getChildText(const std::string& tag, size_t index, const std::string& childTag, size_t childIndex) const;
  std::string getAttribute(const std::string& tag, size_t index, const std::string& attribute) const;

  // Direct children only: the element reached from the root by path (each step: the index-th
  // direct child of that name), then its direct children named name. These keep a user's
  // "active" from standing in for the root's own.
  using Path = std::vector<std::pair<std::string, size_t>>;
  std::string getRootName() const;
  size_t getDirectChildCount(const Path& path, const std::string& name) const;
  std::string getDirectChildText(const Path& path, const std::string& name, size_t index) const;

 private:
  void parse(std::string_view text, const std::string& systemId);
  const xercesc::DOMElement* elementAt(const std::string& tag, size_t index) const;
  const xercesc::DOMElement* follow(const Path& path) const;

  std::unique_ptr<XercesPlatformGuard> platform_;
  xercesc::SecurityManager securityManager_;
  XmlDomErrorHandler errorHandler_;
  std::unique_ptr<xercesc::XercesDOMParser> parser_;
  bool parsed_ = false;
  std::string error_;
};
