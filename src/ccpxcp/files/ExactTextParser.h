#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/AbstractParser.h"

class CCPXCPReaderBase;

// A parser of keyword texts, compared exactly (case-sensitive, no trimming). At the start of its
// element it tells its reader, which treats the element as an unknown keyword when it ends
// without any text.
class ExactTextParser : public AbstractParser {
 public:
  explicit ExactTextParser(const CCPXCPReaderBase* reader) : reader_(reader) {}
  bool reset() override;
  bool sawText() const { return sawText_; }

 protected:
  // One error line in the client log: the message, the text as read (control characters
  // escaped) and the suffix, then where the reader stands.
  void reportUnknown(const char* method, std::string_view message, std::string_view text,
                     std::string_view suffix) const;
  void markSeen() { sawText_ = true; }

 private:
  const CCPXCPReaderBase* reader_;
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
      : ExactTextParser(reader),
        target_(target),
        words_(words),
        fallback_(fallback),
        method_(method),
        message_(message),
        suffix_(suffix) {}

  bool parseText(std::string_view text) override {
    markSeen();
    for (const Word& word : words_) {
      if (text == word.text) {
        *target_ = word.value;
        return true;
      }
    }
    *target_ = fallback_;
    reportUnknown(method_, message_, text, suffix_);
    return false;
  }

 private:
  T* target_;
  std::span<const Word> words_;
  T fallback_;
  const char* method_;
  const char* message_;
  const char* suffix_;
};
