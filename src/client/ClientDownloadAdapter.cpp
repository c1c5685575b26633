/*
 * Passes the calls of a running download on to the client: progress goes through the gate of the
 * download watch if one is active, errors go to the client's log and stop queries to its
 * listeners.
 */
#include "client/ClientDownloadAdapter.h"

#include <algorithm>
#include <utility>

#include "client/KRNXClient.h"
#include "clientops/BlockOutputName.h"

ClientDownloadAdapter::ClientDownloadAdapter(KRNXClient& client, std::string method)
    : client_(client), method_(std::move(method)) {}

int ClientDownloadAdapter::onDownloadProgress(int percentage, uint64_t downloadedBytes, uint64_t totalBytes) {
  return client_.forwardDownloadProgress(percentage, downloadedBytes, totalBytes);
}

bool ClientDownloadAdapter::isDownloadStopRequested() { return client_.session().listeners().onLiveDownloadStopQuery(); }

void ClientDownloadAdapter::onDownloadError(const std::string& text) { client_.session().logError(method_, text); }

bool ClientDownloadAdapter::areFileTransferConnectionsStable() { return client_.allTransfersStable(); }

void ClientDownloadAdapter::reportDownloadProgress(int percentage) {
  // Negative values are raised to 0 before the cast, as -1 would otherwise become 4294967295
  // percent.
  client_.reportDownloadProgress(static_cast<uint32_t>(std::max(percentage, 0)));
}

std::string ClientDownloadAdapter::blockOutputName(const RdbTraceBlock& block) { return BlockOutputName::of(block); }
