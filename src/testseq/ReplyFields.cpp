/*
 * Decodes server replies field by field, in wire order. readReplyCode takes the number at the
 * front, and one of the other functions then goes on with the same reader. Where a count comes
 * first, it decides whether more is read. A count that announces no value still makes a complete
 * reply, so a true result has to be read together with present.
 */
#include "testseq/ReplyFields.h"

namespace testseq {

uint32_t readReplyCode(ReplyReader& reader) {
  uint32_t code = 0;
  return reader.readNumber(code) ? code : 0;
}

bool readAcknowledgement(ReplyReader& reader) {
  uint32_t ignored = 0;
  return reader.readNumber(ignored);
}

bool readOptionalNumber(ReplyReader& reader, uint32_t expectedCount, OptionalNumber& out) {
  out = OptionalNumber{};
  if (!reader.readNumber(out.count)) return false;
  // With expectedCount 0 a count of 3 means that a value follows; with expectedCount 1 it does
  // not, and reading on would wait for bytes that are not part of the reply.
  const bool follows = expectedCount == 0 ? out.count != 0 : out.count == expectedCount;
  if (!follows) return true;
  out.present = reader.readNumber(out.value);
  return out.present;
}

bool readVariableByIndex(ReplyReader& reader, VariableFields& out) {
  out = VariableFields{};
  if (!reader.readNumber(out.count)) return false;
  if (out.count != 5) return true;
  // The chain stops at the first field that fails, so the fields after it keep their defaults from
  // the reset above.
  out.present = reader.readText(out.indexText) && reader.readText(out.name) && reader.readText(out.firstText) &&
                reader.readText(out.secondText) && reader.readNumber(out.number);
  return out.present;
}

bool readVariableByName(ReplyReader& reader, VariableFields& out) {
  out = VariableFields{};
  if (!reader.readNumber(out.count)) return false;
  if (out.count != 3) return true;
  out.present =
      reader.readText(out.firstText) && reader.readText(out.secondText) && reader.readNumber(out.number);
  return out.present;
}

bool readVersions(ReplyReader& reader, VersionFields& out) {
  out = VersionFields{};
  if (!reader.readNumber(out.count)) return false;
  if (out.count != 3) return true;
  out.present = reader.readText(out.texts[0]) && reader.readText(out.texts[1]) && reader.readText(out.texts[2]);
  return out.present;
}

bool readRuntimeErrors(ReplyReader& reader, std::vector<RuntimeErrorFields>& out) {
  out.clear();
  uint32_t count = 0;
  if (!reader.readNumber(count) || !reader.acceptCount(count)) return false;
  // Records are added as they arrive rather than reserved from the count.
  for (uint32_t i = 0; i < count; ++i) {
    RuntimeErrorFields r;
    // A record that breaks off is dropped whole, while the complete ones before it stay in out.
    if (!(reader.readNumber(r.firstNumber) && reader.readText(r.firstText) && reader.readNumber(r.secondNumber) &&
          reader.readNumber(r.thirdNumber) && reader.readText(r.secondText) && reader.readText(r.thirdText) &&
          reader.readText(r.fourthText)))
      return false;
    out.push_back(std::move(r));
  }
  return true;
}

}  // namespace testseq
