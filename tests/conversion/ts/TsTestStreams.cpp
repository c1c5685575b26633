/*
 * Builds the input of the stream tests and the output expected from them. programPackets makes a
 * small valid transport stream, frameStream puts markers around its packets, and interleave
 * spreads one or more such streams over MOST150 records, frame by frame. In the other direction
 * readWithPython and readWithProbe run outside readers on a written file, and readerLines and
 * probeLines predict their text from the same Program. Generator and prediction share constants
 * and firstDataByte, so a change to the packets has to be matched in both.
 */
#include "TsTestStreams.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "support/TempDir.h"

namespace tstest {

namespace layout {

// The section checksum of the program tables: CRC-32 with polynomial 0x04C11DB7, initial value
// all ones, bits taken most significant first, no final inversion.
uint32_t sectionCrc(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    // Each byte enters at the top because bits are taken most significant first. Run over a
    // section with its checksum appended, the function gives 0.
    crc ^= static_cast<uint32_t>(b) << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

void put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A long-form section: table id, length, id extension, version 0 current, section 0 of 0.
Bytes section(uint8_t tableId, uint16_t extension, const Bytes& content) {
  // The length counts everything behind the length field: 2 bytes of extension, 3 of version and
  // section numbers, the content and 4 of checksum. The PAT's 4 content bytes give 13. A value
  // above 0x0FFF would spill into the flag bits of 0xB0.
  const uint16_t length = static_cast<uint16_t>(5 + content.size() + 4);
  Bytes s{tableId, static_cast<uint8_t>(0xB0 | (length >> 8)), static_cast<uint8_t>(length)};
  put16(s, extension);
  s.insert(s.end(), {0xC1, 0x00, 0x00});
  s.insert(s.end(), content.begin(), content.end());
  const uint32_t crc = sectionCrc(s);
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

// Header (sync 0x47, unit start, PID, payload only, continuity counter), then the payload;
// a payload shorter than 184 bytes is filled up with 0xFF.
Bytes transportPacket(uint16_t pid, uint8_t counter, bool unitStart, const Bytes& payload) {
  // pid must fit in 13 bits, or it runs into the flag bits. A payload over 184 bytes would be cut
  // off by the resize below.
  Bytes p{0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid),
          static_cast<uint8_t>(0x10 | (counter & 0x0F))};
  p.insert(p.end(), payload.begin(), payload.end());
  p.resize(188, 0xFF);
  return p;
}

// A PES packet of private stream 1 with a PTS.
Bytes pes(uint64_t pts, const Bytes& data) {
  Bytes p{0x00, 0x00, 0x01, 0xBD};
  // The length covers 3 bytes of flags and header size, 5 of PTS and the data. With the 6 bytes up
  // to here the header takes 14, so more than 170 data bytes would not fit in one transport
  // packet.
  put16(p, static_cast<uint16_t>(3 + 5 + data.size()));
  p.insert(p.end(), {0x80, 0x80, 0x05});
  // The 33-bit PTS is split into 3, 15 and 15 bits, each group followed by a marker bit of 1.
  // 90000 (0x15F90) becomes 21 00 05 BF 21.
  p.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
  p.push_back(static_cast<uint8_t>(pts >> 22));
  p.push_back(static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)));
  p.push_back(static_cast<uint8_t>(pts >> 7));
  p.push_back(static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE)));
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// Tells one PES from the next in the reader's output; it wraps after 256.
uint8_t firstDataByte(const Program& program, size_t k) { return static_cast<uint8_t>(program.seed + k); }

}  // namespace layout

// The order is fixed: PAT, PMT, then one packet per PES, so PES k is at index k + 2. Its
// continuity counter is k modulo 16, and PTS values are 3600 apart.
std::vector<Bytes> programPackets(const Program& program) {
  std::vector<Bytes> packets;
  Bytes pat{0x00};  // pointer field
  Bytes patContent;
  layout::put16(patContent, 1);
  layout::put16(patContent, 0xE000 | kPmtPid);
  const Bytes patSection = layout::section(0x00, 1, patContent);
  pat.insert(pat.end(), patSection.begin(), patSection.end());
  packets.push_back(layout::transportPacket(0, 0, true, pat));

  Bytes pmt{0x00};
  Bytes pmtContent;
  layout::put16(pmtContent, static_cast<uint16_t>(0xE000 | program.pid));  // PCR PID
  layout::put16(pmtContent, 0xF000);                                         // no program info
  pmtContent.push_back(0x06);                                                // private PES data
  layout::put16(pmtContent, static_cast<uint16_t>(0xE000 | program.pid));
  layout::put16(pmtContent, 0xF000);
  const Bytes pmtSection = layout::section(0x02, 1, pmtContent);
  pmt.insert(pmt.end(), pmtSection.begin(), pmtSection.end());
  packets.push_back(layout::transportPacket(kPmtPid, 0, true, pmt));

  for (size_t k = 0; k < program.pesCount; ++k) {
    Bytes data(kPesDataBytes);
    data[0] = layout::firstDataByte(program, k);
    // These values can include 0xFD and 0x00, so a marker byte may also turn up inside a packet.
    for (size_t i = 1; i < data.size(); ++i) data[i] = static_cast<uint8_t>(program.seed * 7 + k * 31 + i * 13);
    packets.push_back(layout::transportPacket(program.pid, static_cast<uint8_t>(k), true,
                                              layout::pes(program.firstPts + k * 3600, data)));
  }
  return packets;
}

Bytes concat(const std::vector<Bytes>& packets) {
  Bytes all;
  for (const Bytes& p : packets) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes frameStream(const std::vector<Bytes>& packets, size_t size, size_t gap, const Bytes& lead) {
  Bytes out = lead;
  for (size_t i = 0; i < packets.size(); ++i) {
    out.push_back(0xFD);
    // Size 206 adds 18 header bytes, which puts markers 207 bytes apart when gap is 0. The values
    // stay within 0xA0 to 0xAF and so cannot be taken for a marker.
    for (size_t h = 188; h < size; ++h) out.push_back(static_cast<uint8_t>(0xA0 + (i + h) % 16));
    out.insert(out.end(), packets[i].begin(), packets[i].end());
    out.insert(out.end(), gap, 0x00);
  }
  return out;
}

MOST150TraceSyncMessage syncRecord(uint64_t timeStamp, const std::vector<std::pair<uint16_t, uint8_t>>& channels,
                                   const Bytes& data) {
  Bytes body;
  layout::put16(body, 0);
  layout::put16(body, static_cast<uint16_t>(data.size()));
  layout::put16(body, static_cast<uint16_t>(2 * channels.size()));
  // The label has 9 bits and the width 7: label 0x21 with width 4 becomes 0x0821. A larger label
  // would change the width.
  for (const auto& [label, width] : channels) layout::put16(body, static_cast<uint16_t>((width << 9) | label));
  // Six bytes of header and two per channel end on a multiple of 4 only for an odd count; two
  // channels give 10 bytes and need 2 more.
  if (channels.size() % 2 == 0) body.insert(body.end(), 2, 0);
  body.insert(body.end(), data.begin(), data.end());
  return MOST150TraceSyncMessage(timeStamp, 0, body.data(), body.size());
}

MOST150TraceSyncAllocMessage allocRecord(uint64_t timeStamp, uint8_t state, uint16_t label, uint16_t width) {
  Bytes body{state, 0, 0};
  layout::put16(body, width);
  layout::put16(body, label);
  body.insert(body.end(), 5, 0);
  return MOST150TraceSyncAllocMessage(timeStamp, 0, body.data(), body.size());
}

// The longest channel decides the number of frames, rounded up: 7938 bytes at width 4 take 1985
// frames. Shorter channels are filled with zeros, and if all are empty no record results. Widths
// and framesPerRecord must not be 0, the first being a divisor and the second the loop's step.
std::vector<MOST150TraceSyncMessage> interleave(const std::vector<StreamChannel>& channels, size_t framesPerRecord,
                                                uint64_t start, uint64_t step) {
  size_t frames = 0;
  std::vector<std::pair<uint16_t, uint8_t>> list;
  for (const StreamChannel& c : channels) {
    frames = std::max(frames, (c.bytes.size() + c.width - 1) / c.width);
    list.emplace_back(c.label, c.width);
  }
  std::vector<MOST150TraceSyncMessage> records;
  for (size_t first = 0; first < frames; first += framesPerRecord) {
    Bytes data;
    for (size_t f = first; f < std::min(frames, first + framesPerRecord); ++f) {
      for (const StreamChannel& c : channels) {
        for (size_t i = 0; i < c.width; ++i) {
          const size_t at = f * c.width + i;
          data.push_back(at < c.bytes.size() ? c.bytes[at] : 0);
        }
      }
    }
    records.push_back(syncRecord(start + records.size() * step, list, data));
  }
  return records;
}

Bytes recordBytes(const MessageBase& message) {
  Bytes bytes(message.getLength() + 2);
  uint8_t* cursor = bytes.data();
  // The count returned is that of the bytes behind the length word.
  const uint32_t written = message.writeToByteArray(cursor, bytes.size(), false);
  // A result of 0 gives an empty vector, which callers can test for failure.
  bytes.resize(written == 0 ? 0 : written + 2);
  return bytes;
}

std::vector<std::string> readerLines(const Program& program, const std::vector<size_t>& pesNumbers) {
  char line[96];
  std::vector<std::string> lines{"packets " + std::to_string(2 + pesNumbers.size())};
  std::snprintf(line, sizeof line, "program 1 pmt 0x%04x", kPmtPid);
  lines.push_back(line);
  std::snprintf(line, sizeof line, "stream 0x%04x type 0x06", program.pid);
  lines.push_back(line);
  size_t jumps = 0;
  for (size_t i = 0; i < pesNumbers.size(); ++i) {
    const size_t k = pesNumbers[i];
    std::snprintf(line, sizeof line, "pes 0x%04x pts %llu bytes %zu first 0x%02x", program.pid,
                  static_cast<unsigned long long>(program.firstPts + k * 3600), kPesDataBytes,
                  layout::firstDataByte(program, k));
    lines.push_back(line);
    // From PES 17 to 20 the counter should be 2 but is 4, which counts as one error however many
    // packets are gone. A loss of exactly 16 would leave the counters in step and is not counted.
    if (i > 0 && (pesNumbers[i - 1] + 1) % 16 != k % 16) ++jumps;
  }
  std::vector<std::pair<uint16_t, std::string>> pids{{0, "pid 0x0000 packets 1 continuity_errors 0"}};
  pids.emplace_back(kPmtPid, "pid 0x1000 packets 1 continuity_errors 0");
  std::snprintf(line, sizeof line, "pid 0x%04x packets %zu continuity_errors %zu", program.pid, pesNumbers.size(), jumps);
  pids.emplace_back(program.pid, line);
  // Sorting by number puts the program's PID before or after the PMT's, whichever its value
  // requires.
  std::sort(pids.begin(), pids.end());
  for (const auto& p : pids) lines.push_back(p.second);
  return lines;
}

// The size is that of the PES data alone, without the 14 header bytes.
std::vector<std::string> probeLines(const Program& program, const std::vector<size_t>& pesNumbers) {
  std::vector<std::string> lines;
  for (size_t k : pesNumbers) lines.push_back(std::to_string(program.firstPts + k * 3600) + "," + std::to_string(kPesDataBytes));
  return lines;
}

namespace readers {

std::vector<std::string> nonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ',' || line.back() == '\r')) line.pop_back();
    // A line made up only of trailing separators is empty by now and is dropped.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace readers

std::vector<std::string> readWithPython(const std::string& file, int* status) {
  // Without the environment variable the script is looked for below the current directory.
  const char* source = std::getenv("KRNX_SOURCE_DIR");
  const std::string script = std::string(source != nullptr ? source : ".") + "/tests/support/tsread.py";
  testsupport::TempDir dir;
  std::string output;
  *status = testsupport::runPython(dir, "'" + script + "' '" + file + "'", &output);
  return readers::nonEmptyLines(output);
}

// Callers must look at found first: without ffprobe the result is empty and errors stays as it
// was. Otherwise unexpected messages are appended to errors, so it should start out empty.
std::vector<std::string> readWithProbe(const std::string& file, bool* found, std::string* errors) {
  *found = testsupport::haveProgram("ffprobe");
  if (!*found) return {};
  testsupport::TempDir dir;
  const std::string out = dir.file("probe.out");
  const std::string err = dir.file("probe.err");
  testsupport::runCommand("ffprobe -v warning -show_entries packet=pts,size -of csv=p=0 '" + file + "' >'" + out +
                          "' 2>'" + err + "'");
  // ffprobe does not decode private data streams and says so for every file; anything else it
  // says at this level is a finding.
  for (const std::string& line : readers::nonEmptyLines(testsupport::readFile(err))) {
    if (line.rfind("Unsupported codec with id", 0) != 0) *errors += line + "\n";
  }
  return readers::nonEmptyLines(testsupport::readFile(out));
}

}  // namespace tstest
