#include "busdb/parsers/autosar/AutosarTexts.h"

#include <limits>

#include "busdb/model/AutosarNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser::Autosar {

namespace autosartexts_detail {

template <class Int>
std::optional<Int> kept(const IElementParser& parser, const XmlNode* node, int64_t value, bool clamped,
                        const char* field) {
  bool fits = !clamped;
  if constexpr (sizeof(Int) < sizeof(int64_t)) {
    fits = fits && value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max();
  }
  if (!fits) {
    parser.reportValue(node, std::string("does not fit ") + field + ": not read");
    return std::nullopt;
  }
  return static_cast<Int>(value);
}

}  // namespace autosartexts_detail

using autosartexts_detail::kept;

std::optional<int32_t> readInt32(const IElementParser& parser, const XmlNode* node) {
  bool clamped = false;
  const int64_t value = ModelNumbers::lenientInt64(Xml::text(node), clamped);
  return kept<int32_t>(parser, node, value, clamped, "32 bits");
}

std::optional<int64_t> readInt64(const IElementParser& parser, const XmlNode* node) {
  bool clamped = false;
  const int64_t value = ModelNumbers::lenientInt64(Xml::text(node), clamped);
  return kept<int64_t>(parser, node, value, clamped, "64 bits");
}

std::optional<int32_t> readAutoBaseInt32(const IElementParser& parser, const XmlNode* node) {
  bool clamped = false;
  const int64_t value = ModelNumbers::autoBaseInt64(Xml::text(node), clamped);
  return kept<int32_t>(parser, node, value, clamped, "32 bits");
}

std::optional<int64_t> readAutoBaseInt64(const IElementParser& parser, const XmlNode* node) {
  bool clamped = false;
  const int64_t value = ModelNumbers::autoBaseInt64(Xml::text(node), clamped);
  return kept<int64_t>(parser, node, value, clamped, "64 bits");
}

bool readFlag(const XmlNode* node) { return Xml::text(node) == "true"; }

bool readDest(const XmlNode* node, std::string& dest) { return Xml::attributeText(node, AutosarNames::DEST, dest); }

std::string readIntervalType(const XmlNode* node) {
  std::string type;
  if (!Xml::attributeText(node, CommonNames::INTERVAL_TYPE, type)) type = CommonNames::CLOSED;
  return type;
}

bool readLimit(const IElementParser& parser, const XmlNode* node, std::string_view name, LimitRange& object) {
  if (name == CommonNames::LOWER_LIMIT) {
    object.setLowerLimit(parser.readNumber(node, true));
    object.setLowerLimitIntervalType(readIntervalType(node));
    return true;
  }
  if (name == CommonNames::UPPER_LIMIT) {
    object.setUpperLimit(parser.readNumber(node, true));
    object.setUpperLimitIntervalType(readIntervalType(node));
    return true;
  }
  return false;
}

int32_t parseByteOrder(std::string_view text, int32_t byteOrder) {
  if (text == "MOST-SIGNIFICANT-BYTE-FIRST") return 0;
  if (text == "MOST-SIGNIFICANT-BYTE-LAST") return 1;
  if (text == "OPAQUE") return 2;
  return byteOrder;
}

std::optional<std::string_view> keptInWalk(const XmlNode* node) {
  ReferrableMap* store = IElementParser::walkStore();
  if (store == nullptr) return std::nullopt;
  return store->keepText(Xml::text(node));
}

}  // namespace KRNXClientParser::Autosar
