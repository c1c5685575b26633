#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "common/LogInstance.h"
#include "common/Mutex.h"

class QLXMember;

// The members of one client, one per logger it was given, owned by the list. Members keep the
// order in which they were added, so "the first member" is the first logger given. The list is
// filled before any other use and only read afterwards; it takes no lock itself.
class QLXMemberList : public LogInstance {
 public:
  using Members = std::vector<std::unique_ptr<QLXMember>>;

  explicit QLXMemberList(const LogInstance* creator);
  virtual ~QLXMemberList();
  QLXMemberList(const QLXMemberList&) = delete;
  QLXMemberList& operator=(const QLXMemberList&) = delete;

  // Takes ownership and hands the member the list's shared mutex. A member already held is
  // ignored (not added twice, not freed).
  void addMember(QLXMember* member);
  size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  Members::const_iterator begin() const { return members_.begin(); }
  Members::const_iterator end() const { return members_.end(); }
  QLXMember* first() const { return members_.empty() ? nullptr : members_.front().get(); }

  // Connects every member; false when one failed (the others are connected all the same).
  bool connect(bool startUdpMessageThread);
  void disconnect();
  // False for an empty list.
  bool allConnected() const;
  bool ensureAllConnected();
  // Sends the text to every member's control unit; false when one send failed.
  bool sendRemoteControlText(const std::string& text);
  // Mainboard number to connection data; a number seen twice keeps the first member's data.
  std::map<uint32_t, LoggerConnectionInfo> getLoggerInfos();
  // The communication objects' pending client errors (taken), non-zero codes only.
  std::vector<int32_t> getLastErrorCodes();
  std::vector<int32_t> getLastErrors(std::vector<std::string>& texts);

  QLXMember* findByIp(const std::string& address) const;
  QLXMember* findByFileTransferAddress(const std::string& host, uint16_t port) const;
  // 0 and -1 fall back to the first member when no member has that number.
  QLXMember* findByMainboardNumber(int32_t number) const;
  // "configPath|ip;configPath|ip...": uploads every file first; only when all uploads
  // succeeded are the loggers reconfigured, the WLAN master last.
  bool reconfigure(const std::string& entries, const std::string& argument);

  Mutex& getClusterMutex() { return clusterMutex_; }

 private:
  Members members_;
  Mutex clusterMutex_;
};
