#include "conversion/converter/StreamingTableColumns.h"

#include <atomic>
#include <cstdio>
#include <fstream>

#include "client/base/LibraryTempFolder.h"
#include "conversion/text/ColumnKeys.h"
#include "platform/KnownFolders.h"

namespace streamingtablecolumns {

const ColumnSets& columnSets() {
  using namespace columnkeys;
  // The map sorts the sections by name, whatever order they are listed in here.
  static const ColumnSets sets{
      {"ANALOG", {kMsgType, kTimeStamp, kChannelIndex, kData}},
      {"CAN", {kMsgType, kTimeStamp, kChannelIndex, kFrameType, kDirection, kStatus, kCanId, kDlc, kCanPayloadLen, kData}},
      {"CCPXCP", {kMsgType, kTimeStamp, kChannelIndex, kDirection, kProtocol, kPacketType, kDaq, kOdt, kData}},
      {"DIGITAL-IN", {kMsgType, kTimeStamp, kStatus, kChannelIndex, kDirection, kData}},
      {"ETHERNET",
       {kMsgType, kTimeStamp, kDirection, kChannelIndex, kProtocol, kEthSrcMac, kEthDstMac, kEthSrcIp, kEthDstIp,
        kEthSrcPort, kEthDstPort, kEthIpProtocol, kVlanIdCTag, kSTag, kData}},
      {"FLEXRAY", {kMsgType, kTimeStamp, kChannelIndex, kSlot, kCycleCount, kFrameType, kData}},
      {"LIN", {kMsgType, kTimeStamp, kStatus, kChannelIndex, kLinId, kDlc, kData}},
      {"SERIAL", {kMsgType, kTimeStamp, kChannelIndex, kStatus, kProtocol, kEcuId, kData}},
  };
  return sets;
}

namespace columnfile {

// The whole file: hosts read it with line ends of either kind, and it is written as the settings
// files are, with CR LF.
std::string fileText() {
  std::string text;
  for (const auto& [section, keys] : columnSets()) {
    text.append("[").append(section).append("]\r\n");
    for (const std::string_view key : keys) text.append(key).append("\r\n");
    text.append("\r\n");
  }
  return text;
}

std::atomic<bool>& writtenFlag() {
  static std::atomic<bool> written{false};
  return written;
}

}  // namespace columnfile

bool writeInto(const std::string& folder) {
  if (folder.empty()) return true;
  const std::string target = folder + kFileName;
  // A unique name in the same folder, so that the rename replaces the file in one step.
  const std::string temporary = platform::createUniqueFile(folder, std::string(kFileName) + ".", ".tmp");
  if (temporary.empty()) return true;
  bool complete = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      const std::string text = columnfile::fileText();
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.close();
      complete = !out.fail();
    }
  }
  if (!complete || std::rename(temporary.c_str(), target.c_str()) != 0) std::remove(temporary.c_str());
  return true;
}

bool writeStreamingTableColumns() { return writeInto(LibraryTempFolder::get()); }

void writeOncePerProcess() {
  // Test and set in one step: of two first converters made at the same moment only one writes.
  if (!columnfile::writtenFlag().exchange(true)) writeStreamingTableColumns();
}

bool streamingTableColumnsWritten() { return columnfile::writtenFlag().load(); }

}  // namespace streamingtablecolumns
