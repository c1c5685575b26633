// Replies of the test-sequence runtime server: every decoder reads any byte string without
// reading past it, stays within its limits, and a text never grows in conversion.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testseq/ReplyFields.h"
#include "testseq/ReplyReader.h"
#include "testseq/Windows1252.h"

namespace {

// The reader and the checks below share these limits, so a changed value applies to both.
constexpr testseq::ReplyLimits kLimits{4096, 64};

void check(bool condition) {
  if (!condition) std::abort();
}

void checkText(const std::string& text) { check(text.size() <= kLimits.maxTextBytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 selects the decoder; without this return, size - 1 would wrap around for an empty
  // input.
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  testseq::BufferSource source(bytes);
  testseq::ReplyReader reader(source, kLimits);
  // Runs for every selector, and a failure here does not stop the decoder below from being called
  // on the failed reader.
  testseq::readReplyCode(reader);
  switch (data[0] % 7) {
    case 0: {
      testseq::VersionFields f;
      check(testseq::readVersions(reader, f) == !reader.failed());
      for (const auto& t : f.texts) checkText(t);
      break;
    }
    case 1: {
      testseq::OptionalNumber n;
      // The top bit varies the second argument within this case: 0x01 passes 1, while 0x86 (134 %
      // 7 == 1) passes 0.
      testseq::readOptionalNumber(reader, data[0] & 0x80 ? 0 : 1, n);
      break;
    }
    case 2:
    case 3: {
      testseq::VariableFields f;
      const bool complete = data[0] % 7 == 2 ? testseq::readVariableByIndex(reader, f)
                                             : testseq::readVariableByName(reader, f);
      // One-way rule: present fields require a complete read, but a complete read may leave them
      // absent.
      check(!f.present || complete);
      for (const auto* t : {&f.indexText, &f.name, &f.firstText, &f.secondText}) checkText(*t);
      break;
    }
    case 4: {
      std::vector<testseq::RuntimeErrorFields> records;
      testseq::readRuntimeErrors(reader, records);
      check(records.size() <= kLimits.maxRecords);
      for (const auto& r : records)
        for (const auto* t : {&r.firstText, &r.secondText, &r.thirdText, &r.fourthText}) checkText(*t);
      break;
    }
    case 5:
      testseq::readAcknowledgement(reader);
      break;
    default:
      // Remainder 6 converts all bytes after the selector, including those the reader has already
      // consumed.
      check(testseq::toWindows1252(bytes).size() <= bytes.size());
      break;
  }
  // Once a reply has failed nothing more is read from it.
  if (reader.failed()) {
    uint32_t n = 0;
    // Failure must be sticky, even if unread bytes remain.
    check(!reader.readNumber(n));
  }
  return 0;
}
