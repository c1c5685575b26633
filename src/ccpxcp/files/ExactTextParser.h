#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/AbstractParser.h"

class CCPXCPReaderBase;

// A parser of keyword texts, compared exactly (case-sensitive, no trimming). It notes whether
// its element had any text, so that the reader can treat an empty element as an unknown
// keyword.
class ExactTextParser : public AbstractParser {
 public:
  bool reset() override {
    sawText_ = false;
    return true;
  }
  bool sawText() const { return sawText_; }

 protected:
  // One error line in the client log: the message, the text as read (control characters
  // escaped) and the suffix, then where the reader stands.
  static void reportUnknown(const char* method, std::string_view message, std::string_view text,
                            std::string_view suffix, const CCPXCPReaderBase* reader);
  void markSeen() { sawText_ = true; }

 private:
  bool sawText_ = false;
};

// Keywords of one enumeration: the first equal word's value is stored; any other text stores
// the fallback, writes the error line and answers false (the file is then invalid).
template <class T>
class EnumTextParser : public ExactTextParser {
 public:
  struct Word {
    std::string_view text;
    T value;
  };

  EnumTextParser(T* target, std::span<const Word> words, T fallback, const char* method, const char* message,
                 const char* suffix, const CCPXCPReaderBase* reader)
      : target_(target),
        words_(words),
        fallback_(fallback),
        method_(method),
        message_(message),
        suffix_(suffix),
        reader_(reader) {}

  bool parseText(std::string_view text) override {
    markSeen();
    for (const Word& word : words_) {
      if (text == word.text) {
        *target_ = word.value;
        return true;
      }
    }
    *target_ = fallback_;
    reportUnknown(method_, message_, text, suffix_, reader_);
    return false;
  }

 private:
  T* target_;
  std::span<const Word> words_;
  T fallback_;
  const char* method_;
  const char* message_;
  const char* suffix_;
  const CCPXCPReaderBase* reader_;
};
