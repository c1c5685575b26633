#include "busdb/DbcParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "busdb/CanDBSignalPool.h"
#include "busdb/CanPositionField.h"
#include "busdb/DbcLexer.h"
#include "busdb/DbcParserReport.h"
#include "busdb/ParserLogger.h"

// A DBC file is a sequence of statements, each opened by a keyword at the start of a line:
//   BO_ id name: length sender              a message; the SG_ lines after it are its signals
//    SG_ name [M|m<n>] : start|length@order sign (factor,offset) [min|max] "unit" receivers
//   CM_ [BO_ id | SG_ id signal | BU_ node | EV_ variable] "text";
//   VAL_ id signal raw "text" ... ;
//   SIG_VALTYPE_ id signal : type;         1 IEEE float, 2 IEEE double
// Every other DBC statement (version, symbols, nodes, value tables, attributes, groups...) is
// skipped up to its ";" or its line end. A message identifier with bit 31 set is an extended
// one; comments, value descriptions and value types find their message by the identifier as
// written, with or without that bit.
//
// The reader is a loop over statements, never recursive, and works in one pass over the text:
// lookups go through hash maps, and a statement that does not read is reported with its line
// and skipped, so one bad line costs nothing but itself.

namespace dbcparser_detail {

constexpr uint32_t kExtendedFlag = 0x80000000u;
constexpr uint32_t kIdMask = 0x1FFFFFFFu;
constexpr uint32_t kMaxStandardId = 0x7FFu;
constexpr uint32_t kMaxFrameBytes = 64;  // CAN FD
constexpr uint32_t kMaxDecodedBits = 64;  // a raw value is decoded into 64 bits
constexpr uint32_t kMaxSignalBits = 255;  // what the model's bit length holds
constexpr std::string_view kNoNode = "Vector__XXX";

// Names the grammar keeps for itself.
bool isReserved(std::string_view word) {
  if (word.size() == 3 && word[2] == '_')
    return word == "BO_" || word == "SG_" || word == "NS_" || word == "BS_" || word == "BU_";
  return word == kNoNode;
}

// DBC statements that carry nothing of the model; they are skipped without a word.
bool isSkippedStatement(std::string_view word) {
  static const std::unordered_set<std::string_view> kSkipped = {
      "VERSION",      "NS_",          "NS_DESC_",    "BS_",         "BU_",           "VAL_TABLE_",
      "BO_TX_BU_",    "EV_",          "EV_DATA_",    "ENVVAR_DATA_", "SGTYPE_",      "SGTYPE_VAL_",
      "SIG_TYPE_REF_", "BA_DEF_",     "BA_",         "BA_DEF_DEF_", "BA_DEF_SGTYPE_", "BA_SGTYPE_",
      "BA_DEF_REL_",  "BA_REL_",      "BA_DEF_DEF_REL_", "BU_SG_REL_", "BU_EV_REL_",  "BU_BO_REL_",
      "CAT_DEF_",     "CAT_",         "FILTER",      "SIG_GROUP_",  "SIGTYPE_VALTYPE_", "SG_MUL_VAL_"};
  return kSkipped.count(word) != 0;
}

// The message-table key: the 29 low bits with bit 31 for an extended identifier.
uint64_t keyOf(uint32_t written) {
  return (written & kExtendedFlag) != 0 ? uint64_t{(written & kIdMask) | kExtendedFlag} : uint64_t{written};
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A text of the file as the model keeps it: its line breaks, CR LF or CR alone, as LF.
std::string modelText(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

std::string describeChar(char c) {
  if (c >= 0x21 && c <= 0x7E) return std::string("\"") + c + "\"";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return hex;
}

constexpr size_t kNoSignal = static_cast<size_t>(-1);
constexpr uint32_t kNoPlace = UINT32_MAX;

// Lookups of std::string keys by string_view, without a string made for each.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct SignalEntry {
  CanDBSignal* signal;
  size_t line;
};

// Messages of this text by a key that the message itself holds (identifier, name): an open
// table of 4-byte places in the reader's message list, so that a file of a hundred thousand
// messages costs the reader a few bytes for each, where a hash map would allocate a node.
// KeyOf gives a place's key, Hash hashes a key; keys found once stay first.
template <class Key, class KeyOf, class Hash>
class MessageIndex {
 public:
  explicit MessageIndex(KeyOf keyOf) : keyOf_(keyOf) {}

  // The place of the first message with the key, or kNoPlace.
  uint32_t find(const Key& key) const {
    if (slots_.empty()) return kNoPlace;
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash{}(key) & mask;; at = (at + 1) & mask) {
      const uint32_t held = slots_[at];
      if (held == 0) return kNoPlace;
      if (keyOf_(held - 1) == key) return held - 1;
    }
  }

  // Adds the place under its key unless the key is there already.
  void add(uint32_t place) {
    const Key key = keyOf_(place);
    if (find(key) != kNoPlace) return;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    put(key, place);
    ++count_;
  }

 private:
  void put(const Key& key, uint32_t place) {
    const size_t mask = slots_.size() - 1;
    size_t at = Hash{}(key) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = place + 1;
  }
  void grow() {
    std::vector<uint32_t> old(slots_.empty() ? 64 : slots_.size() * 2, 0);
    old.swap(slots_);
    for (const uint32_t held : old)
      if (held != 0) put(keyOf_(held - 1), held - 1);
  }

  KeyOf keyOf_;
  std::vector<uint32_t> slots_;  // place + 1, 0 for a free slot
  size_t count_ = 0;
};

// Spreads identifiers, which often run in steps, over the table.
struct NumberHash {
  size_t operator()(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20); }
};

struct NameHash {
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// A message read from this text. Its signals are found by name in its own list, with a plain
// scan while it is small and through a hash index (over the signals' own names) once it grows,
// so that neither a usual file nor one huge message costs more than a constant per signal. The
// lines of its signals are a run of the reader's line list, as SG_ lines follow their BO_ line:
// the reader keeps no more than that per signal, which the model does not hold already.
struct MessageEntry {
  static constexpr size_t kScanUpTo = 32;

  size_t line = 0;
  size_t firstSignal = 0;  // in the reader's line list
};
// The index of a grown message: signal name -> place in the message's list.
using SignalIndex = std::unordered_map<std::string_view, size_t>;

class Reader {
 public:
  Reader(std::string_view text, std::vector<std::unique_ptr<CanDBMessage>>& messages, DbcReadReport& report,
         const DbcTextConsumed* consumed)
      : text_(text), lex_(text), messages_(messages), report_(report), first_(messages.size()), consumed_(consumed) {}

  void run() {
    size_t told = 0;
    while (!lex_.atEnd()) {
      statement();
      if (consumed_ != nullptr && lex_.offset() - told >= kConsumedStep) {
        told = lex_.offset();
        (*consumed_)(text_.data() + told);
      }
    }
    closeMessage();
  }

 private:
  using Number = DbcLexer::Number;
  using Text = DbcLexer::Text;

  // ---- statements

  void statement() {
    const size_t line = lex_.line();
    const char first = lex_.at();
    const std::string_view keyword = lex_.word();
    if (keyword.empty()) {
      lex_.skipChar();
      error(line, "unexpected character " + describeChar(first) + " at the start of a statement; line skipped");
      lex_.resumeAfterLine(line);
      return;
    }
    const bool handled = keyword == "BO_" || keyword == "SG_" || keyword == "CM_" || keyword == "VAL_" ||
                         keyword == "SIG_VALTYPE_";
    if (handled && lex_.at() != ' ') {
      // Alone on its line it is an entry of the list of new symbols.
      if (lex_.restOfLineBlank()) {
        closeMessage();
        lex_.resumeAfterLine(lex_.line());
        return;
      }
      error(line, quoted(keyword) + " must be followed by a blank; statement skipped");
      lex_.resumeAfterLine(line);
      return;
    }
    if (!handled) {
      if (isSkippedStatement(keyword)) {
        closeMessage();
      } else {
        warning(line, "unknown statement " + quoted(keyword) + " skipped");
      }
      if (!lex_.skipStatement()) {
        lex_.skipChar();
        error(line, "text opened by a double quote is not closed; statement skipped");
        lex_.resumeAfterLine(lex_.tokenEndLine());
      }
      return;
    }

    if (keyword == "SG_") {
      if (!messageOpen_) {
        if (!skippingSignals_) error(line, "signal line outside a message; skipped");
        lex_.resumeAfterLine(line);
        return;
      }
      // The text where the name stands, so that the report names the signal it skips even
      // when that text is no name.
      lex_.skipSpace();
      const size_t nameAt = lex_.offset();
      if (!signalStatement(line)) {
        const std::string shown = nameTextAt(nameAt);
        failed(line, shown.empty() ? std::string("signal skipped: ") : "signal " + quoted(std::string_view(shown)) + " skipped: ");
      }
      return;
    }
    closeMessage();
    bool ok = false;
    const char* what = "";
    if (keyword == "BO_") {
      ok = messageStatement(line);
      what = "message skipped with its signals: ";
      if (!ok) skippingSignals_ = true;
    } else if (keyword == "CM_") {
      ok = commentStatement(line);
      what = "comment skipped: ";
    } else if (keyword == "VAL_") {
      ok = valueDescriptionStatement(line);
      what = "value descriptions skipped: ";
    } else {
      ok = valueTypeStatement(line);
      what = "value type skipped: ";
    }
    if (!ok) failed(line, what);
  }

  bool messageStatement(size_t line) {
    uint32_t written = 0;
    if (!number(lex_.unsignedNumber(written), "message identifier")) return false;
    const std::string_view name = lex_.word();
    if (name.empty() || isReserved(name)) return fail("message name expected");
    if (!lex_.accept(':')) return fail("\":\" expected after the message name");
    uint32_t length = 0;
    if (!number(lex_.unsignedNumber(length), "data length")) return false;
    if (length > kMaxFrameBytes) return fail("data length " + std::to_string(length) + " is above 64 bytes");
    const std::string_view sender = lex_.word();
    if (sender.empty() || (sender != kNoNode && isReserved(sender))) return fail("sending node expected");
    if (!lex_.restOfLineBlank()) return fail("unexpected text after the sending node");

    const bool extended = (written & kExtendedFlag) != 0;
    if (!extended && written > kMaxStandardId)
      return fail("standard identifier " + std::to_string(written) +
                  " is above 2047 (an extended identifier carries bit 31)");
    const uint64_t key = keyOf(written);
    const uint32_t known = byKey_.find(key);
    if (known != kNoPlace)
      return fail("identifier " + std::to_string(written) + " is already used by message " +
                  messages_[first_ + known]->getName() + " (line " + std::to_string(read_[known].line) + ")");
    const uint32_t sameName = byName_.find(name);
    if (sameName != kNoPlace)
      warning(line, "message name " + std::string(name) + " is also used on line " + std::to_string(read_[sameName].line));

    auto message = std::make_unique<CanDBMessage>();
    message->setId(written);
    if (extended) message->setAddressingMode(CanDBMessage::kExtendedAddressing);
    message->setName(std::string(name));
    message->setLength(static_cast<uint8_t>(length));
    if (sender != kNoNode) message->setTransmitter(std::string(sender));
    // Most messages carry a handful of signals: one allocation instead of four for them.
    message->getSignals().reserve(8);
    const size_t index = messages_.size();
    if (index - first_ >= kNoPlace) return fail("more messages than the reader can index");
    read_.emplace_back();
    read_.back().line = line;
    read_.back().firstSignal = signalLines_.size();
    messages_.push_back(std::move(message));
    // Keyed by the message's own fields: the text behind the cursor may be gone (see consumed_).
    const auto place = static_cast<uint32_t>(index - first_);
    byKey_.add(place);
    byName_.add(place);
    messageOpen_ = true;
    skippingSignals_ = false;
    current_ = index;
    switch_ = nullptr;
    multiplexed_.clear();
    return true;
  }

  bool signalStatement(size_t line) {
    CanDBMessage& message = *messages_[current_];
    const std::string_view name = lex_.word();
    if (name.empty() || isReserved(name)) return fail("signal name expected");

    int32_t multiplexType = DBSignal::kPlain;
    uint32_t multiplexValue = 0;
    if (lex_.peek() != ':' && !multiplexIndicator(multiplexType, multiplexValue)) return false;
    if (!lex_.accept(':')) return fail("\":\" expected after the signal name");

    uint32_t start = 0, length = 0;
    if (!number(lex_.unsignedNumber(start), "start bit")) return false;
    if (!lex_.accept('|')) return fail("\"|\" expected after the start bit");
    if (!number(lex_.unsignedNumber(length), "bit length")) return false;
    if (!lex_.accept('@')) return fail("\"@\" expected after the bit length");
    uint8_t order = 0;
    if (lex_.accept('1')) {
      order = DBSignal::kLittleEndian;
    } else if (lex_.accept('0')) {
      order = DBSignal::kBigEndian;
    } else {
      return fail("byte order 0 or 1 expected after \"@\"");
    }
    int32_t valueType = DBSignal::kUnsigned;
    if (lex_.accept('-')) {
      valueType = DBSignal::kSigned;
    } else if (!lex_.accept('+')) {
      return fail("sign \"+\" or \"-\" expected after the byte order");
    }
    double factor = 0, offset = 0, minimum = 0, maximum = 0;
    if (!lex_.accept('(')) return fail("\"(\" expected before the factor");
    if (!number(lex_.realNumber(factor), "factor")) return false;
    if (!lex_.accept(',')) return fail("\",\" expected after the factor");
    if (!number(lex_.realNumber(offset), "offset")) return false;
    if (!lex_.accept(')')) return fail("\")\" expected after the offset");
    if (!lex_.accept('[')) return fail("\"[\" expected before the minimum");
    const Number minimumRead = lex_.realNumber(minimum);
    if (minimumRead == Number::Missing) return number(minimumRead, "minimum");
    if (!lex_.accept('|')) return fail("\"|\" expected after the minimum");
    const Number maximumRead = lex_.realNumber(maximum);
    if (maximumRead == Number::Missing) return number(maximumRead, "maximum");
    if (!lex_.accept(']')) return fail("\"]\" expected after the maximum");
    std::string_view unit;
    if (!text(lex_.quotedText(unit, false), "unit")) return false;
    receivers_.clear();
    if (!lex_.restOfLineBlank()) {
      const std::string_view receiver = lex_.word();
      if (receiver != kNoNode) {
        if (receiver.empty() || isReserved(receiver)) return fail("receiving node expected after the unit");
        receivers_.push_back(receiver);
        while (lex_.acceptOnLine(',')) {
          const std::string_view next = lex_.word();
          if (next.empty() || isReserved(next)) return fail("receiving node expected after \",\"");
          receivers_.push_back(next);
        }
      }
      if (!lex_.restOfLineBlank()) return fail("unexpected text after the receiving nodes");
    }

    // The values the model cannot carry. A length is refused, not cut to the model's 8 bits: a
    // cut length would decode other bits as the signal.
    if (length == 0 || length > kMaxSignalBits)
      return fail("bit length " + std::to_string(length) + " is not between 1 and 255");
    if (!std::isfinite(factor) || !std::isfinite(offset)) return fail("factor and offset must be finite numbers");
    if (multiplexType == DBSignal::kMultiplexerSwitch && switch_ != nullptr)
      return fail("message " + message.getName() + " already has the multiplexer switch " + switch_->getName());

    // What the model keeps but cannot decode, or finds twice, is kept and reported: the file's
    // signals stay whole in the database.
    const std::string_view signalName = name;
    const auto kept = [&](const std::string& why) {
      warning(line, "signal " + std::string(signalName) + " of message " + message.getName() + ": " + why);
    };
    if (minimumRead == Number::OutOfRange || maximumRead == Number::OutOfRange)
      kept("a limit lies beyond the range of a double and is kept as the nearest double");
    if (length > kMaxDecodedBits)
      kept(std::to_string(length) + " bits are more than a value decodes from (64); kept, it decodes to no value");
    const uint64_t frameBits = uint64_t{message.getLength()} * 8;
    // A big-endian signal runs from its most significant bit towards the end of the frame in
    // the numbering that starts at the most significant bit of byte 0.
    const uint64_t firstBit =
        order == DBSignal::kLittleEndian ? uint64_t{start} : uint64_t{start} / 8 * 8 + 7 - uint64_t{start} % 8;
    if (firstBit + length > frameBits)
      kept("start bit " + std::to_string(start) + " and length " + std::to_string(length) +
           (order == DBSignal::kLittleEndian ? " (little endian)" : " (big endian)") + " lie outside the " +
           std::to_string(message.getLength()) +
           "-byte frame; kept, it decodes only from frames long enough to hold it");
    const size_t known = findIn(current_, name);
    if (known != kNoSignal)
      kept("the name is also used on line " +
           std::to_string(signalLine(current_, known)) +
           "; comments, value descriptions and value types of that name go to the first");

    std::shared_ptr<CanDBSignal> signal = signalPool_.make();
    signal->setName(std::string(name));
    signal->setMultiplexType(multiplexType);
    if (multiplexType == DBSignal::kMultiplexed) signal->setMultiplexValue(multiplexValue);
    signal->setBitLength(static_cast<uint8_t>(length));
    signal->setByteOrder(order);
    signal->setValueType(valueType);
    signal->setFactor(factor);
    signal->setOffset(offset);
    signal->setMinimum(minimum);
    signal->setMaximum(maximum);
    if (!receivers_.empty()) {
      signal->setLabels(sharedLabels(unit));
    } else if (!unit.empty()) {
      signal->setUnit(sharedUnit(unit));
    }
    const auto id = static_cast<uint32_t>(message.getId());
    signal->addCanPositionField(static_cast<int32_t>(start), static_cast<int32_t>(id),
                                message.isExtended() ? CanDBMessage::kExtendedAddressing
                                                     : CanDBMessage::kStandardAddressing);
    if (multiplexType == DBSignal::kMultiplexerSwitch) switch_ = signal.get();
    if (multiplexType == DBSignal::kMultiplexed) multiplexed_.push_back(SignalEntry{signal.get(), line});
    message.addSignal(std::move(signal));
    signalAdded(current_, line);
    return true;
  }

  // One unit and one receiver list for all signals with equal ones: a file has a handful of
  // each and may have millions of signals.
  SharedValue<std::string> sharedUnit(std::string_view unit) {
    const auto known = units_.find(unit);
    if (known != units_.end()) return known->second;
    SharedValue<std::string> made(modelText(unit));
    units_.emplace(std::string(unit), made);
    return made;
  }

  // Unit and receivers of a signal with receivers, as one block for every signal with the same.
  SharedValue<DBSignal::Labels> sharedLabels(std::string_view unit) {
    // Node names are words, so a comma cannot occur in them, nor a double quote in a unit.
    receiverKey_.clear();
    for (const std::string_view receiver : receivers_) {
      receiverKey_ += receiver;
      receiverKey_ += ',';
    }
    const size_t receiversEnd = receiverKey_.size();
    receiverKey_ += '"';
    receiverKey_ += unit;
    const auto known = labels_.find(receiverKey_);
    if (known != labels_.end()) return known->second;
    DBSignal::Labels made;
    if (!unit.empty()) made.unit = sharedUnit(unit);
    const std::string_view listKey = std::string_view(receiverKey_).substr(0, receiversEnd);
    const auto list = receiverLists_.find(listKey);
    if (list != receiverLists_.end()) {
      made.receivers = list->second;
    } else {
      made.receivers = SharedValue<std::vector<std::string>>(std::vector<std::string>(receivers_.begin(), receivers_.end()));
      receiverLists_.emplace(std::string(listKey), made.receivers);
    }
    SharedValue<DBSignal::Labels> shared(std::move(made));
    labels_.emplace(receiverKey_, shared);
    return shared;
  }

  // "M" for the switch, "m" and a number for a multiplexed signal (with or without blanks
  // between them).
  bool multiplexIndicator(int32_t& type, uint32_t& value) {
    const std::string_view indicator = lex_.word();
    if (indicator == "M") {
      type = DBSignal::kMultiplexerSwitch;
      return true;
    }
    if (indicator.empty() || indicator[0] != 'm') return fail("multiplexer indicator or \":\" expected after the signal name");
    std::string_view digits = indicator.substr(1);
    if (!digits.empty() && digits.back() == 'M')
      return fail("a signal that is multiplexed and a multiplexer switch at once is not supported");
    uint64_t v = 0;
    if (digits.empty()) {
      uint32_t read = 0;
      if (!number(lex_.unsignedNumber(read), "multiplexer value")) return false;
      v = read;
    } else {
      for (const char c : digits) {
        if (c < '0' || c > '9') return fail("multiplexer indicator " + quoted(indicator) + " is not \"M\" or \"m\" and a number");
        v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(c - '0'), uint64_t{1} << 40);
      }
    }
    if (v > DBSignal::kMaxMultiplexValue) return fail("multiplexer value is above 2147483647");
    type = DBSignal::kMultiplexed;
    value = static_cast<uint32_t>(v);
    return true;
  }

  bool commentStatement(size_t line) {
    std::string_view comment;
    if (lex_.peek() == '"') return text(lex_.quotedText(comment, true), "comment") && semicolon();
    const std::string_view object = lex_.word();
    if (object == "BO_") {
      uint32_t written = 0;
      if (!number(lex_.unsignedNumber(written), "message identifier")) return false;
      if (!text(lex_.quotedText(comment, true), "comment") || !semicolon()) return false;
      CanDBMessage* message = findMessage(written);
      if (!message) return unresolved(line, written, {});
      message->setComment(modelText(comment));
      return true;
    }
    if (object == "SG_") {
      uint32_t written = 0;
      if (!number(lex_.unsignedNumber(written), "message identifier")) return false;
      const std::string_view name = lex_.word();
      if (name.empty() || isReserved(name)) return fail("signal name expected");
      if (!text(lex_.quotedText(comment, true), "comment") || !semicolon()) return false;
      CanDBSignal* signal = findSignal(written, name);
      if (!signal) return unresolved(line, written, name);
      if (!signal->setComment(modelText(comment)))
        warning(line, "comment of signal " + std::string(name) + " is longer than " +
                          std::to_string(DBSignal::kMaxCommentLength) + " characters and is not stored");
      return true;
    }
    if (object == "BU_" || object == "EV_") {
      const std::string_view name = lex_.word();
      if (name.empty() || isReserved(name)) return fail("name expected after " + std::string(object));
      return text(lex_.quotedText(comment, true), "comment") && semicolon();
    }
    return fail("BO_, SG_, BU_, EV_ or a double-quoted text expected after CM_");
  }

  bool valueDescriptionStatement(size_t line) {
    // Value descriptions of an environment variable name it in place of an identifier.
    if (!lex_.word().empty()) {
      if (!lex_.skipStatement()) {
        lex_.skipChar();
        return fail("text opened by a double quote is not closed");
      }
      return true;
    }
    uint32_t written = 0;
    if (!number(lex_.unsignedNumber(written), "message identifier")) return false;
    const std::string_view name = lex_.word();
    if (name.empty() || isReserved(name)) return fail("signal name expected");
    pairs_.clear();
    while (!lex_.accept(';')) {
      uint32_t pattern = 0;
      const Number raw = lex_.rawValue(pattern);
      if (raw == Number::Missing) return fail("raw value or \";\" expected");
      if (raw == Number::OutOfRange) return fail("raw value is outside the 32-bit range");
      std::string_view description;
      if (!text(lex_.quotedText(description, true), "value description")) return false;
      pairs_.emplace_back(pattern, description);
    }
    if (pairs_.empty()) return fail("no value given");
    CanDBSignal* signal = findSignal(written, name);
    if (!signal) return unresolved(line, written, name);
    // The key is the raw value's 32-bit pattern, so -1 is 4294967295; the first text of a value stays.
    for (const auto& [pattern, description] : pairs_)
      signal->addValueDescription(static_cast<double>(pattern), modelText(description));
    return true;
  }

  bool valueTypeStatement(size_t line) {
    uint32_t written = 0;
    if (!number(lex_.unsignedNumber(written), "message identifier")) return false;
    const std::string_view name = lex_.word();
    if (name.empty() || isReserved(name)) return fail("signal name expected");
    if (!lex_.accept(':')) return fail("\":\" expected after the signal name");
    uint32_t type = 0;
    if (!number(lex_.unsignedNumber(type), "value type")) return false;
    if (!semicolon()) return false;
    if (type > 2) return fail("value type " + std::to_string(type) + " is not 0, 1 (float) or 2 (double)");
    CanDBSignal* signal = findSignal(written, name);
    if (!signal) return unresolved(line, written, name);
    if (type == 0) return true;
    const uint32_t bits = type == 1 ? 32 : 64;
    if (signal->getBitLength() != bits)
      return fail("signal " + std::string(name) + " has " + std::to_string(signal->getBitLength()) + " bits, an IEEE " +
                  (type == 1 ? "float" : "double") + " needs " + std::to_string(bits));
    signal->setValueType(type == 1 ? DBSignal::kIeeeFloat : DBSignal::kIeeeDouble);
    return true;
  }

  // ---- multiplexing of the message just read

  void closeMessage() {
    if (!messageOpen_) return;
    messageOpen_ = false;
    // The list grew by doubling while its signals were read; it keeps what it holds only.
    messages_[current_]->getSignals().shrink_to_fit();
    const CanDBMessage& message = *messages_[current_];
    const size_t line = read_[current_ - first_].line;
    if (switch_ == nullptr) {
      if (!multiplexed_.empty())
        warning(line, "message " + message.getName() + " has " + std::to_string(multiplexed_.size()) +
                          " multiplexed signals but no multiplexer switch");
    } else if (switch_->getBitLength() < 32) {
      const uint64_t limit = uint64_t{1} << switch_->getBitLength();
      for (const SignalEntry& entry : multiplexed_)
        if (entry.signal->getMultiplexValue() >= limit)
          warning(entry.line, "multiplexer value " + std::to_string(entry.signal->getMultiplexValue()) + " of signal " +
                                  entry.signal->getName() + " cannot occur in the " +
                                  std::to_string(switch_->getBitLength()) + "-bit switch " + switch_->getName());
    }
    switch_ = nullptr;
    multiplexed_.clear();
  }

  // ---- lookups of the statements after the messages

  CanDBMessage* findMessage(uint32_t written, size_t* index = nullptr) {
    uint32_t place = byKey_.find(keyOf(written));
    if (place == kNoPlace) {
      // The first message with the same low 29 bits: of the two keys that can have them, the
      // one read first.
      const uint32_t bits = written & kIdMask;
      place = byKey_.find(uint64_t{bits} | kExtendedFlag);
      if (bits <= kMaxStandardId) place = std::min(place, byKey_.find(bits));
    }
    if (place == kNoPlace) return nullptr;
    const size_t at = first_ + place;
    if (index) *index = at;
    return messages_[at].get();
  }

  CanDBSignal* findSignal(uint32_t written, std::string_view name) {
    size_t index = 0;
    if (!findMessage(written, &index)) return nullptr;
    const size_t found = findIn(index, name);
    return found != kNoSignal ? messages_[index]->getSignals()[found].get() : nullptr;
  }

  // The index of the signal of that name in the message's list, or kNoSignal.
  size_t findIn(size_t index, std::string_view name) const {
    const auto indexed = signalIndexes_.empty() ? signalIndexes_.end() : signalIndexes_.find(index - first_);
    if (indexed != signalIndexes_.end()) {
      const auto found = indexed->second.find(name);
      return found == indexed->second.end() ? kNoSignal : found->second;
    }
    const auto& signals = messages_[index]->getSignals();
    for (size_t i = 0; i < signals.size(); ++i)
      if (signals[i]->getName() == name) return i;
    return kNoSignal;
  }

  // After the message's last signal was added.
  void signalAdded(size_t index, size_t line) {
    MessageEntry& entry = read_[index - first_];
    const size_t below = line - entry.line;
    if (below >= kFarLine) farSignalLines_.emplace(signalLines_.size(), line);
    signalLines_.push_back(static_cast<uint8_t>(below < kFarLine ? below : kFarLine));
    const auto& signals = messages_[index]->getSignals();
    if (signals.size() == MessageEntry::kScanUpTo + 1) {
      SignalIndex& names = signalIndexes_[index - first_];
      for (size_t i = 0; i < signals.size(); ++i) names.emplace(signals[i]->getName(), i);
    } else if (signals.size() > MessageEntry::kScanUpTo + 1) {
      signalIndexes_[index - first_].emplace(signals.back()->getName(), signals.size() - 1);
    }
  }

  // The line of a message's signal, by its place in the message's list.
  size_t signalLine(size_t index, size_t signal) const {
    const MessageEntry& entry = read_[index - first_];
    const size_t at = entry.firstSignal + signal;
    return signalLines_[at] < kFarLine ? entry.line + signalLines_[at] : farSignalLines_.at(at);
  }

  bool unresolved(size_t line, uint32_t written, std::string_view name) {
    if (name.empty() || !findMessage(written))
      warning(line, "no message with identifier " + std::to_string(written) + "; statement ignored");
    else
      warning(line, "message " + findMessage(written)->getName() + " has no signal " + std::string(name) +
                        "; statement ignored");
    return true;
  }

  // ---- token checks

  bool number(Number result, const char* what) {
    if (result == Number::Ok) return true;
    return fail(std::string(what) + (result == Number::Missing ? " expected" : " is out of range"));
  }

  bool text(Text result, const char* what) {
    switch (result) {
      case Text::Ok:
        return true;
      case Text::Missing:
        return fail(std::string(what) + " in double quotes expected");
      case Text::Unterminated:
        lex_.skipChar();
        return fail(std::string(what) + " is not closed by a double quote");
      case Text::ZeroByte:
        return fail(std::string(what) + " holds a zero byte");
    }
    return false;
  }

  bool semicolon() { return lex_.accept(';') || fail("\";\" expected"); }

  bool fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  // ---- problems

  // Up to 64 characters from offset to the next blank, line break or ":", bytes outside
  // printable ASCII shown as "?": what a line gives as a name, fit for a report.
  std::string nameTextAt(size_t offset) const {
    static constexpr size_t kShown = 64;
    std::string shown;
    for (size_t p = offset; p < text_.size() && shown.size() < kShown; ++p) {
      const auto c = static_cast<unsigned char>(text_[p]);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ':') break;
      shown += c >= 0x21 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return shown;
  }

  void failed(size_t line, const std::string& what) {
    error(line, what + why_);
    lex_.resumeAfterLine(lex_.tokenEndLine());
  }

  void error(size_t line, std::string text) { add(DbcProblem::Error, line, std::move(text)); }
  void warning(size_t line, std::string text) { add(DbcProblem::Warning, line, std::move(text)); }

  void add(DbcProblem::Level level, size_t line, std::string text) {
    (level == DbcProblem::Error ? report_.errors : report_.warnings) += 1;
    if (report_.problems.size() >= DbcReadReport::kMaxListed) return;
    report_.problems.push_back(DbcProblem{level, line, std::move(text)});
  }

  // How much text is read between two reports to consumed_.
  static constexpr size_t kConsumedStep = size_t{1} << 20;

  std::string_view text_;
  DbcLexer lex_;
  std::vector<std::unique_ptr<CanDBMessage>>& messages_;
  DbcReadReport& report_;
  const size_t first_;  // the first message of this text
  // Told between statements where the cursor is: nothing kept refers to the text before it.
  const DbcTextConsumed* consumed_;
  std::string why_;

  // Places in messages_ from first_ on, by message key and by name (the first message with it).
  struct KeyOfPlace {
    const Reader* reader;
    uint64_t operator()(uint32_t place) const { return reader->messages_[reader->first_ + place]->getId(); }
  };
  struct NameOfPlace {
    const Reader* reader;
    std::string_view operator()(uint32_t place) const { return reader->messages_[reader->first_ + place]->getName(); }
  };
  MessageIndex<uint64_t, KeyOfPlace, NumberHash> byKey_{KeyOfPlace{this}};
  MessageIndex<std::string_view, NameOfPlace, NameHash> byName_{NameOfPlace{this}};
  std::vector<MessageEntry> read_;                 // per message of this text
  std::unordered_map<size_t, SignalIndex> signalIndexes_;  // by place, for messages grown past kScanUpTo
  // Per signal of this text, by message: how many lines below its message's line it is, 1
  // byte for the million signals a file may have; a signal further below has kFarLine there
  // and its line in farSignalLines_, by its place in signalLines_.
  static constexpr uint8_t kFarLine = UINT8_MAX;
  std::vector<uint8_t> signalLines_;
  std::unordered_map<size_t, size_t> farSignalLines_;

  bool messageOpen_ = false;     // SG_ lines belong to messages_[current_]
  bool skippingSignals_ = false; // SG_ lines belong to a skipped message line
  size_t current_ = 0;
  const CanDBSignal* switch_ = nullptr;
  std::vector<SignalEntry> multiplexed_;
  std::vector<std::string_view> receivers_;
  // Keyed by the file's text of the unit (its lines not yet made LF) and by the receivers, each
  // followed by a comma.
  std::unordered_map<std::string, SharedValue<std::string>, TextHash, std::equal_to<>> units_;
  std::unordered_map<std::string, SharedValue<std::vector<std::string>>, TextHash, std::equal_to<>> receiverLists_;
  // Keyed by the receivers, each followed by a comma, then a double quote and the unit.
  std::unordered_map<std::string, SharedValue<DBSignal::Labels>, TextHash, std::equal_to<>> labels_;
  std::string receiverKey_;
  std::vector<std::pair<uint32_t, std::string_view>> pairs_;
  CanDBSignalPool signalPool_;
};

// Through the readers' log: one line per problem listed, then how many more there were.
void logProblems(const DbcReadReport& report) {
  for (const DbcProblem& problem : report.problems)
    Parser::Logger::logProblem(problem.level, "line " + std::to_string(problem.line) + ": " + problem.text);
  const size_t total = report.errors + report.warnings;
  if (total > report.problems.size())
    Parser::Logger::logProblem(Parser::Logger::kWarning, std::to_string(total - report.problems.size()) +
                                                             " further problems not listed (" +
                                                             std::to_string(report.errors) + " statements skipped in all)");
}

}  // namespace dbcparser_detail

void parseDbcText(std::string_view text, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                  DbcReadReport& report, const DbcTextConsumed& consumed) {
  // A byte-order mark is no statement.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  dbcparser_detail::Reader(text, messages, report, consumed ? &consumed : nullptr).run();
  dbcparser_detail::logProblems(report);
}

void parseDbcText(std::string_view text, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                  DbcReadReport& report) {
  parseDbcText(text, messages, report, DbcTextConsumed());
}

bool parseDbc(const char* text, std::vector<std::unique_ptr<CanDBMessage>>& messages) {
  if (text == nullptr) return false;
  DbcReadReport report;
  parseDbcText(std::string_view(text, std::strlen(text)), messages, report);
  return true;
}
