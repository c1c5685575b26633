#include "common/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

#include "common/StringUtils.h"

namespace {

// The white space that the loaders skip: blank, tab, CR and LF.
constexpr std::string_view kLineSpace = " \t\r\n";
constexpr std::string_view kBlanks = " \t";

size_t rightTrimmedLength(std::string_view text, std::string_view set) {
  size_t last = text.find_last_not_of(set);
  return last == std::string_view::npos ? 0 : last + 1;
}

// Whether a comment entry's value reads back as a comment line.
bool looksLikeComment(std::string_view value) {
  size_t p = value.find_first_not_of(kLineSpace);
  return p != std::string_view::npos && value[p] == '#';
}

// Line ends split a text into lines; NUL is refused as well, since no text file holds it.
bool breaksLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The loader trims blanks and tabs at the ends of keys and values.
bool hasOuterBlanks(std::string_view text) {
  return !text.empty() && (kBlanks.find(text.front()) != std::string_view::npos ||
                           kBlanks.find(text.back()) != std::string_view::npos);
}

// Reads a whole file; false when it cannot be opened (or is a folder).
bool readWholeFile(const std::string& path, std::string& content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a read error ends the text where it stands, as end of file does
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

IniFile::IniFile(const std::string& text) { loadFromString(text, false); }

bool IniFile::addLine(std::string_view line) {
  size_t p = line.find_first_not_of(kLineSpace);
  if (p == std::string_view::npos) return false;  // empty or blank line
  if (line[p] == '[') {
    size_t close = line.find(']', p + 1);
    std::string_view name = line.substr(p + 1, close == std::string_view::npos ? std::string_view::npos : close - p - 1);
    appendSection(std::string(name));
    return true;
  }
  if (line[p] == '#') {
    sections_.back().entries.push_back(Entry{kCommentKey, std::string(line)});
    return false;
  }
  size_t eq = line.find('=', p);
  if (eq == std::string_view::npos) return true;  // a key line without "=" is dropped
  std::string_view key = line.substr(p, eq - p);
  key = key.substr(0, rightTrimmedLength(key, kBlanks));
  std::string_view value;
  size_t v = line.find_first_not_of(kLineSpace, eq + 1);
  if (v != std::string_view::npos) {
    value = line.substr(v);
    value = value.substr(0, rightTrimmedLength(value, kBlanks));
  }
  sections_.back().entries.push_back(Entry{std::string(key), std::string(value)});
  return true;
}

bool IniFile::loadFile(const std::string& path, bool clearFirst) {
  if (clearFirst) clearSections();
  std::string content;
  if (!readWholeFile(path, content)) return false;
  appendSection(std::string());
  bool productive = false;
  std::string_view rest = content;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    line = line.substr(0, rightTrimmedLength(line, "\r\n"));
    if (addLine(line)) productive = true;
  }
  return productive;
}

bool IniFile::loadFromString(const std::string& text, bool clearFirst) {
  if (clearFirst) clearSections();
  if (text.empty()) return false;
  appendSection(std::string());
  bool productive = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    if (addLine(rest.substr(0, end))) productive = true;
    if (end == std::string_view::npos) break;
    size_t next = rest.find_first_not_of("\r\n", end);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
  }
  return productive;
}

void IniFile::writeText(std::ostream& os, std::string_view lineEnd) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    // Only the leading section may go without a header; a later unnamed one keeps "[]" so
    // its entries do not join the section before it when read back.
    if (!s.name.empty() || i != 0) os << '[' << s.name << ']' << lineEnd;
    for (const Entry& e : s.entries) {
      // A "Comment" entry is its line as read. One whose value would not read back as a
      // comment came from a key line "Comment=..." and is written as such, so it survives.
      if (e.key != kCommentKey || !looksLikeComment(e.value)) os << e.key << '=';
      os << e.value << lineEnd;
    }
  }
}

std::ostream& operator<<(std::ostream& os, const IniFile& ini) {
  ini.writeText(os, "\n");
  return os;
}

bool IniFile::saveFile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  writeText(out, "\r\n");
  out.close();
  return !out.fail();
}

IniFile::SectionList::const_iterator IniFile::findSection(const std::string& name) const {
  auto it = firstOfName_.find(name);
  return it == firstOfName_.end() ? sections_.end() : sections_.begin() + static_cast<ptrdiff_t>(it->second);
}

void IniFile::appendSection(std::string name) {
  firstOfName_.emplace(name, sections_.size());  // keeps the first section of a name
  sections_.push_back(Section{std::move(name), {}});
}

void IniFile::clearSections() {
  sections_.clear();
  firstOfName_.clear();
}

const IniFile::Entry* IniFile::findEntry(const std::string& section, const std::string& key) const {
  auto s = findSection(section);
  if (s == sections_.end()) return nullptr;
  for (const Entry& e : s->entries)
    if (e.key == key) return &e;
  return nullptr;
}

const IniFile::EntryList* IniFile::getSection(const std::string& name) const {
  auto s = findSection(name);
  return s == sections_.end() ? nullptr : &s->entries;
}

std::string IniFile::getSectionName(size_t index) const {
  return index < sections_.size() ? sections_[index].name : std::string();
}

std::string IniFile::getString(const std::string& section, const std::string& key, const std::string& def) const {
  const Entry* e = findEntry(section, key);
  return e ? e->value : def;
}

bool IniFile::parseBool(const std::string& value, bool def) {
  if (value == "true" || value == "TRUE" || value == "1") return true;
  if (value == "false" || value == "FALSE" || value == "0") return false;
  return def;
}

int32_t IniFile::parseInt(const std::string& value, int32_t def) {
  if (value.empty()) return def;
  int64_t v = parseIntegerPrefix(value, 0);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool IniFile::getBool(const std::string& section, const std::string& key, bool def) const {
  const Entry* e = findEntry(section, key);
  return e ? parseBool(e->value, def) : def;
}

int32_t IniFile::getInt(const std::string& section, const std::string& key, int32_t def) const {
  const Entry* e = findEntry(section, key);
  return e ? parseInt(e->value, def) : def;
}

uint64_t IniFile::getUInt64(const std::string& section, const std::string& key, uint64_t def) const {
  const Entry* e = findEntry(section, key);
  if (!e || e->value.empty()) return def;
  return parseUnsignedPrefix(e->value, 10);
}

float IniFile::getFloat(const std::string& section, const std::string& key, float def) const {
  const Entry* e = findEntry(section, key);
  if (!e || e->value.empty()) return def;
  // Numbers are written with "." here; a "," from a file written under a comma locale
  // reads as the same number.
  std::string text = e->value;
  size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  double d = parseDoublePrefix(text);
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::vector<uint8_t> IniFile::getBytes(const std::string& section, const std::string& key) const {
  const Entry* e = findEntry(section, key);
  if (!e) return {};
  return std::vector<uint8_t>(e->value.begin(), e->value.end());
}

bool IniFile::isVersion(float version) const { return getFloat("", "version", -1.0f) == version; }

IniFile::Section& IniFile::sectionForSet(const std::string& name) {
  if (auto it = firstOfName_.find(name); it != firstOfName_.end()) return sections_[it->second];
  if (name.empty()) {
    // The unnamed section leads the file; every other section moves one place on.
    for (auto& entry : firstOfName_) ++entry.second;
    firstOfName_.emplace(name, 0);
    return *sections_.insert(sections_.begin(), Section{});
  }
  appendSection(name);
  return sections_.back();
}

bool IniFile::appendEntry(const std::string& section, const std::string& key, const std::string& value) {
  if (!isWritableSectionName(section) || !isWritableKey(key) || !isWritableValue(key, value)) return false;
  sectionForSet(section).entries.push_back(Entry{key, value});
  return true;
}

bool IniFile::isWritableSectionName(std::string_view name) {
  // The name ends at the first "]" of its line.
  return !breaksLine(name) && name.find(']') == std::string_view::npos;
}

bool IniFile::isWritableKey(std::string_view key) {
  // The key ends at the first "="; a line that starts with "#" or "[" is a comment or a
  // section line. An empty key ("=value") reads back.
  if (breaksLine(key) || hasOuterBlanks(key) || key.find('=') != std::string_view::npos) return false;
  return key.empty() || (key.front() != '#' && key.front() != '[');
}

bool IniFile::isWritableValue(std::string_view key, std::string_view value) {
  if (breaksLine(value)) return false;
  // Written as the bare line, which is read back whole.
  if (key == kCommentKey && looksLikeComment(value)) return true;
  return !hasOuterBlanks(value);
}

bool IniFile::setString(const std::string& section, const std::string& key, const std::string& value) {
  if (!isWritableSectionName(section) || !isWritableKey(key) || !isWritableValue(key, value)) return false;
  Section& s = sectionForSet(section);
  for (Entry& e : s.entries) {
    if (e.key == key) {
      e.value = value;
      return true;
    }
  }
  s.entries.push_back(Entry{key, value});
  return true;
}

bool IniFile::setBool(const std::string& section, const std::string& key, bool value) {
  return setString(section, key, value ? "true" : "false");
}

bool IniFile::setInt(const std::string& section, const std::string& key, int32_t value) {
  return setString(section, key, std::to_string(value));
}

bool IniFile::setUInt64(const std::string& section, const std::string& key, uint64_t value) {
  return setString(section, key, std::to_string(value));
}

bool IniFile::setFloat(const std::string& section, const std::string& key, float value) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
  return setString(section, key, std::string(buffer, r.ptr));
}

bool IniFile::setComment(const std::string& section, const std::string& text) {
  return setString(section, kCommentKey, (text.empty() || text[0] == '#') ? text : "# " + text);
}
