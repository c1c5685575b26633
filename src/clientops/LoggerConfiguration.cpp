/*
 * Moves configuration archives between the PC and the connected loggers. reconfigure runs in fixed
 * stages: resolveTargets turns the caller's pairs into Target entries, uploadAll sends the
 * archives, and switchAll makes the loggers change over, each stage starting only when the one
 * before succeeded. Work on several members runs in parallel and its results come back by
 * position, so a result list is only meaningful beside the list it was started from. Failures
 * reach the caller through the host's last error.
 */
#include "clientops/LoggerConfiguration.h"

#include <cctype>
#include <future>
#include <limits>
#include <map>
#include <set>

#include "clientops/ExistingTarget.h"
#include "device/QLXMember.h"

namespace LoggerConfigurationHelpers {

std::string joinNumbers(const std::vector<uint32_t>& numbers) {
  std::string text;
  for (uint32_t n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

// Runs one task per target on threads of their own and waits for all of them, whatever they
// do; a task that throws counts as failed.
template <class Work>
std::vector<bool> runPerTarget(const std::vector<QLXMember*>& members, Work work) {
  // results[i] belongs to members[i] whichever task ends first, because the futures are read in
  // list order. work is shared by reference between the threads, so it must bear concurrent calls.
  std::vector<std::future<bool>> tasks;
  tasks.reserve(members.size());
  for (QLXMember* member : members) {
    // member is captured by value because the loop variable moves on while the thread starts.
    // Without launch::async the library could defer a task until get() and so handle the loggers
    // one after another.
    tasks.push_back(std::async(std::launch::async, [member, &work] {
      try {
        return work(*member);
      } catch (...) {
        return false;
      }
    }));
  }
  std::vector<bool> results;
  for (auto& task : tasks) results.push_back(task.get());
  return results;
}

}  // namespace LoggerConfigurationHelpers

// " 123x" gives 123, "-1" gives -1 and "abc" gives 0. A missing number is thus the same as a
// written zero, which resolveTargets may take for the first logger.
int64_t LoggerConfiguration::parseMainboardNumber(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  // Digits beyond what a mainboard number can be name no logger either way; stop growing.
  constexpr int64_t kLimit = int64_t{1} << 40;
  // The cast is needed because isdigit is undefined for negative char values.
  for (; std::isdigit(static_cast<unsigned char>(*p)) != 0; ++p) {
    // value is below 2^40 before the step, so it ends near 1.1e13 at most and cannot overflow.
    // Further digits are consumed but ignored; the result is already larger than any 32-bit
    // number.
    if (value < kLimit) value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

int32_t LoggerConfiguration::read(const std::string& targetPath) {
  return GuardedOperation::run(host_, {kReadMethod, "Unknown exception occurred!", false}, [&] {
    ExistingTarget existing(targetPath);
    switch (existing.decide(false, [this](const std::string& path) { return host_.onFileExists(path); })) {
      case ExistingTarget::Decision::kCancel:
        host_.setLastError(kErrorCancelled, "getConfig: " + targetPath + " exists");
        return 0;
      case ExistingTarget::Decision::kReplace: {
        std::string why;
        // The old archive must be out of the way before the save starts; if it cannot be moved,
        // nothing is read from the device.
        if (!existing.setAside(why)) {
          host_.setLastError(kErrorFileExists, why);
          return 0;
        }
        break;
      }
      default:
        break;
    }
    // The outcome of the save alone decides the return value; finish is told of it so that it can
    // complete the handling of the old archive.
    const bool written = host_.saveDeviceConfiguration(targetPath);
    (void)existing.finish(written);
    return written ? 1 : 0;
  });
}

// Covering every member rests on two checks together: reconfigure has made count equal to the
// number of members, and here no member may occur twice. With members 11 and 12, the pairs 11 and
// 11 fail at the second pair, so 12 cannot be left out unnoticed.
bool LoggerConfiguration::resolveTargets(const std::vector<QLXMember*>& members, int32_t count,
                                         const LoggerConfigurationPair* pairs, std::vector<Target>& targets) {
  const auto refuse = [this](const std::string& text) {
    host_.logError(kReconfigMethod, text);
    host_.setLastError(kErrorConfigurationMismatch, text);
    return false;
  };
  if (pairs == nullptr && count > 0) return refuse(kMismatchText);
  std::set<QLXMember*> seen;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t number = parseMainboardNumber(pairs[i].logger.mainboardNumber);
    QLXMember* member = nullptr;
    for (QLXMember* m : members) {
      // Compared in 64 bits, so that a negative number from the text cannot match a large unsigned
      // one.
      if (static_cast<int64_t>(m->getMainboardNumber()) == number) member = m;
    }
    // As the member list looks numbers up: 0 and -1 stand for the first logger.
    if (member == nullptr && (number == 0 || number == -1) && !members.empty()) member = members.front();
    if (member == nullptr) {
      return refuse("A configuration was passed for mainboard number " + std::to_string(number) +
                    ", which no logger of the client has");
    }
    // The member is tested and not the number, since "0" and the first logger's real number can
    // name the same logger.
    if (!seen.insert(member).second) {
      return refuse("Two configurations passed for the logger with mainboard number " + std::to_string(number));
    }
    if (pairs[i].archivePath == nullptr || *pairs[i].archivePath == '\0') {
      return refuse("No configuration archive passed for the logger with mainboard number " + std::to_string(number));
    }
    targets.push_back({member, pairs[i].archivePath, member->getMainboardNumber()});
  }
  return true;
}

void LoggerConfiguration::takeMemberError(QLXMember& member, const std::string& note) {
  std::string text;
  const int32_t code = member.takeLastError(text);
  host_.setLastError(code, text.empty() ? note : text + "\n" + note);
}

// Needs each member at most once in targets, because the archives are looked up by member. The map
// is filled before the threads start and only read by them, so it needs no lock.
bool LoggerConfiguration::uploadAll(const std::vector<Target>& targets) {
  std::vector<QLXMember*> members;
  std::map<QLXMember*, std::string> archives;
  for (const Target& t : targets) {
    members.push_back(t.member);
    archives[t.member] = t.archive;
  }
  const std::vector<bool> uploaded = LoggerConfigurationHelpers::runPerTarget(
      members, [&archives](QLXMember& m) { return m.uploadConfigFile(archives.at(&m)); });
  std::vector<uint32_t> failed;
  std::vector<uint32_t> unused;
  // uploaded[i] belongs to targets[i]. With 11 uploaded and 12 failed, unused holds 11 and failed
  // holds 12.
  for (size_t i = 0; i < targets.size(); ++i) (uploaded[i] ? unused : failed).push_back(targets[i].mainboardNumber);
  if (failed.empty()) return true;
  std::string note = "No logger was reconfigured: the upload failed on " + LoggerConfigurationHelpers::joinNumbers(failed) + ".";
  if (!unused.empty()) {
    note += " The new configuration lies uploaded but not installed on " + LoggerConfigurationHelpers::joinNumbers(unused) + ".";
  }
  // Each failed member's own error is taken over, all with the same note, so the list of loggers
  // is complete whichever error the caller sees.
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!uploaded[i]) takeMemberError(*targets[i].member, note);
  }
  return false;
}

bool LoggerConfiguration::switchAll(const std::vector<Target>& targets, const std::string& displayText) {
  // The master of a cluster carries the others' connections: it switches last and alone.
  const Target* master = nullptr;
  std::vector<const Target*> others;
  for (const Target& t : targets) {
    if (t.member->isMaster()) {
      master = &t;
    } else {
      others.push_back(&t);
    }
  }
  std::vector<QLXMember*> members;
  for (const Target* t : others) members.push_back(t->member);
  std::vector<bool> switched = LoggerConfigurationHelpers::runPerTarget(
      members, [&displayText](QLXMember& m) { return m.reconfigLogger(displayText); });
  // order and switched must grow in step. For targets 11 (master), 12 and 13, order becomes 12,
  // 13, 11, and the master's result is appended last to match.
  std::vector<const Target*> order = others;
  if (master != nullptr) {
    bool ok = false;
    try {
      // The master is told to switch even when another logger refused: the others may have
      // switched already. An exception counts as a refusal, as it does in runPerTarget.
      ok = master->member->reconfigLogger(displayText);
    } catch (...) {
      ok = false;
    }
    order.push_back(master);
    switched.push_back(ok);
  }
  std::vector<uint32_t> done;
  std::vector<uint32_t> refused;
  for (size_t i = 0; i < order.size(); ++i) (switched[i] ? done : refused).push_back(order[i]->mainboardNumber);
  if (refused.empty()) return true;
  std::string note = "Not reconfigured: " + LoggerConfigurationHelpers::joinNumbers(refused) + ".";
  if (!done.empty()) note += " Reconfigured: " + LoggerConfigurationHelpers::joinNumbers(done) + ".";
  for (size_t i = 0; i < order.size(); ++i) {
    if (!switched[i]) takeMemberError(*order[i]->member, note);
  }
  return false;
}

int32_t LoggerConfiguration::reconfigure(int32_t count, const LoggerConfigurationPair* pairs, const char* displayText) {
  const std::vector<QLXMember*> members = host_.configurationMembers();
  // One configuration per member, a single logger counting as a list of one.
  if (count != static_cast<int64_t>(members.size())) {
    host_.logError(kReconfigMethod, "KRNXClient was created for " + std::to_string(members.size()) +
                                        " members. Only " + std::to_string(count) + " configurations passed");
    host_.setLastError(kErrorConfigurationMismatch, kMismatchText);
    return 0;
  }
  if (!host_.checkConnection()) return 0;
  std::vector<Target> targets;
  if (!resolveTargets(members, count, pairs, targets)) return 0;
  if (!uploadAll(targets)) return 0;
  return switchAll(targets, displayText == nullptr ? std::string() : std::string(displayText)) ? 1 : 0;
}

// Members reset before a refusal stay reset; the last error is that of the member that refused.
int32_t LoggerConfiguration::setDefault() {
  if (!host_.checkConnection()) return 0;
  for (QLXMember* member : host_.configurationMembers()) {
    if (!member->setDefaultConfig()) {
      std::string text;
      const int32_t code = member->takeLastError(text);
      host_.setLastError(code, text);
      return 0;
    }
  }
  return 1;
}
