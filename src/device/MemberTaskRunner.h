#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QLXMember;

// Runs one piece of member work per member side by side, each on a thread of its own, and
// returns only when every one has ended: every task is started before any result is taken,
// so the members work in parallel, and a task that throws or cannot be started never leaves
// others running behind the caller's back. The caller's thread alone reads the outcomes.
class MemberTaskRunner {
 public:
  struct Outcome {
    QLXMember* member = nullptr;
    bool ok = false;
    // The task threw (or could not be started); the text says why.
    bool threw = false;
    std::string exceptionText;
  };

  // work(i) runs for members[i]; the outcomes come back in the members' order. The work must
  // copy what it needs: it runs while the caller waits, but on another thread.
  static std::vector<Outcome> run(const std::vector<QLXMember*>& members, const std::function<bool(size_t)>& work);

  // "exception occurred! - " and the text: how a member's exception reaches the client.
  static std::string exceptionText(const std::string& what);
};
