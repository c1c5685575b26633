#include "busdb/model/ParseResultDisposer.h"

#include <mutex>
#include <utility>

#include "common/Thread.h"

namespace KRNXClientParser {

namespace parseresultdisposer_detail {

// The thread that frees one result; started anew for each, a start costing far less than the
// free it takes over.
class Disposal : public Thread {
 public:
  ~Disposal() override { join(); }

  // Waits for the result before, then frees this one on a new thread (or here).
  void hand(std::unique_ptr<ParseResult> result) {
    const std::lock_guard<std::mutex> lock(mutex_);
    join();
    result_ = std::move(result);
    if (start() != 0) result_.reset();
  }
  void wait() {
    const std::lock_guard<std::mutex> lock(mutex_);
    join();
  }

 protected:
  void threadCode() override { result_.reset(); }

 private:
  std::mutex mutex_;
  std::unique_ptr<ParseResult> result_;
};

Disposal& disposal() {
  static Disposal instance;
  return instance;
}

}  // namespace parseresultdisposer_detail

using parseresultdisposer_detail::disposal;

void ParseResultDisposer::dispose(std::unique_ptr<ParseResult> result) {
  if (result) disposal().hand(std::move(result));
}

void ParseResultDisposer::waitIdle() { disposal().wait(); }

}  // namespace KRNXClientParser
