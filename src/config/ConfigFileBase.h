#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include "common/LoggerConfigPaths.h"
#include "common/SchemaEntityResolver.h"
#include "common/XercesPlatformGuard.h"
#include "config/AbstractParser.h"

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReaderImpl;
XERCES_CPP_NAMESPACE_END

// Base of every XML configuration reader. A reader derives from it, fills `parsers` with its
// element table (element name -> parser of that element's text) and calls readConfigFile from
// its own constructor. The file is read through XmlSafety (size cap, no entity or schema of the
// document's own) and validated against the reader's schema from our folders. The parse ends,
// in whatever encoding the document comes, at a DOCTYPE (startDTD, before its internal subset
// is read), at an element nested deeper than XmlSafety::kMaxDepth and when the text handed out
// grows beyond the size cap.
// Failures never leave as exceptions: they are console-log lines, `valid` false and the
// reader's defaults.
//
// Each element's character data is collected whole and parsed once at its end tag, so a value
// split into several pieces by the library (at an entity or a buffer boundary) reads right.
class ConfigFileBase : public xercesc::DefaultHandler {
 public:
  using parseptr_t = std::shared_ptr<AbstractParser>;

  // Orders element names case-insensitively (descending, as the table always has), so that
  // every lookup ignores letter case.
  struct TagCompare {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  ConfigFileBase(uint8_t configClass, const char* rootElement, const LoggerConfigPaths* paths);
  ~ConfigFileBase() override;
  ConfigFileBase(const ConfigFileBase&) = delete;
  ConfigFileBase& operator=(const ConfigFileBase&) = delete;

  virtual void dump(std::ostream& os) const = 0;
  virtual void setDefaults() = 0;
  virtual void initParser();
  virtual void readConfigFile();
  // The same read of a text in memory (an archive entry, a fuzzer's input); systemId names it
  // in the error lines. No default copy is involved.
  void readConfigText(std::string_view text, const std::string& systemId);

  bool isValid() const { return valid; }
  // Why the last read failed: the text of its first error line, such as "schema not found:
  // ComplexFilter.xsd, looked in ..."; empty after a read that succeeded. For the owner's
  // error text, which a host sees; the console log has every line.
  const std::string& getFailureReason() const { return failureReason_; }
  const std::string& getFilePath() const { return filePath; }
  const std::string& getBackupArchive() const { return backupArchive; }

  // For readers that find an error of their own while parsing; ends the parse.
  [[noreturn]] void throwParseError(const std::string& message) const;
  void readBackupArchive(const xercesc::Attributes& attributes);
  // Makes sure the configuration file is there: a missing file or an empty regular file is
  // replaced by the default copy of the same name (written to a temporary file and renamed
  // into place). Anything else that is not a readable regular file is reported and left alone.
  void assureFileExistenceAndContent(const std::string& path);

  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override;
  void characters(const XMLCh* chars, const XMLSize_t length) override;
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  void setDocumentLocator(const xercesc::Locator* locator) override;
  void startDTD(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
  void warning(const xercesc::SAXParseException& exc) override;
  void error(const xercesc::SAXParseException& exc) override;
  void fatalError(const xercesc::SAXParseException& exc) override;

  // -- value parsers (the element texts' and attribute values' typed readers) --
  class StringParser;
  class BoolParser;
  class DoubleParser;
  template <typename T>
  class IntParser;
  template <typename T>
  class HexParser;
  template <typename T>
  class IntVectorHexParser;
  class BusIdParser;
  class CANTypeParser;
  class CantypeParser;
  class FlexRayTypeParser;
  class SignalEndianParser;
  class SignalValueTypeParser;

 protected:
  std::string filePath;
  std::string backupArchive;
  bool valid = false;
  uint8_t configClass;
  std::string currentElement;
  std::map<std::string, parseptr_t, TagCompare> parsers;

 private:
  void logParseError(const xercesc::SAXParseException& exc, bool asWarning);
  // Writes an error line; the first of a read becomes its failure reason (reason, when given,
  // instead of the line's text).
  void reportError(std::string_view operation, const std::string& text, const std::string& reason = {});
  bool loadGrammar(const std::string& schemaFolder);
  void finishRead(std::string_view bytes);

  std::unique_ptr<XercesPlatformGuard> platform_;  // first member: the library outlives the reader
  xercesc::SecurityManager securityManager_;
  std::unique_ptr<SchemaEntityResolver> resolver_;
  std::unique_ptr<xercesc::SAX2XMLReaderImpl> reader_;
  const xercesc::Locator* locator_ = nullptr;
  const char* rootElement_;
  const LoggerConfigPaths* paths_;
  // The element whose text is being collected: its nesting depth, or -1 when none.
  int depth_ = 0;
  int textDepth_ = -1;
  // Characters of text the parser handed out in this document.
  uint64_t textCharacters_ = 0;
  bool sawText_ = false;
  // The parser of the element whose text is being collected; owned by `parsers`.
  AbstractParser* textParser_ = nullptr;
  std::basic_string<XMLCh> text_;
  std::string failureReason_;
};

// Numbers are read with the classic locale whatever the host's is.
namespace configfilebase_detail {

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Formatted extraction into value: leading blanks skipped, a sign and (in hexadecimal) a "0x"
// prefix accepted, reading stops at the first character that cannot continue the number.
template <typename T>
bool extractNumber(std::string_view text, bool hex, T& value) {
  // One stream per thread, imbued once: setting up a stream and its locale for every number
  // cost more than reading the number.
  thread_local std::istringstream in = [] {
    std::istringstream s;
    s.imbue(std::locale::classic());
    return s;
  }();
  in.clear();
  in.str(std::string(text));
  in.flags(std::ios::skipws | (hex ? std::ios::hex : std::ios::dec));
  T v{};
  in >> v;
  value = v;
  return !in.fail();
}

}  // namespace configfilebase_detail

class ConfigFileBase::StringParser : public AbstractParser {
 public:
  explicit StringParser(std::string* target) : target_(target) {}
  bool reset() override;
  bool parseText(std::string_view text) override;

 private:
  std::string* target_;
};

class ConfigFileBase::BoolParser : public AbstractParser {
 public:
  explicit BoolParser(bool* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  bool* target_;
};

class ConfigFileBase::DoubleParser : public AbstractParser {
 public:
  explicit DoubleParser(double* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  double* target_;
};

// Decimal (IntParser) and hexadecimal (HexParser) numbers. One-byte targets go through a
// signed 16-bit value (clamped to its range) and keep its low byte, and accept every text (0
// when it holds no number). Wider targets take the number only when it fits; otherwise parse
// is false and the target keeps its value. Enumerations (command codes) go through a 32-bit int.
template <typename T, bool Hex>
class ConfigFileBaseNumberParser : public AbstractParser {
 public:
  explicit ConfigFileBaseNumberParser(T* target) : target_(target) {}
  bool parseText(std::string_view text) override {
    using configfilebase_detail::extractNumber;
    if constexpr (std::is_enum_v<T>) {
      int32_t v = 0;
      const bool ok = extractNumber(text, true, v);
      *target_ = static_cast<T>(v);
      return ok;
    } else if constexpr (sizeof(T) == 1) {
      int16_t v = 0;
      extractNumber(text, Hex, v);  // overflow gives the bound, no number gives 0
      *target_ = static_cast<T>(static_cast<uint8_t>(v & 0xFF));
      return true;
    } else {
      T v{};
      if (!extractNumber(text, Hex, v)) return false;
      *target_ = v;
      return true;
    }
  }

 private:
  T* target_;
};

template <typename T>
class ConfigFileBase::IntParser : public ConfigFileBaseNumberParser<T, false> {
 public:
  using ConfigFileBaseNumberParser<T, false>::ConfigFileBaseNumberParser;
};

template <typename T>
class ConfigFileBase::HexParser : public ConfigFileBaseNumberParser<T, true> {
 public:
  using ConfigFileBaseNumberParser<T, true>::ConfigFileBaseNumberParser;
};

// White-space separated hexadecimal bytes; a token that is no 16-bit number is reported on
// standard error and skipped.
template <typename T>
class ConfigFileBase::IntVectorHexParser : public AbstractParser {
  static_assert(sizeof(T) == 1, "bytes only");

 public:
  explicit IntVectorHexParser(std::vector<T>* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  std::vector<T>* target_;
};

void configFileBaseParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes);

template <typename T>
bool ConfigFileBase::IntVectorHexParser<T>::parseText(std::string_view text) {
  std::vector<uint8_t> bytes;
  configFileBaseParseHexBytes(text, bytes);
  target_->assign(bytes.begin(), bytes.end());
  return true;
}

// Bus names, exact and case-sensitive: "CAN" 1 ... "WakeUpLine" 20. Unknown: 0 and false.
class ConfigFileBase::BusIdParser : public AbstractParser {
 public:
  explicit BusIdParser(uint32_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint32_t* target_;
};

// Keyword parsers: whole text, ASCII letter case ignored; a rejected text is one console line.
class ConfigFileBase::CANTypeParser : public AbstractParser {
 public:
  explicit CANTypeParser(uint8_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint8_t* target_;
};

class ConfigFileBase::CantypeParser : public AbstractParser {
 public:
  explicit CantypeParser(uint32_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint32_t* target_;
};

class ConfigFileBase::FlexRayTypeParser : public AbstractParser {
 public:
  explicit FlexRayTypeParser(uint8_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint8_t* target_;
};

class ConfigFileBase::SignalEndianParser : public AbstractParser {
 public:
  explicit SignalEndianParser(uint8_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint8_t* target_;
};

class ConfigFileBase::SignalValueTypeParser : public AbstractParser {
 public:
  explicit SignalValueTypeParser(uint32_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint32_t* target_;
};
