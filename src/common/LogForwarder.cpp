#include "common/LogForwarder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <vector>

#include "common/ClientLogHandler.h"
#include "common/Mutex.h"
#include "platform/Clock.h"

namespace {

struct ReceiverList {
  Mutex mutex;
  std::vector<LogForwarder::LogReceiver> receivers;
};

// Never destroyed, like the log's own state.
ReceiverList& receiverList() {
  static ReceiverList* list = new ReceiverList;
  return *list;
}

std::string utcTimeText() {
  const time_t t = std::chrono::system_clock::to_time_t(platform::clock().systemNow());
  struct tm utc {};
  gmtime_r(&t, &utc);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buf;
}

}  // namespace

LogForwarder::LogForwarder()
    : std::ostream(nullptr), buffer_(this), previousCout_(std::cout.rdbuf()), previousCerr_(std::cerr.rdbuf()) {
  rdbuf(&buffer_);
  std::cout.rdbuf(&buffer_);
  std::cerr.rdbuf(&buffer_);
}

LogForwarder::~LogForwarder() {
  std::cout.rdbuf(previousCout_);
  std::cerr.rdbuf(previousCerr_);
}

bool LogForwarder::forwardLine(const std::string& line) {
  std::string text;
  if (timePrefix_) text += utcTimeText() + " | ";
  if (threadPrefix_) {
    std::ostringstream tid;
    ClientLogHandler::writeThreadId(tid);
    text += "[TID=" + tid.str() + "] ";
  }
  text += line;

  ReceiverList& list = receiverList();
  MutexLocker lock(list.mutex);
  if (echoToConsole_ && previousCout_) {
    previousCout_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    previousCout_->sputc('\n');
    previousCout_->pubsync();
  }
  for (LogReceiver receiver : list.receivers) receiver(text.c_str());
  return true;
}

void LogForwarder::addLogReceiver(LogReceiver receiver) {
  if (!receiver) return;
  ReceiverList& list = receiverList();
  MutexLocker lock(list.mutex);
  list.receivers.push_back(receiver);
}

void LogForwarder::removeLogReceiver(LogReceiver receiver) {
  ReceiverList& list = receiverList();
  MutexLocker lock(list.mutex);
  std::erase(list.receivers, receiver);
}
