#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/ReusedMemory.h"
#include <string_view>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReader;
class XercesDOMParser;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

// The one place that decides how XML from outside is read. Every reader goes through it:
// the input is a regular file read whole under a size cap, and the XML library is set never to
// open anything on its own: no default entity resolution, no external DTD, no schema named by
// the document, entity expansion limited. Schemas come only from our own folders through
// SchemaEntityResolver.
//
// The limits on the document itself (no DOCTYPE, so no entity of the document's own; nesting
// depth; the text the parser hands out) are enforced by each reader inside its parser, on what
// the parser reports: a check of the raw bytes would have to guess the parser's lexing and its
// encoding (UTF-16 and EBCDIC documents hold no ASCII "<" at all).
class XmlSafety {
 public:
  static constexpr size_t kMaxConfigurationBytes = size_t{16} << 20;  // files and archive entries
  static constexpr size_t kMaxPasswordFileBytes = size_t{1} << 20;
  static constexpr unsigned kMaxDepth = 256;
  static constexpr unsigned kEntityExpansionLimit = 1000;

  // The reasons a reader gives when it refuses a document for these limits.
  static constexpr const char* kDoctypeRefused = "document type declarations are not allowed";
  static std::string depthRefused(unsigned maxDepth = kMaxDepth);
  static std::string textRefused(size_t maxCharacters);

  // Folder of the installation's schemas and default configuration files; ends with "/".
  // The process-wide setting when one is made, else $KRNX_SCHEMA_DIR when set, else the
  // installed one (installedSchemaFolder), so that tests never touch an installation.
  static std::string defaultSchemaFolder();
  // The empty text clears the setting.
  static void setDefaultSchemaFolder(std::string folder);
  static constexpr const char* kSchemaFolderVariable = "KRNX_SCHEMA_DIR";
  // Where the package puts the schemas, found from the file this library was loaded from:
  // its folder followed by the build's relative path to the schemas (share/KRNXClientLib/xsd
  // beside the lib folder), so that a moved package still finds its own. The build tree has
  // the same layout beside the built libraries. Ends with "/"; empty when the library's file
  // cannot be told.
  static std::string installedSchemaFolder();

  // Reads the regular file at path whole into bytes. False, with a reason in error, for a
  // missing file, anything but a regular file (a device or FIFO never blocks the reader) and a
  // file larger than maxBytes (checked before and while reading).
  static bool readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error);
  // The same into a buffer that is not zero-filled first: size bytes followed by a zero, for
  // parsers that work in place on large files. None, and size 0, on failure.
  static bool readRegularFile(const std::string& path, size_t maxBytes, std::unique_ptr<char[]>& bytes, size_t& size,
                              std::string& error);
  // The same into memory of the arena, which keeps it as long as it lives.
  static bool readRegularFile(const std::string& path, size_t maxBytes, ReusedMemory::Arena& memory, char*& bytes,
                              size_t& size, std::string& error);

  // Sets the safe features on a SAX2 reader or DOM parser; the security manager must outlive
  // the parser's use. Validation settings are left to the caller.
  static void configureSax2Reader(xercesc::SAX2XMLReader& reader, xercesc::SecurityManager& manager);
  static void configureDomParser(xercesc::XercesDOMParser& parser, xercesc::SecurityManager& manager);

  // Explicit UTF-16 to UTF-8 conversion, independent of the process locale. Null gives "".
  static std::string toUtf8(const XMLCh* text);
  static std::string toUtf8(const XMLCh* text, size_t length);
  // UTF-8 to the library's UTF-16 text.
  static std::basic_string<XMLCh> fromUtf8(std::string_view text);
};
