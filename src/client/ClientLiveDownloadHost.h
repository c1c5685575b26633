#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ClientDownloadAdapter.h"
#include "clientops/LiveDownloadHost.h"

class ClientSession;
class DeviceInterface;
class KRNXClient;
class QLXMemberList;

namespace ClientLiveDownload {

// The client as its live download sees it: the device's loggers and database, the client's
// listeners and texts. Called from the caller's thread and the live worker's.
class Host final : public LiveDownloadHost, public ClientDownloadAdapter {
 public:
  Host(KRNXClient& client, ClientSession& session, DeviceInterface& device, QLXMemberList& members);

  std::vector<FtpConnectionSettings> downloadConnections() override;
  std::optional<FtpConnectionSettings> connectionOf(const RdbTraceBlock& block) override;
  // Every live block lies on a connected logger: it gets the name with its local times.
  std::string blockFileName(const RdbTraceBlock& block) override { return blockOutputName(block); }
  bool refreshDatabase(bool final) override;
  RdbTraceBlockTbl traceBlocks() override;
  RdbEventTbl events() override;
  std::pair<int32_t, std::string> takeDeviceError() override;
  UnsortedDownloadProgressSink& progressSink() override { return *this; }
  FileTransferConnectionStateListener* connectionStateListener() override;
  void progressText(const std::string& text) override;
  void onSetFileChanged(const std::string& oldPath, const std::string& newPath) override;
  std::string text(int32_t id) override;

 private:
  ClientSession& session_;
  DeviceInterface& device_;
  QLXMemberList& members_;
};

}  // namespace ClientLiveDownload
