// The disposer of parse results: a result handed over is freed on another thread, every object
// of it once, one result after the other, and waitIdle returns only when all are gone.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/ParseResult.h"
#include "busdb/model/ParseResultDisposer.h"

using namespace KRNXClientParser;

namespace {

// What the objects' destructors saw: which object went, on which thread.
struct Frees {
  std::mutex mutex;
  std::vector<std::string> ids;
  std::vector<std::thread::id> threads;
};

class Recorded : public MappedAbstractReferrableNoChilds {
 public:
  Recorded(Frees& frees, std::string id) : MappedAbstractReferrableNoChilds(-1), frees_(frees) { setId(std::move(id)); }
  ~Recorded() override {
    const std::lock_guard<std::mutex> lock(frees_.mutex);
    frees_.ids.push_back(getId());
    frees_.threads.push_back(std::this_thread::get_id());
  }

 private:
  Frees& frees_;
};

// A result of count mapped objects, and as many refused for a taken ID (kept aside).
std::unique_ptr<ParseResult> resultOf(Frees& frees, const std::string& name, int count) {
  auto result = std::make_unique<ParseResult>(std::make_unique<ReferrableMap>());
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(result->addReferrable(new Recorded(frees, name + std::to_string(i))));
    EXPECT_FALSE(result->addReferrable(new Recorded(frees, name + std::to_string(i))));
  }
  return result;
}

TEST(ParseResultDisposer, FreesEveryObjectOnAnotherThreadBeforeWaitIdleReturns) {
  Frees frees;
  ParseResultDisposer::dispose(resultOf(frees, "a", 1000));
  ParseResultDisposer::waitIdle();
  const std::lock_guard<std::mutex> lock(frees.mutex);
  ASSERT_EQ(frees.ids.size(), 2000u);
  for (const std::thread::id thread : frees.threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(ParseResultDisposer, FreesOneResultAfterTheOther) {
  Frees frees;
  ParseResultDisposer::dispose(resultOf(frees, "a", 500));
  ParseResultDisposer::dispose(resultOf(frees, "b", 500));
  ParseResultDisposer::dispose(nullptr);
  ParseResultDisposer::waitIdle();
  const std::lock_guard<std::mutex> lock(frees.mutex);
  ASSERT_EQ(frees.ids.size(), 2000u);
  // Every object of the first result went before any of the second: two models never lie in
  // memory side by side beyond the handover.
  for (size_t i = 0; i < frees.ids.size(); ++i) EXPECT_EQ(frees.ids[i][0], i < 1000 ? 'a' : 'b') << i;
  // Waiting again with nothing handed over returns at once.
  ParseResultDisposer::waitIdle();
}

}  // namespace
