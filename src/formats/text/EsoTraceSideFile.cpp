// The side file of an Eso trace stream: its text, line by line, and writing it.
//
//   {
//   	"logger" : {
//   		"vendor" : "...",            also "product", "serial", "version", "owner" (no comma)
//   	},
//   	"session" : {
//   		"start" : "2021-03-05T15:07:09.042Z",      "end" likewise
//   		"pre-cut" : false,
//   		"post-cut" : false,
//   		"prev-data-set" : "",
//   		"next-data-set" : ""
//   	}
//   ,
//   	"stream" : {
//   		"file" : {
//   			"basename" : "????????_??????_????????_??????_",   "_" only with an index
//   			"digits" : 2,
//   			"suffix" : ".esotrace",
//   			"size" : 150,                                      data bytes of the stream
//   			"md5" : "..."
//   		},
//   		"source" : {
//   			"host" : "10.0.0.7",
//   			"port" : 5000                                      null when unknown
//   		},
//   		"events" : [
//   			{"event":"connect", "ts":"...", "offset":0},
//   			{"event":"time", "ts":"...", "offset":0, "size":100},   data after a non-data event
//   			{"event":"dtime", "ms":3, "size":50},                   data after data
//   			{"event":"marker", "ts":"...", "offset":150, "description":"", "id":7},
//   			{"event":"disconnect", "ts":"...", "offset":150, "reason":"end"}
//   		]
//
//   	}
//
//   }
// Every line ends with CR LF. Texts are escaped as JSON strings need (quote, backslash, control
// characters; a byte that is not part of UTF-8 becomes U+FFFD).
#include <cstdio>
#include <ctime>

#include "conversion/base/OutputFileBuffer.h"
#include "formats/text/EsoTraceFile.h"

// Named, not anonymous: the library builds in unity mode.
namespace esotracesidefile {

const char* reasonOf(int32_t kind) {
  switch (kind) {
    case EsoTraceFile::kDisconnectEnd:
      return "end";
    case EsoTraceFile::kDisconnectTimeout:
      return "timeout";
    case EsoTraceFile::kDisconnectDrop:
      return "drop";
    case EsoTraceFile::kDisconnectSleep:
      return "sleep";
    case EsoTraceFile::kDisconnectShutdown:
      return "shutdown";
    default:
      return "error";
  }
}

// Texts come from the recording and the settings (names, versions, hosts, folder names):
// whatever they hold stays inside its JSON string.
void textMember(std::string& out, const char* tabs, const char* key, const std::string& value, bool comma) {
  out += tabs;
  out += '"';
  out += key;
  out += "\" : \"";
  out += EsoTraceFile::jsonEscaped(value);
  out += comma ? "\",\n" : "\"\n";
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none.
size_t utf8SequenceAt(const std::string& text, size_t i) {
  const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07U;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0U) != 0x80U) return 0;
    point = (point << 6) | (byte(i + k) & 0x3FU);
  }
  // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
  if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10FFFF ||
      (point >= 0xD800 && point <= 0xDFFF))
    return 0;
  return length;
}

void plainMember(std::string& out, const char* tabs, const char* key, const std::string& value, bool comma) {
  out += tabs;
  out += '"';
  out += key;
  out += "\" : ";
  out += value;
  out += comma ? ",\n" : "\n";
}

const char* truth(bool value) { return value ? "true" : "false"; }

// Events are written in pieces of about this size, so that a long stream needs no text of its
// whole side file in memory.
constexpr size_t kFlushSize = 1 << 20;

}  // namespace esotracesidefile

std::string EsoTraceFile::jsonEscaped(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = esotracesidefile::utf8SequenceAt(text, i);
      if (length == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string EsoTraceFile::formatEventTime(uint64_t timeStamp) {
  std::tm local{};
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // A time the zone cannot convert (or before 1970 there) shows the start of 1970.
  if (localTimeOf(timeStamp, local) && local.tm_year >= 70) {
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d.%03uZ", year, month, day, hour, minute, second,
                static_cast<unsigned>(timeStamp % 1000000U / 1000U));
  return text;
}

uint64_t EsoTraceFile::formatDeltaMs(uint64_t timeStamp, uint64_t previous) {
  const uint64_t ms = (timeStamp - previous) / 1000U;
  return ms == 0 && timeStamp != 0 ? 1 : ms;
}

std::string EsoTraceFile::getJsonLink(const StreamInfo& stream) {
  if (stream.streamFolder.empty()) return {};
  return "../../" + stream.dataSetFolder + stream.streamFolder + stream.jsonName + kJsonExtension;
}

void EsoTraceFile::appendEvent(std::string& out, const EventInfo& event, uint64_t offset, uint64_t previousTime,
                               bool previousWasData) {
  const auto timeAndOffset = [&] {
    out += "\"ts\":\"";
    out += formatEventTime(event.timeStamp);
    out += "\", \"offset\":";
    out += std::to_string(offset);
  };
  switch (event.kind) {
    case kConnect:
      out += "{\"event\":\"connect\", ";
      timeAndOffset();
      out += "}";
      return;
    case kMarker:
      out += "{\"event\":\"marker\", ";
      timeAndOffset();
      out += ", \"description\":\"\", \"id\":";
      out += std::to_string(event.id);
      out += "}";
      return;
    case kData:
      if (previousWasData) {
        out += "{\"event\":\"dtime\", \"ms\":";
        out += std::to_string(formatDeltaMs(event.timeStamp, previousTime));
      } else {
        out += "{\"event\":\"time\", ";
        timeAndOffset();
      }
      out += ", \"size\":";
      out += std::to_string(event.size);
      out += "}";
      return;
    default:
      out += "{\"event\":\"disconnect\", ";
      timeAndOffset();
      out += ", \"reason\":\"";
      out += esotracesidefile::reasonOf(event.kind);
      out += "\"}";
      return;
  }
}

void EsoTraceFile::writeJsonFile(StreamInfo& stream, const std::string& nextLink) {
  using esotracesidefile::plainMember;
  using esotracesidefile::textMember;
  using esotracesidefile::truth;
  stream.nextDataSet = nextLink;
  // Only a finished stream has its folder and name.
  if (stream.streamFolder.empty()) {
    stream.events.clear();
    return;
  }
  uint64_t size = 0;
  for (const EventInfo& event : stream.events) size += event.size;
  const bool anyEvent = !stream.events.empty();
  const bool preCut = !stream.prevDataSet.empty() || (anyEvent && stream.events.front().kind != kConnect);
  const bool postCut = !stream.nextDataSet.empty() || (anyEvent && stream.events.back().kind <= kMarker);

  std::string out;
  out += "{\n\t\"logger\" : {\n";
  textMember(out, "\t\t", "vendor", vendor_, true);
  textMember(out, "\t\t", "product", product_, true);
  textMember(out, "\t\t", "serial", serialNumber_, true);
  textMember(out, "\t\t", "version", version_, true);
  textMember(out, "\t\t", "owner", owner_, false);
  out += "\t},\n\t\"session\" : {\n";
  textMember(out, "\t\t", "start", formatEventTime(stream.start), true);
  textMember(out, "\t\t", "end", formatEventTime(stream.end), true);
  plainMember(out, "\t\t", "pre-cut", truth(preCut), true);
  plainMember(out, "\t\t", "post-cut", truth(postCut), true);
  textMember(out, "\t\t", "prev-data-set", stream.prevDataSet, true);
  textMember(out, "\t\t", "next-data-set", stream.nextDataSet, false);
  out += "\t}\n,\n\t\"stream\" : {\n\t\t\"file\" : {\n";
  textMember(out, "\t\t\t", "basename", namePattern() + (stream.digits > 0 ? "_" : ""), true);
  plainMember(out, "\t\t\t", "digits", std::to_string(stream.digits), true);
  textMember(out, "\t\t\t", "suffix", kDataExtension, true);
  plainMember(out, "\t\t\t", "size", std::to_string(size), true);
  textMember(out, "\t\t\t", "md5", stream.md5, false);
  out += "\t\t},\n\t\t\"source\" : {\n";
  textMember(out, "\t\t\t", "host", sourceHost_, true);
  // An unknown port has no number; null keeps the file JSON.
  plainMember(out, "\t\t\t", "port", sourcePort_ < 0 ? std::string("null") : std::to_string(sourcePort_), false);
  out += "\t\t},\n\t\t\"events\" : [";

  OutputFileBuffer file;
  file.setTextMode(true);
  const std::string path = outputFolder_ + stream.dataSetFolder + stream.streamFolder + stream.jsonName + kJsonExtension;
  if (file.open(path)) {
    uint64_t offset = 0;
    uint64_t previousTime = 0;
    bool previousWasData = false;
    bool first = true;
    for (const EventInfo& event : stream.events) {
      out += first ? "\n\t\t\t" : ",\n\t\t\t";
      first = false;
      appendEvent(out, event, offset, previousTime, previousWasData);
      offset += event.size;
      previousTime = event.timeStamp;
      previousWasData = event.kind == kData;
      if (out.size() >= esotracesidefile::kFlushSize) {
        file.sputn(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
      }
    }
    out += "\n\t\t]\n\n\t}\n\n}\n";
    file.sputn(out.data(), static_cast<std::streamsize>(out.size()));
    // A side file that cannot be written is left out; the stream's data files stay.
    file.commit();
  }
  stream.events.clear();
}
