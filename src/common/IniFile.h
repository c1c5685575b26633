#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A small settings text of sections, "key=value" entries and comment lines, held in memory
// in the order read or added, so that a file that is loaded, changed and saved again keeps
// its comments, order and duplicates. What is lost: blank lines, key lines without "=",
// text after a section's "]", and blanks before keys, around "=" and at the ends of values.
//
// Syntax: "[name]" starts a section ("[]" names a section with the empty name; entries
// before the first section line belong to the leading unnamed section); a line whose first
// non-blank character is "#" is a comment; any other line with "=" is an entry. Names and
// keys are compared byte for byte, case-sensitively; lookups use the first section of a
// name and the first entry of a key in it. Texts are bytes (no code-page conversion).
//
// Comments are entries with the reserved key "Comment" whose value is the whole line.
// No locking and no remembered file name: the caller names the file at each load and save.
class IniFile {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  using EntryList = std::vector<Entry>;
  struct Section {
    std::string name;
    EntryList entries;
  };
  using SectionList = std::vector<Section>;

  static constexpr const char* kCommentKey = "Comment";

  IniFile() = default;
  // Loads the text as loadFromString does.
  explicit IniFile(const std::string& text);

  // Reads a file; lines end at LF (a CR before it is dropped). With clearFirst the object is
  // emptied first. False when the file cannot be opened, or when it holds no section line
  // and no key line (comments alone are still kept).
  bool loadFile(const std::string& path, bool clearFirst);
  // The same syntax from a text; here every CR or LF ends a line. An empty text adds nothing.
  bool loadFromString(const std::string& text, bool clearFirst);
  // Writes the text form with CR LF line ends, replacing the file. False when the file
  // cannot be created or written.
  bool saveFile(const std::string& path) const;
  // The text form with the given line end; operator<< uses "\n".
  void writeText(std::ostream& os, std::string_view lineEnd) const;

  // ---- typed getters; none adds anything

  // The stored value (also when empty), else the default.
  std::string getString(const std::string& section, const std::string& key, const std::string& def) const;
  // "true", "TRUE" and "1" are true; "false", "FALSE" and "0" false; anything else the default.
  bool getBool(const std::string& section, const std::string& key, bool def) const;
  // strtol rules with automatic base ("0x" hex, leading "0" octal), clamped to 32 bits;
  // an empty value gives the default, text without digits 0.
  int32_t getInt(const std::string& section, const std::string& key, int32_t def) const;
  // Decimal strtoull rules; an empty value gives the default.
  uint64_t getUInt64(const std::string& section, const std::string& key, uint64_t def) const;
  // Decimal number with "." or "," as separator; an empty value gives the default.
  float getFloat(const std::string& section, const std::string& key, float def) const;
  // The value's bytes; empty when missing.
  std::vector<uint8_t> getBytes(const std::string& section, const std::string& key) const;
  // Whether key "version" of the unnamed section reads (as getFloat, default -1) as version.
  bool isVersion(float version) const;

  // The rules of getBool and getInt for a value already found, for readers that walk the
  // sections themselves rather than look each one up by name.
  static bool parseBool(const std::string& value, bool def);
  static int32_t parseInt(const std::string& value, int32_t def);

  // ---- setters: replace the first entry of the key in the first section of the name, or
  // append the entry to that section, or append a new section (the unnamed section, which
  // has no header line, is placed first instead, so that it reads back as it was written).
  //
  // A setter stores only what a save and reload gives back unchanged, and otherwise returns
  // false and changes nothing. Refused: CR, LF or NUL anywhere; "]" in a section name; "=" in
  // a key, a key starting with "#" or "[", blanks or tabs at either end of a key or of a value.
  // A "Comment" entry whose value reads as a comment line is that line, blanks included.

  bool setString(const std::string& section, const std::string& key, const std::string& value);
  bool setBool(const std::string& section, const std::string& key, bool value);
  bool setInt(const std::string& section, const std::string& key, int32_t value);
  bool setUInt64(const std::string& section, const std::string& key, uint64_t value);
  // Up to six significant digits, "." as separator (as "%g" in the C locale).
  bool setFloat(const std::string& section, const std::string& key, float value);
  // Sets the section's (first) comment: the text, prefixed with "# " unless it is empty or
  // already starts with "#".
  bool setComment(const std::string& section, const std::string& text);
  // Adds the entry behind the others of the first section of the name (made when missing),
  // even when the key is there already; the same checks as setString.
  bool appendEntry(const std::string& section, const std::string& key, const std::string& value);
  bool addComment(const std::string& section, const std::string& text) { return setComment(section, text); }

  // Whether a save and reload would give the section name, the key or the key's value back.
  static bool isWritableSectionName(std::string_view name);
  static bool isWritableKey(std::string_view key);
  static bool isWritableValue(std::string_view key, std::string_view value);

  // ---- lookup and iteration: read-only, so that every change goes through the setters' checks

  SectionList::const_iterator findSection(const std::string& name) const;
  SectionList::const_iterator begin() const { return sections_.begin(); }
  SectionList::const_iterator end() const { return sections_.end(); }

  // First entry of the key in the first section of the name; null when either is missing.
  const Entry* findEntry(const std::string& section, const std::string& key) const;
  // Entries of the first section of the name, in order; null when there is none.
  const EntryList* getSection(const std::string& name) const;

  // Number of sections, the unnamed one and duplicates included.
  size_t getNumSections() const { return sections_.size(); }
  size_t getSectionCount() const { return sections_.size(); }
  // Name of the section at the index; empty past the end.
  std::string getSectionName(size_t index) const;

 private:
  // Stores one line of either loader; true when it is a section or key line.
  bool addLine(std::string_view line);
  Section& sectionForSet(const std::string& name);
  void appendSection(std::string name);
  void clearSections();

  SectionList sections_;
  // The index of the first section of each name: files of thousands of sections (one per
  // port) are looked up and set without a walk through all of them.
  std::unordered_map<std::string, size_t> firstOfName_;
};

// The text form with "\n" line ends.
std::ostream& operator<<(std::ostream& os, const IniFile& ini);
