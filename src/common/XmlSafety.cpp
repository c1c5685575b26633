#include "common/XmlSafety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "common/FileSystem.h"
#include "platform/KnownFolders.h"

namespace {

std::mutex xmlSafetyFolderMutex;
// Set by setDefaultSchemaFolder; empty while the environment or the installation decides.
std::string xmlSafetyDefaultFolder;

// Its address tells which file the code of this library was loaded from.
void xmlSafetyAnchor() {}

}  // namespace

std::string XmlSafety::defaultSchemaFolder() {
  {
    std::lock_guard<std::mutex> lock(xmlSafetyFolderMutex);
    if (!xmlSafetyDefaultFolder.empty()) return xmlSafetyDefaultFolder;
  }
  if (const char* moved = std::getenv(kSchemaFolderVariable); moved != nullptr && *moved != '\0') {
    std::string folder = moved;
    appendPathSeparator(folder);
    return folder;
  }
  return installedSchemaFolder();
}

void XmlSafety::setDefaultSchemaFolder(std::string folder) {
  if (!folder.empty()) appendPathSeparator(folder);
  std::lock_guard<std::mutex> lock(xmlSafetyFolderMutex);
  xmlSafetyDefaultFolder = std::move(folder);
}

std::string XmlSafety::installedSchemaFolder() {
  // The library does not move while it is loaded: its folder is looked up once.
  static const std::string folder = [] {
    const std::string own = platform::folderOfLoadedFile(reinterpret_cast<const void*>(&xmlSafetyAnchor));
    if (own.empty()) return std::string();
    std::string path = (own == "/" ? std::string() : own) + "/" + KRNX_SCHEMAS_FROM_LIBRARY;
    appendPathSeparator(path);
    return path;
  }();
  return folder;
}

namespace {

// Where a read puts its bytes. The text kept in a std::string is zero-filled when it is sized;
// a raw buffer is not, which saves a pass over the whole file for large documents.
struct StringTarget {
  std::string& bytes;
  char* data() { return bytes.data(); }
  size_t size() const { return bytes.size(); }
  void resize(size_t size) { bytes.resize(size); }
};

struct RawTarget {
  std::unique_ptr<char[]>& bytes;
  size_t capacity = 0;
  char* data() { return bytes.get(); }
  size_t size() const { return capacity; }
  // Only to grow (a file longer than its stated size) or to the final length: the bytes read
  // so far move along, and one more byte is kept for the terminating zero.
  void resize(size_t size) {
    if (size > capacity) {
      std::unique_ptr<char[]> larger(new char[size + 1]);
      if (capacity > 0) std::memcpy(larger.get(), bytes.get(), capacity);
      bytes = std::move(larger);
    }
    capacity = size;
  }
};

// The same in an arena's memory: a buffer outgrown stays in the arena until it goes.
struct ArenaTarget {
  ReusedMemory::Arena& memory;
  char* bytes = nullptr;
  size_t capacity = 0;
  char* data() { return bytes; }
  size_t size() const { return capacity; }
  void resize(size_t size) {
    if (size > capacity || bytes == nullptr) {
      char* larger = memory.allocateBytes(size + 1);
      if (capacity > 0) std::memcpy(larger, bytes, capacity);
      bytes = larger;
    }
    capacity = size;
  }
};

template <class Target>
bool readRegular(const std::string& path, size_t maxBytes, Target& target, std::string& error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    // The size may change while we read: never take more than the cap plus one byte.
    target.resize(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
      if (have == target.size()) {
        if (target.size() > maxBytes) break;
        target.resize(std::min(maxBytes + 1, target.size() * 2));
      }
      const ssize_t n = readFully(fd, target.data() + have, target.size() - have);
      if (n < 0) {
        error = path + ": " + std::strerror(errno);
        have = std::string::npos;
        break;
      }
      have += static_cast<size_t>(n);
      if (static_cast<size_t>(n) == 0 || have < target.size()) break;
    }
    if (have == std::string::npos) {
      // error already set
    } else if (have > maxBytes) {
      error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
    } else {
      target.resize(have);
      ok = true;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool XmlSafety::readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error) {
  bytes.clear();
  StringTarget target{bytes};
  const bool ok = readRegular(path, maxBytes, target, error);
  if (!ok) bytes.clear();
  return ok;
}

bool XmlSafety::readRegularFile(const std::string& path, size_t maxBytes, std::unique_ptr<char[]>& bytes,
                                size_t& size, std::string& error) {
  bytes.reset();
  size = 0;
  RawTarget target{bytes};
  if (!readRegular(path, maxBytes, target, error)) {
    bytes.reset();
    return false;
  }
  size = target.capacity;
  if (!bytes) bytes.reset(new char[1]);
  bytes[size] = '\0';
  return true;
}

bool XmlSafety::readRegularFile(const std::string& path, size_t maxBytes, ReusedMemory::Arena& memory, char*& bytes,
                                size_t& size, std::string& error) {
  bytes = nullptr;
  size = 0;
  ArenaTarget target{memory};
  if (!readRegular(path, maxBytes, target, error)) return false;
  if (target.bytes == nullptr) target.resize(0);
  bytes = target.bytes;
  size = target.capacity;
  bytes[size] = '\0';
  return true;
}

std::string XmlSafety::depthRefused(unsigned maxDepth) {
  return "elements nested deeper than " + std::to_string(maxDepth) + " levels";
}

std::string XmlSafety::textRefused(size_t maxCharacters) {
  return "more than " + std::to_string(maxCharacters) + " characters of text";
}

void XmlSafety::configureSax2Reader(xercesc::SAX2XMLReader& reader, xercesc::SecurityManager& manager) {
  using xercesc::XMLUni;
  manager.setEntityExpansionLimit(kEntityExpansionLimit);
  reader.setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  reader.setFeature(XMLUni::fgXercesLoadExternalDTD, false);
  // Schemas named by the document (schemaLocation attributes) are never loaded; the caller
  // loads its own grammar and parses with it.
  reader.setFeature(XMLUni::fgXercesLoadSchema, false);
  reader.setFeature(XMLUni::fgXercesCacheGrammarFromParse, false);
  reader.setProperty(XMLUni::fgXercesSecurityManager, &manager);
}

void XmlSafety::configureDomParser(xercesc::XercesDOMParser& parser, xercesc::SecurityManager& manager) {
  manager.setEntityExpansionLimit(kEntityExpansionLimit);
  parser.setDisableDefaultEntityResolution(true);
  parser.setLoadExternalDTD(false);
  parser.setLoadSchema(false);
  parser.setCreateEntityReferenceNodes(false);
  parser.setSecurityManager(&manager);
}

std::string XmlSafety::toUtf8(const XMLCh* text) {
  if (!text) return {};
  return toUtf8(text, xercesc::XMLString::stringLen(text));
}

// Our own conversion: it needs no initialised XML platform and no locale, and replaces what is
// not well-formed (lone surrogates, bad UTF-8) by U+FFFD instead of failing.
std::string XmlSafety::toUtf8(const XMLCh* text, size_t length) {
  std::string out;
  if (!text) return out;
  // Names and most texts are plain ASCII: those take one pass without per-character checks.
  size_t ascii = 0;
  while (ascii < length && text[ascii] < 0x80) ++ascii;
  out.resize(ascii);
  for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(text[i]);
  if (ascii == length) return out;
  out.reserve(length + length / 2);
  for (size_t i = ascii; i < length; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::basic_string<XMLCh> XmlSafety::fromUtf8(std::string_view text) {
  std::basic_string<XMLCh> out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else {
      const size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
      if (need && i + need <= n) {
        uint32_t v = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
        bool ok = true;
        for (size_t k = 1; k < need; ++k) {
          if ((p[i + k] & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (p[i + k] & 0x3F);
        }
        const uint32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          c = v;
          len = need;
        }
      }
    }
    if (c >= 0x10000) {
      out += static_cast<XMLCh>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<XMLCh>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<XMLCh>(c);
    }
    i += len;
  }
  return out;
}
