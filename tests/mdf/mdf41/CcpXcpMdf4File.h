#pragma once

// An MDF 4.10 file around CCP/XCP data groups, composed as the signal-logging writer does it:
// identification and header, records streamed behind them while the groups take messages, the
// groups placed and written at close, then the header's data-group link. Read back by our
// independent reader (tests/support/mdf4read.py) with its signal plug-in, so every record comes
// back as decoded values.
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include "mdf/mdf41/MDFCcpXcpMsgDGBlock_4_10.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/IDBLOCK.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ccpxcpmdf4test {

class GroupFile {
 public:
  explicit GroupFile(const testsupport::TempDir& dir) : dir_(dir), path_(dir.file("ecu.mf4")) {
    out_.open(path_, std::ios::binary | std::ios::trunc);
    out_ << mdf_v4_10::IDBLOCK("KRNXTEST") << header(0);
  }
  std::ostream* sink() { return &out_; }

  std::vector<std::string> close(const std::vector<MDFCcpXcpMsgDGBlock_4_10*>& groups) {
    int64_t position = static_cast<int64_t>(out_.tellp());
    const uint8_t gap = mdf_v4_10::calcPadding(static_cast<uint64_t>(position));
    mdf_v4_10::writePadding(out_, gap);
    position += gap;
    const int64_t first = groups.empty() ? 0 : position;
    for (size_t i = 0; i < groups.size(); ++i) {
      groups[i]->setLastDataGroup(i + 1 == groups.size());
      groups[i]->calcFilePositions(position);
    }
    for (MDFCcpXcpMsgDGBlock_4_10* group : groups) {
      EXPECT_TRUE(group->writeBlocks(out_));
      group->clearRecords();
    }
    EXPECT_EQ(position, static_cast<int64_t>(out_.tellp())) << "placement and writing disagree";
    out_.seekp(64);
    out_ << header(first);
    out_.close();
    const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
    std::string output;
    const int status =
        testsupport::runPython(dir_, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + path_ + "'", &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (status != 0) lines.push_back("status " + std::to_string(status));
    return lines;
  }

 private:
  static mdf_v4_10::HDBLOCK header(int64_t firstGroup) {
    return mdf_v4_10::HDBLOCK(0, firstGroup, 1700000000000000000ull, 0, 0);
  }
  const testsupport::TempDir& dir_;
  std::string path_;
  std::ofstream out_;
};

// The reader's lines that start (after indentation) with the prefix, indentation removed.
inline std::vector<std::string> linesOf(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) found.push_back(line.substr(start));
  }
  return found;
}

// "name" -> "t=.. phys=.." of every decoded value, in record order.
inline std::map<std::string, std::vector<std::string>> signalValues(const std::vector<std::string>& lines) {
  std::map<std::string, std::vector<std::string>> values;
  for (const std::string& line : linesOf(lines, "signal ")) {
    const size_t t = line.find("t=");
    const size_t name = line.find("name=");
    const size_t raw = line.find(" | raw=");
    const size_t phys = line.find("phys=");
    values[line.substr(name + 5, raw - name - 5)].push_back(line.substr(t, line.find(' ', t) - t) + " " +
                                                            line.substr(phys));
  }
  return values;
}

}  // namespace ccpxcpmdf4test
