/*
 * Reads an XML configuration into the variables that a derived reader's parsers point at.
 * readConfigFile and readConfigText obtain the bytes; finishRead loads the schema and runs the
 * parse, during which startElement picks the element's parser, characters collects its text and
 * endElement hands the text over. The flag valid starts true when there is a reader, and any
 * failing step clears it; finishRead then calls setDefaults. The derived reader must have filled
 * its parsers table before it starts a read.
 */
#include "config/ConfigFileBase.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <map>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "common/FileSystem.h"
#include "common/XmlSafety.h"
#include "config/ConfigClassNames.h"
#include "config/ConfigConsoleLog.h"

namespace {

using configConsoleLevel = ConfigConsoleLog::Level;

constexpr const char* kConfigFileBaseSharedSchemas[] = {"Globals.xsd", "CANTypes.xsd", "SignalConfiguration.xsd"};

// Changes ASCII letters only and ignores the process locale; bytes of multi-byte UTF-8 characters
// pass unchanged.
char configFileBaseLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Writes bytes to a temporary file beside target and renames it into place, so a reader never
// sees a half-written file under the final name.
bool configFileBaseReplaceFile(const std::string& target, const std::string& bytes) {
  // The temporary file shares the target's folder because rename replaces a file in one step only
  // within a file system. mkstemp writes the final name over the X's, hence the writable string.
  std::string tmp = target + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = writeFully(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // mkstemp creates the file for its owner alone; this lets others read it. Here and at close the
  // call stands before "&& ok", so it runs even after an earlier failure and the descriptor is not
  // leaked.
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

namespace configfilebase_detail {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (configFileBaseLower(a[i]) != configFileBaseLower(b[i])) return false;
  return true;
}

}  // namespace configfilebase_detail

bool ConfigFileBase::TagCompare::operator()(const std::string& a, const std::string& b) const {
  // The lower-cased texts compared as std::string compares them, without copying either: every
  // element of every file is looked up here.
  const size_t n = std::min(a.size(), b.size());
  // The first differing letter decides, larger first: "Bus" sorts before "analog". "CAN" and "can"
  // order neither way and so are the same key. The unsigned conversion keeps bytes above 0x7F in
  // std::string's order.
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(configFileBaseLower(a[i]));
    const auto cb = static_cast<unsigned char>(configFileBaseLower(b[i]));
    if (ca != cb) return ca > cb;
  }
  // With a common beginning the longer name comes first, "CANId" before "CAN"; equal lengths give
  // false, as a strict ordering must.
  return a.size() > b.size();
}

ConfigFileBase::ConfigFileBase(uint8_t configClass, const char* rootElement, const LoggerConfigPaths* paths)
    : configClass(configClass), rootElement_(rootElement), paths_(paths) {
  try {
    // The library has to be initialized before a reader is made. On failure reader_ stays null,
    // which the read methods take as an invalid configuration.
    platform_ = std::make_unique<XercesPlatformGuard>();
  } catch (const std::exception& e) {
    reportError("ConfigFileBase", std::string("Xerces initialization failed: ") + e.what());
    return;
  }
  // Qualified because a virtual call in a constructor does not reach a derived override anyway.
  ConfigFileBase::initParser();
}

ConfigFileBase::~ConfigFileBase() = default;

void ConfigFileBase::initParser() {
  using xercesc::XMLUni;
  try {
    // Made directly rather than through the factory: only this class takes an XMLEntityResolver.
    reader_ = std::make_unique<xercesc::SAX2XMLReaderImpl>();
    reader_->setFeature(XMLUni::fgSAX2CoreValidation, true);
    reader_->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader_->setFeature(XMLUni::fgXercesSchema, true);
    // Works together with the next feature: validation errors count as fatal, and a fatal error
    // ends the parse. With either one changed, parsing would go on after a schema violation.
    reader_->setFeature(XMLUni::fgXercesContinueAfterFatalError, false);
    reader_->setFeature(XMLUni::fgXercesValidationErrorAsFatal, true);
    XmlSafety::configureSax2Reader(*reader_, securityManager_);
    // The reader keeps plain pointers to this object as its handler; it is a member, so it does
    // not outlive them.
    reader_->setContentHandler(this);
    reader_->setErrorHandler(this);
    // For startDTD: a DOCTYPE ends the parse before its internal subset is read.
    reader_->setLexicalHandler(this);
  } catch (const xercesc::XMLException& e) {
    reader_.reset();
    reportError("ConfigFileBase", "Xerces initialization failed: " + XmlSafety::toUtf8(e.getMessage()));
  }
}

// Prepares the reader for one parse: installs a resolver for this schema folder, loads the schema
// into the reader's grammar cache and tells the parse to use that cache. Must run before parse;
// false means that the document is not parsed at all.
bool ConfigFileBase::loadGrammar(const std::string& schemaFolder) {
  using xercesc::XMLUni;
  // The reader's own schema and the shared ones it includes: from the record's folder first,
  // then from the installation's folder, and nowhere else.
  std::vector<std::string> allowed{paths_->schemaFile};
  for (const char* shared : kConfigFileBaseSharedSchemas) allowed.emplace_back(shared);
  resolver_ = std::make_unique<SchemaEntityResolver>(
      std::vector<std::string>{schemaFolder, XmlSafety::defaultSchemaFolder()}, std::move(allowed));
  reader_->setXMLEntityResolver(resolver_.get());
  // Drops what an earlier read cached, so that a repeated read loads its schema anew.
  reader_->resetCachedGrammarPool();
  std::unique_ptr<xercesc::InputSource> source(resolver_->openSchema(paths_->schemaFile));
  if (!source) {
    reportError("readConfigFile", "cannot load schema: " + resolver_->lastError(), resolver_->lastError());
    return false;
  }
  // The last argument puts the grammar into the cache, where the feature set below lets the parse
  // find it.
  if (!reader_->loadGrammar(*source, xercesc::Grammar::SchemaGrammarType, true)) {
    reportError("readConfigFile", "cannot load schema " + paths_->schemaFile);
    return false;
  }
  reader_->setFeature(XMLUni::fgXercesUseCachedGrammarInParse, true);
  // A returned grammar is not enough: an error counted by the reader also refuses the schema.
  return reader_->getErrorCount() == 0;
}

void ConfigFileBase::readConfigFile() {
  // Without meta data there is no path or schema to work with: this returns before finishRead, so
  // setDefaults is not called and valid keeps its value.
  if (!paths_) {
    reportError("readConfigFile", "cannot read XML file for " + configClassName(configClass) +
                                      ", no meta data (i.e. XML file path) available");
    return;
  }
  failureReason_.clear();
  const std::string instanceFolder =
      paths_->instanceDirectory.empty() ? LoggerConfigPaths::kDefaultInstanceDirectory : paths_->instanceDirectory;
  // The two parts are joined as they stand, so a configured directory must end in a slash.
  filePath = instanceFolder + paths_->instanceFile;
  valid = reader_ != nullptr;
  std::string bytes;
  if (valid) assureFileExistenceAndContent(filePath);
  if (valid) {
    std::string reason;
    if (!XmlSafety::readRegularFile(filePath, XmlSafety::kMaxConfigurationBytes, bytes, reason)) {
      valid = false;
      reportError("readConfigFile", "XML parsing failed: " + reason);
    }
  }
  // Called after a failure too, with empty bytes, because the defaults are set there.
  finishRead(bytes);
}

void ConfigFileBase::readConfigText(std::string_view text, const std::string& systemId) {
  if (!paths_) {
    reportError("readConfigFile", "cannot read XML file for " + configClassName(configClass) +
                                      ", no meta data (i.e. XML file path) available");
    return;
  }
  failureReason_.clear();
  filePath = systemId;
  valid = reader_ != nullptr;
  // A text of exactly the maximum size is still accepted.
  if (valid && text.size() > XmlSafety::kMaxConfigurationBytes) {
    valid = false;
    reportError("readConfigFile", "XML parsing failed: " + systemId + ": larger than " +
                                      std::to_string(XmlSafety::kMaxConfigurationBytes) + " bytes");
  }
  finishRead(text);
}

void ConfigFileBase::finishRead(std::string_view bytes) {
  // A parse that ended in an exception leaves these in mid-document, so each read starts them
  // afresh. The root element gets depth 1, and -1 matches no depth.
  depth_ = 0;
  textDepth_ = -1;
  textParser_ = nullptr;
  textCharacters_ = 0;
  locator_ = nullptr;
  try {
    if (!valid) {
      // reported where it failed
    } else if (!loadGrammar(paths_->schemaDirectory.empty() ? XmlSafety::defaultSchemaFolder()
                                                            : paths_->schemaDirectory)) {
      valid = false;
    } else {
      const auto systemId = XmlSafety::fromUtf8(filePath);
      // The source refers to the caller's bytes without copying them; they must stay in place
      // until parse returns.
      xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                        systemId.c_str());
      reader_->parse(source);
      if (valid && reader_->getErrorCount() > 0) valid = false;
    }
  } catch (const xercesc::SAXParseException& e) {
    // SAXParseException derives from SAXException, so its handler has to come first; otherwise the
    // line number would be lost.
    error(e);
  } catch (const xercesc::SAXException& e) {
    valid = false;
    reportError("readConfigFile", "XML parsing failed: " + XmlSafety::toUtf8(e.getMessage()));
  } catch (const xercesc::XMLException& e) {
    valid = false;
    reportError("readConfigFile", "XML parsing failed: " + XmlSafety::toUtf8(e.getMessage()));
  } catch (...) {
    valid = false;
    reportError("readConfigFile", "XML parsing failed: unexpected exception");
  }
  // The locator belongs to the parser and has a meaning only during the parse.
  locator_ = nullptr;
  if (!valid) {
    // Elements read before the failure have already written to their targets; the defaults replace
    // such a half-read state.
    setDefaults();
    // Becomes the failure reason only when no earlier line was reported, for example when a number
    // parser merely returned false.
    reportError("readConfigFile", "invalid configuration file \"" + paths_->instanceFile + "\", using defaults",
                "invalid configuration file \"" + paths_->instanceFile + "\"");
  } else {
    // A read can succeed after an error line: a missing file is reported, then replaced by the
    // default copy. That line must not remain as a reason.
    failureReason_.clear();
  }
}

void ConfigFileBase::assureFileExistenceAndContent(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) && st.st_size > 0) return;
    if (!S_ISREG(st.st_mode)) {
      // A folder, device or FIFO under the file's name is never removed or replaced.
      reportError("assureFileExistenceAndContent", path + " is not a regular file");
      valid = false;
      return;
    }
  } else if (errno != ENOENT) {
    // The file may well be there: a failed check is no reason to replace it.
    reportError("assureFileExistenceAndContent", path + " cannot be checked: " + std::strerror(errno));
    valid = false;
    return;
  }
  reportError("assureFileExistenceAndContent", path + " does not exist or has no size");
  // Only the file name is kept for the lookup among the defaults: in "conf/Bus.xml" the cut is at
  // 4 and "Bus.xml" follows. A path without a slash is used whole.
  const size_t cut = path.find_last_of('/');
  const std::string defaultFile =
      XmlSafety::defaultSchemaFolder() + (cut == std::string::npos ? path : path.substr(cut + 1));
  std::string bytes, reason;
  // The order matters: the target is touched only after a default was read and found not empty.
  if (!XmlSafety::readRegularFile(defaultFile, XmlSafety::kMaxConfigurationBytes, bytes, reason) || bytes.empty() ||
      !configFileBaseReplaceFile(path, bytes)) {
    reportError("assureFileExistenceAndContent", "failed to copy default configuration " + defaultFile + " to " + path);
    valid = false;
    return;
  }
  ConfigConsoleLog::write(configConsoleLevel::Info, "assureFileExistenceAndContent",
                          "using default configuration from " + defaultFile);
}

// During a parse the locator adds the position, and finishRead logs the line through error.
// Without a locator the plain exception carries the message alone.
void ConfigFileBase::throwParseError(const std::string& message) const {
  const auto text = XmlSafety::fromUtf8(message);
  if (locator_) {
    throw xercesc::SAXParseException(text.c_str(), locator_->getPublicId(), locator_->getSystemId(),
                                     locator_->getLineNumber(), locator_->getColumnNumber());
  }
  throw xercesc::SAXException(text.c_str());
}

void ConfigFileBase::readBackupArchive(const xercesc::Attributes& attributes) {
  // Looked up by its literal qualified name, so another prefix for the same namespace is not
  // found. Without the attribute backupArchive keeps its value.
  const auto name = XmlSafety::fromUtf8("qdng:backupArchive");
  if (const XMLCh* value = attributes.getValue(name.c_str())) backupArchive = XmlSafety::toUtf8(value);
}

void ConfigFileBase::startDTD(const XMLCh*, const XMLCh*, const XMLCh*) {
  throwParseError(XmlSafety::kDoctypeRefused);
}

void ConfigFileBase::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                  const xercesc::Attributes& attributes) {
  // The library keeps a stack of open elements whose cost grows with its depth for every
  // element: deep nesting ends here, in the parser's own count, whatever the encoding.
  if (++depth_ > static_cast<int>(XmlSafety::kMaxDepth)) throwParseError(XmlSafety::depthRefused());
  // A new element ends any text still being collected for its parent: that text was only
  // white space or belongs to no value.
  textDepth_ = -1;
  textParser_ = nullptr;
  std::string name = XmlSafety::toUtf8(localname);
  const auto entry = parsers.find(name);
  if (entry != parsers.end()) {
    currentElement = std::move(name);
    // A name may be in the table without a parser: the element is then known, but its text is
    // dropped.
    if (entry->second) {
      // Runs even if no text follows. An empty element therefore clears a string, whose parser
      // overrides reset, but leaves a number as it was.
      entry->second->reset();
      // A plain pointer into the table, so the table must not change while the element is open.
      textParser_ = entry->second.get();
      textDepth_ = depth_;
      sawText_ = false;
      text_.clear();
    }
  } else {
    // An unknown name is only a warning here and leaves valid alone. The cleared name also keeps
    // the root test below from matching.
    currentElement.clear();
    ConfigConsoleLog::write(configConsoleLevel::Warning, "startElement",
                            "parsing XML configuration: read unknown element \"" + name + "\"");
  }
  if (rootElement_ && !currentElement.empty() && configfilebase_detail::equalsIgnoringCase(currentElement, rootElement_))
    readBackupArchive(attributes);
}

void ConfigFileBase::characters(const XMLCh* chars, const XMLSize_t length) {
  // Every character the parser hands out counts, expanded references included: a document
  // without entities of its own never has more characters than bytes.
  textCharacters_ += length;
  if (textCharacters_ > XmlSafety::kMaxConfigurationBytes)
    throwParseError(XmlSafety::textRefused(XmlSafety::kMaxConfigurationBytes));
  if (textDepth_ != depth_ || !textParser_) return;
  sawText_ = true;
  text_.append(chars, length);
}

void ConfigFileBase::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
  // Holds only for the element that set textDepth_. With a child at depth 2, its end tag meets 2
  // and parses; the parent's end tag then meets depth 1 against -1 and does nothing. A rejected
  // value clears valid, but parsing goes on, so later errors are logged as well.
  if (textDepth_ == depth_ && textParser_) {
    // An element without any text keeps its value, as it always has.
    if (sawText_ && !textParser_->parse(text_.c_str())) valid = false;
    textParser_ = nullptr;
    textDepth_ = -1;
  }
  --depth_;
}

void ConfigFileBase::setDocumentLocator(const xercesc::Locator* locator) { locator_ = locator; }

// A warning goes straight to the console log and never becomes the failure reason.
void ConfigFileBase::logParseError(const xercesc::SAXParseException& exc, bool asWarning) {
  const std::string text = "parsing XML configuration: " + XmlSafety::toUtf8(exc.getMessage()) + " in file " +
                           XmlSafety::toUtf8(exc.getSystemId()) + " at line: " + std::to_string(exc.getLineNumber());
  if (asWarning)
    ConfigConsoleLog::write(configConsoleLevel::Warning, "warning", text);
  else
    reportError("error", text);
}

void ConfigFileBase::reportError(std::string_view operation, const std::string& text, const std::string& reason) {
  ConfigConsoleLog::write(configConsoleLevel::Error, operation, text);
  // The first line wins, so follow-up lines do not hide the cause: after a schema that cannot be
  // opened, the resolver's text stays although finishRead reports an invalid file later.
  if (failureReason_.empty()) failureReason_ = reason.empty() ? text : reason;
}

void ConfigFileBase::warning(const xercesc::SAXParseException& exc) { logParseError(exc, true); }

// Records the error and returns; whether the parse stops is decided by the features set in
// initParser. finishRead calls it too, for exceptions thrown by throwParseError.
void ConfigFileBase::error(const xercesc::SAXParseException& exc) {
  valid = false;
  logParseError(exc, false);
}

void ConfigFileBase::fatalError(const xercesc::SAXParseException& exc) { error(exc); }

// -- value parsers --

namespace {

// Created at first use and kept until the process ends. Under a host locale with a decimal comma,
// plain strtod would read "1.5" as 1.
locale_t configFileBaseCLocale() {
  // strtod's syntax without the host's decimal separator.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Leaves value untouched when no word matches, so the calling parser decides what an unknown text
// does to its target.
template <typename T, size_t N>
bool configFileBaseKeyword(std::string_view text, const std::pair<const char*, T> (&table)[N], T& value) {
  for (const auto& [word, v] : table) {
    if (configfilebase_detail::equalsIgnoringCase(text, word)) {
      value = v;
      return true;
    }
  }
  return false;
}

// A value parser has no link to its reader, so this line does not become the failure reason; the
// reader learns of the rejection by the false that parse returns.
void configFileBaseRejected(std::string_view message, std::string_view text, std::string_view tail = {}) {
  std::string line(message);
  line.append(text);
  line.append(tail);
  ConfigConsoleLog::write(configConsoleLevel::Error, "parse", line);
}

}  // namespace

bool ConfigFileBase::StringParser::reset() {
  target_->clear();
  return true;
}

// Appends instead of replacing, so reset must come before each new value; startElement sees to
// that for element texts.
bool ConfigFileBase::StringParser::parseText(std::string_view text) {
  target_->append(text);
  return true;
}

// Exact comparison: any other text, "TRUE" included, reads as false and is still accepted.
bool ConfigFileBase::BoolParser::parseText(std::string_view text) {
  *target_ = text == "true" || text == "1";
  return true;
}

bool ConfigFileBase::DoubleParser::parseText(std::string_view text) {
  // strtod_l needs a terminating NUL, which a string_view does not promise. Reading stops at the
  // first unusable character: "2.5x" gives 2.5, a text without a number 0, and both are accepted.
  const std::string copy(text);
  *target_ = ::strtod_l(copy.c_str(), nullptr, configFileBaseCLocale());
  return true;
}

// Replaces the content of bytes. "1A 0x2B zz 1FF" gives 1A, 2B and FF: "zz" is reported and
// skipped, and 1FF keeps its low byte.
void configFileBaseParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  size_t i = 0;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !isBlank(text[j])) ++j;
    // Blanks at the end of the text leave an empty token, which is no error.
    if (j > i) {
      // Sixteen bits wide because a stream would read a one-byte target as a character, not as a
      // number.
      uint16_t v = 0;
      if (configfilebase_detail::extractNumber(text.substr(i, j - i), true, v))
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      else
        ConfigConsoleLog::write(configConsoleLevel::Error, "parse", "failed to parse hex value", true);
    }
    i = j;
  }
}

bool ConfigFileBase::BusIdParser::parseText(std::string_view text) {
  // The transparent comparison lets find take the string_view without building a std::string. The
  // numbers are not contiguous: 9 has no name.
  static const std::map<std::string, uint32_t, std::less<>> names = {
      {"CAN", 1},      {"Serial", 2},   {"MOST25", 3},        {"FlexRay", 4}, {"LIN", 5},
      {"Ethernet", 6}, {"Camera", 7},   {"MOST150", 8},       {"Analog", 10}, {"CCP_XCP", 11},
      {"GPIO", 12},    {"GPS", 13},     {"ECL", 14},          {"ComplexFilter", 15},
      {"TTY", 16},     {"QRZ", 17},     {"LoggerIntern", 18}, {"MII", 19},    {"WakeUpLine", 20}};
  const auto it = names.find(text);
  *target_ = it == names.end() ? 0 : it->second;
  return it != names.end();
}

// An unknown word leaves the target as it was; the false result still makes the whole read
// invalid.
bool ConfigFileBase::CANTypeParser::parseText(std::string_view text) {
  static const std::pair<const char*, uint8_t> table[] = {{"standard", 0}, {"extended", 1}};
  if (configFileBaseKeyword(text, table, *target_)) return true;
  configFileBaseRejected("read unknown CAN type: ", text);
  return false;
}

// Unlike the other keyword parsers, this one overwrites its target with 0 on an unknown word, and
// still returns false.
bool ConfigFileBase::CantypeParser::parseText(std::string_view text) {
  static const std::pair<const char*, uint32_t> table[] = {{"standard", 0}, {"extended", 1}};
  if (configFileBaseKeyword(text, table, *target_)) return true;
  *target_ = 0;
  configFileBaseRejected("Read unknown cantype_t: ", text, " -> set CT_STANDARD");
  return false;
}

bool ConfigFileBase::FlexRayTypeParser::parseText(std::string_view text) {
  static const std::pair<const char*, uint8_t> table[] = {{"dynamic", 0}, {"static", 1}};
  if (configFileBaseKeyword(text, table, *target_)) return true;
  configFileBaseRejected("read unknown FlexRay Type: ", text);
  return false;
}

// Letter case does not matter: "BIGENDIAN" gives 1. An unknown word leaves the target unchanged.
bool ConfigFileBase::SignalEndianParser::parseText(std::string_view text) {
  static const std::pair<const char*, uint8_t> table[] = {{"littleEndian", 0}, {"bigEndian", 1}};
  if (configFileBaseKeyword(text, table, *target_)) return true;
  configFileBaseRejected("read unknown byte order: ", text);
  return false;
}

bool ConfigFileBase::SignalValueTypeParser::parseText(std::string_view text) {
  // Whole words are compared, so "unsigned" never matches "signed", and a blank at either end
  // makes a word unknown.
  static const std::pair<const char*, uint32_t> table[] = {
      {"unsigned", 0}, {"signed", 1}, {"float", 2}, {"double", 3}};
  if (configFileBaseKeyword(text, table, *target_)) return true;
  configFileBaseRejected("read unknown CAN value type: ", text);
  return false;
}
