/*
 * Collects what worker threads report and lets a test thread block until enough of it has arrived.
 * RecordingPoolListener turns the pool's calls into entries of a Reports object, which keeps
 * finished files and text events side by side under one mutex. Gate works in the other direction:
 * its hook holds a worker inside an attempt until the test opens it. The test's waits give up
 * after 30 seconds and return false, while a worker held at the gate has no time limit.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "download/DownloadParameter.h"
#include "download/DownloadThreadPoolListener.h"
#include "messages/core/MemoryCache.h"

// What the download threads and the pool hand their listeners, collected across threads,
// with waits that wake on each report.
namespace pipelinefakes {

struct Finished {
  std::string fileId;
  int result = 0;
  bool hasData = false;
  std::vector<uint8_t> bytes;
  uint64_t attempts = 0;
};

class Reports {
 public:
  static constexpr std::chrono::seconds kWait{30};

  // Takes ownership of `data`: the bytes are copied out and the cache deleted, so the caller must
  // not use it afterwards. Null data is recorded as hasData false with no bytes, which stays
  // distinct from an empty cache.
  void finished(const DownloadParameter& p, MemoryCache* data, int result) {
    Finished f{p.fileId, result, data != nullptr, {}, p.attempts};
    if (data != nullptr) {
      f.bytes.resize(data->getSize());
      data->copyTo(f.bytes.data(), f.bytes.size());
      delete data;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Both lists change under one lock, so a test woken by the "finished" event also finds the
    // file in finishedFiles().
    events_.push_back("finished " + p.fileId);
    finished_.push_back(std::move(f));
    changed_.notify_all();
  }
  void event(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(text);
    changed_.notify_all();
  }
  // Waits until `n` files are finished; false after kWait.
  bool waitFinished(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts files since construction, including those finished before the call.
    return changed_.wait_for(lock, kWait, [&] { return finished_.size() >= n; });
  }
  bool waitEvent(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] {
      // Events are never removed, so a text that was reported earlier satisfies the wait at once.
      for (const auto& e : events_)
        if (e == text) return true;
      return false;
    });
  }
  std::vector<Finished> finishedFiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }
  std::vector<std::string> finishedOrder() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& f : finished_) out.push_back(f.fileId);
    return out;
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Finished> finished_;
  std::vector<std::string> events_;
};

// Holds attempts at the gate until it opens; tells when one has arrived.
class Gate {
 public:
  static constexpr std::chrono::seconds kWait{30};

  void pass(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.push_back(name);
    changed_.notify_all();
    // Waiting releases the mutex, so further attempts can arrive and be counted meanwhile. The
    // test must call open() before it joins a thread held here.
    changed_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The gate never closes again; later attempts are still counted but pass straight through.
    open_ = true;
    changed_.notify_all();
  }
  bool waitArrived(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return arrived_.size() >= n; });
  }
  std::function<void(const std::string&)> hook() {
    // The hook keeps a plain pointer to this gate, so the gate must outlive its use.
    return [this](const std::string& n) { pass(n); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> arrived_;
  bool open_ = false;
};

// A pool listener that records every report; hooks let a test act inside a report.
class RecordingPoolListener : public DownloadThreadPoolListener {
 public:
  explicit RecordingPoolListener(Reports& r) : reports_(r) {}
  void onDownloadFinished(DownloadParameter p, MemoryCache* data, int result) override {
    reports_.finished(p, data, result);
  }
  bool onFileTransferConnectionBroken(const std::string& address) override {
    reports_.event("broken " + address);
    // Runs after the event is recorded and with the Reports lock released, so the hook may itself
    // query or wait on Reports.
    if (onBroken) onBroken();
    return keepRetrying;
  }
  void onFileTransferConnectionStable(const std::string& address) override {
    reports_.event("stable " + address);
    if (onStable) onStable();
  }
  bool isDownloadCancelled() override { return cancelled; }
  void onDownloadThreadError(const std::string& text, unsigned id) override {
    reports_.event("error " + text + " " + std::to_string(id));
  }

  std::atomic<bool> keepRetrying{true};
  std::atomic<bool> cancelled{false};
  std::function<void()> onBroken;
  std::function<void()> onStable;

 private:
  Reports& reports_;
};

}  // namespace pipelinefakes
