#include "device/MemberTaskRunner.h"

#include <exception>
#include <future>

std::vector<MemberTaskRunner::Outcome> MemberTaskRunner::run(const std::vector<QLXMember*>& members,
                                                             const std::function<bool(size_t)>& work) {
  std::vector<Outcome> outcomes(members.size());
  std::vector<std::future<void>> tasks;
  tasks.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    Outcome& outcome = outcomes[i];
    outcome.member = members[i];
    try {
      // Each task writes only its own outcome; the futures below order those writes before
      // the caller reads them.
      tasks.push_back(std::async(std::launch::async, [&work, &outcome, i] {
        try {
          outcome.ok = work(i);
        } catch (const std::exception& e) {
          outcome.threw = true;
          outcome.exceptionText = e.what();
        } catch (...) {
          outcome.threw = true;
          outcome.exceptionText = "unknown exception";
        }
      }));
    } catch (const std::exception& e) {
      // No thread for this member: it did not work, and the others still run to their end.
      outcome.threw = true;
      outcome.exceptionText = e.what();
    }
  }
  for (std::future<void>& task : tasks) task.wait();
  return outcomes;
}

std::string MemberTaskRunner::exceptionText(const std::string& what) { return "exception occurred! - " + what; }
