#include "communication/ftp/FtpListParser.h"

#include <cstring>
#include <limits>

namespace {

// A size field as a number; false when it holds anything but decimal digits (an owner or
// group name, a garbled field) or more digits than a 64-bit size can hold, so that no
// garbage value is ever reported as a size.
bool readSize(const char* p, size_t n, int64_t& value) {
  if (n == 0 || n > 18) return false;
  int64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  value = v;
  return true;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Three letters naming a month, each letter in either case.
bool isMonth(const char* p, size_t n) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  if (n != 3) return false;
  for (const char* m : kMonths)
    if (lower(p[0]) == m[0] && lower(p[1]) == m[1] && lower(p[2]) == m[2]) return true;
  return false;
}

bool setName(FtpListEntry& e, const char* name, size_t n) {
  if (n == 0 || n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  e.name = name;
  e.nameLength = static_cast<int32_t>(n);
  return true;
}

// Facts ended by ",", then TAB and the name.
int parseEplf(FtpListEntry& e, const char* line, size_t len) {
  size_t factStart = 1;
  for (size_t i = 1; i < len; ++i) {
    if (line[i] == '\t') return setName(e, line + i + 1, len - i - 1) ? 1 : 0;
    if (line[i] != ',') continue;
    const char* fact = line + factStart;
    const size_t factLen = i - factStart;
    factStart = i + 1;
    if (factLen == 0) continue;
    switch (fact[0]) {
      case '/':
        e.tryCwd = 1;
        break;
      case 'r':
        e.tryRetr = 1;
        break;
      case 's': {
        int64_t size = 0;
        if (readSize(fact + 1, factLen - 1, size)) {
          e.sizeType = 1;
          e.size = size;
        }
        break;
      }
      default:  // 'm' (modification time), 'i' (identifier) and unknown facts: not used
        break;
    }
  }
  return 0;
}

// Fields separated by runs of blanks; the size is the last field before the month, the name
// everything after the time or year field.
int parseUnix(FtpListEntry& e, const char* line, size_t len) {
  switch (line[0]) {
    case 'd':
      e.tryCwd = 1;
      break;
    case '-':
      e.tryRetr = 1;
      break;
    case 'l':
      e.tryCwd = 2;
      e.tryRetr = 2;
      break;
    default:
      break;
  }

  enum State { Permissions = 1, LinkCount, Owner, FirstSize, SizeOrMonth, Day, TimeOrYear, Done };
  State state = Permissions;
  const char* sizeField = nullptr;
  size_t sizeLen = 0;
  const char* name = nullptr;
  size_t nameLen = 0;

  size_t fieldStart = 1;
  for (size_t i = 1; i < len && state != Done; ++i) {
    if (line[i] != ' ' || line[i - 1] == ' ') continue;
    const char* field = line + fieldStart;
    const size_t fieldLen = i - fieldStart;
    switch (state) {
      case Permissions:
        state = LinkCount;
        break;
      case LinkCount:
        // Some Macintosh servers write the word "folder" in place of the link count and
        // leave out owner and group.
        state = (fieldLen == 6 && field[0] == 'f') ? FirstSize : Owner;
        break;
      case Owner:
        state = FirstSize;
        break;
      case FirstSize:
        sizeField = field;
        sizeLen = fieldLen;
        state = SizeOrMonth;
        break;
      case SizeOrMonth:
        if (isMonth(field, fieldLen)) {
          state = Day;
        } else {
          sizeField = field;
          sizeLen = fieldLen;
        }
        break;
      case Day:
        state = TimeOrYear;
        break;
      case TimeOrYear:
        // "9:05", "12:30" or a year; anything shorter is no listing line.
        if (fieldLen < 4) return 0;
        name = line + i + 1;
        nameLen = len - i - 1;
        state = Done;
        break;
      case Done:
        break;
    }
    size_t next = i;
    while (next < len && line[next] == ' ') ++next;
    fieldStart = next;
  }
  if (state != Done) return 0;

  int64_t size = 0;
  if (readSize(sizeField, sizeLen, size)) {
    e.sizeType = 1;
    e.size = size;
  }
  if (e.tryCwd == 2) {
    // A link's name part reads "name -> target".
    for (size_t k = 0; k + 4 <= nameLen; ++k) {
      if (std::memcmp(name + k, " -> ", 4) == 0) {
        nameLen = k;
        break;
      }
    }
  }
  // NetWare servers put blanks before the name.
  if ((line[1] == ' ' || line[1] == '[') && nameLen > 3 && name[0] == ' ' && name[1] == ' ' && name[2] == ' ') {
    name += 3;
    nameLen -= 3;
  }
  return setName(e, name, nameLen) ? 1 : 0;
}

// Moves i to the first character of `stop` at or after it; false when the line ends first.
bool skipTo(const char* line, size_t len, size_t& i, const char* stop) {
  while (i < len && std::strchr(stop, line[i]) == nullptr) ++i;
  return i < len;
}

bool skipBlanks(const char* line, size_t len, size_t& i) {
  while (i < len && line[i] == ' ') ++i;
  return i < len;
}

// "NAME.EXT;version  blocks  day-MON-year hh:mm ..."
int parseVms(FtpListEntry& e, const char* line, size_t len, size_t semicolon) {
  size_t nameLen = semicolon;
  if (nameLen > 4 && std::memcmp(line + nameLen - 4, ".DIR", 4) == 0) {
    nameLen -= 4;
    e.tryCwd = 1;
  } else {
    e.tryRetr = 1;
  }
  size_t i = semicolon;
  size_t monthStart = 0;
  if (!skipTo(line, len, i, " ")) return 0;   // rest of the first field
  if (!skipBlanks(line, len, i)) return 0;
  if (!skipTo(line, len, i, " ")) return 0;   // second field (blocks)
  if (!skipBlanks(line, len, i)) return 0;
  if (!skipTo(line, len, i, "-")) return 0;   // day
  monthStart = ++i;
  if (!skipTo(line, len, i, "-")) return 0;   // month
  if (!isMonth(line + monthStart, i - monthStart)) return 0;
  ++i;
  if (!skipTo(line, len, i, " ")) return 0;   // year
  if (!skipBlanks(line, len, i)) return 0;
  if (!skipTo(line, len, i, ":")) return 0;   // hours
  ++i;
  if (!skipTo(line, len, i, ": ")) return 0;  // minutes
  return setName(e, line, nameLen) ? 1 : 0;
}

// "mm-dd-yy  hh:mmAM  <DIR>|size  name"
int parseMsDos(FtpListEntry& e, const char* line, size_t len) {
  size_t i = 0;
  if (!skipTo(line, len, i, "-")) return 0;  // month
  ++i;
  if (!skipTo(line, len, i, "-")) return 0;  // day
  ++i;
  if (!skipTo(line, len, i, " ")) return 0;  // year
  if (!skipBlanks(line, len, i)) return 0;
  if (!skipTo(line, len, i, ":")) return 0;  // hours
  ++i;
  if (!skipTo(line, len, i, "AP")) return 0;  // minutes up to the A or P
  ++i;
  if (i < len && line[i] == 'M') ++i;
  if (!skipBlanks(line, len, i)) return 0;
  const size_t fieldStart = i;
  if (!skipTo(line, len, i, " ")) return 0;
  if (line[fieldStart] == '<') {
    e.tryCwd = 1;
  } else {
    e.tryRetr = 1;
    int64_t size = 0;
    if (readSize(line + fieldStart, i - fieldStart, size)) {
      e.sizeType = 1;
      e.size = size;
    }
  }
  if (!skipBlanks(line, len, i)) return 0;
  return setName(e, line + i, len - i) ? 1 : 0;
}

}  // namespace

int parseFtpListLine(FtpListEntry& entry, const char* line, size_t length) {
  entry = FtpListEntry{};
  if (line == nullptr || length < 2) return 0;

  switch (line[0]) {
    case '+':
      return parseEplf(entry, line, length);
    case '-':
    case 'b':
    case 'c':
    case 'd':
    case 'l':
    case 'p':
    case 's':
      return parseUnix(entry, line, length);
    default:
      break;
  }
  const void* semicolon = std::memchr(line, ';', length);
  if (semicolon != nullptr)
    return parseVms(entry, line, length, static_cast<size_t>(static_cast<const char*>(semicolon) - line));
  if (line[0] >= '0' && line[0] <= '9') return parseMsDos(entry, line, length);
  return 0;
}
