/*
 * Deletes recorded data from a cluster's loggers, either everything at once or chosen spans and
 * sections. Deleting everything walks the members one after another on the calling thread. The
 * other two requests are first turned from cluster ids or times into one span list per member, and
 * deleteOnMembers then runs one task for each list. On both routes the deletion rights of the
 * members concerned are settled before the first logger deletes, so a refusal leaves all data in
 * place. Once deletion has begun, one member's failure does not stop the others, but it makes the
 * result false.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "device/ClusterSpanMapper.h"
#include "device/MemberTaskRunner.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/QLXRdbWrapper.h"

namespace {

constexpr size_t kQLXDeviceInterfaceDeleteMaxSpansPerCall = 65535;

// One member's deletion, on a task thread. The member takes a 16-bit count of spans, so a
// longer list goes in several calls; the first failure ends the task.
bool qlxDeviceInterfaceDeleteOnMember(QLXMember& member, const std::vector<DataSpan>& spans) {
  bool ok = true;
  // With 70000 spans the first pass sends 0 to 65534 and the second the remaining 4465. An empty
  // list makes no call and counts as success.
  for (size_t from = 0; ok && from < spans.size(); from += kQLXDeviceInterfaceDeleteMaxSpansPerCall) {
    const size_t to = std::min(spans.size(), from + kQLXDeviceInterfaceDeleteMaxSpansPerCall);
    const std::vector<DataSpan> part(spans.begin() + static_cast<std::ptrdiff_t>(from),
                                     spans.begin() + static_cast<std::ptrdiff_t>(to));
    // The cast loses nothing, because a part never holds more than 65535 spans, the largest
    // uint16_t.
    ok = member.deleteDataWithRightCheck(static_cast<uint16_t>(part.size()), part, true);
  }
  return ok;
}

}  // namespace

// A member without active password protection passes at once; the user right is looked up only for
// a protected mainboard number.
bool QLXDeviceInterface::checkDeleteRight(QLXMember& member) {
  const PasswordHandler::Table passwords = QLXMember::getPasswordFiles();
  if (!PasswordHandler::isPasswordProtectionActive(passwords, member.getMainboardNumber())) return true;
  return member.checkUserRight(PWD_RM_DATA);
}

bool QLXDeviceInterface::deleteAllData() {
  if (members_ == nullptr || !members_->ensureAllConnected()) {
    setLastError(kErrorNotConnected, "");
    return false;
  }
  // Every right is settled before any logger deletes anything.
  for (const auto& member : *members_) {
    if (!checkDeleteRight(*member)) return false;
  }
  // Sent only after the rights loop, so a refusal leaves no message on the loggers.
  for (const auto& member : *members_) member->sendRemoteControlText("Delete data...");
  bool result = true;
  for (const auto& member : *members_) {
    if (!member->deleteAllData()) {
      takeMemberFailure(*member);
      result = false;
    }
  }
  const char* text = result ? "Data deletion       finished" : "Data deletion       failed";
  // The text reports the joint result: if one member of three fails, all three are told that the
  // deletion failed.
  for (const auto& member : *members_) member->sendRemoteControlText(text);
  return result;
}

bool QLXDeviceInterface::deleteData(uint16_t count, const DataSpan* spans) {
  logInfo("QLXDeviceInterface::deleteData", "");
  if (members_ == nullptr || !members_->ensureAllConnected()) {
    setLastError(kErrorNotConnected, "");
    return false;
  }
  std::vector<DataSpan> requested;
  // A null pointer gives an empty list whatever the count says.
  if (spans != nullptr) requested.assign(spans, spans + count);

  ClusterSpanMapper mapper;
  for (const auto& member : *members_) {
    // The order matters: spansOf below is asked by position, so both loops must walk the members
    // in the same order.
    mapper.addMember(member->getMainboardNumber(), member->getRdbWrapper().getTraceBlockTblPtr());
  }
  for (const DataSpan& span : requested) {
    // A span of neither type is passed over without an error.
    if (span.type == DataSpan::kIdRange) {
      mapper.map(rdb_->getTraceBlockTblForIdSpan(span.start, span.end, nullptr));
    } else if (span.type == DataSpan::kTimeSpan) {
      mapper.map(rdb_->getTraceBlockTblForTimeSpan(span.start, span.end, nullptr));
    }
  }
  MemberSpanLists lists;
  size_t index = 0;
  for (const auto& member : *members_) {
    // The index advances for members with no spans too; otherwise later members would get their
    // neighbour's list.
    const std::vector<DataSpan>& own = mapper.spansOf(index++);
    if (!own.empty()) lists.emplace_back(member.get(), own);
  }
  return deleteOnMembers(lists);
}

// The connections are not checked first: each member's deletion does that itself.
bool QLXDeviceInterface::deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) {
  // An empty request succeeds before the offline check.
  if (count == 0 || startUpIds == nullptr) return true;
  if (refuseOfflineMembers()) return false;
  std::vector<DataSpan> sections;
  sections.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    sections.push_back(DataSpan{DataSpan::kIdRange, startUpIds[i], rdb_->findShutDownEntryId(startUpIds[i]), 0});
  }
  MemberSpanLists lists = calculateSectionsStartIdOnQLXDevices(sections);
  // Bound by reference so that the new ends land in the lists passed on. Each end is looked up in
  // the member's own database from the start already set there.
  for (auto& [member, own] : lists) {
    for (DataSpan& span : own) span.end = member->getRdbWrapper().findShutDownEntryId(span.start);
  }
  return deleteOnMembers(lists);
}

bool QLXDeviceInterface::deleteOnMembers(const MemberSpanLists& lists) {
  const auto listed = [&lists](const QLXMember* member) {
    return std::any_of(lists.begin(), lists.end(), [member](const auto& entry) { return entry.first == member; });
  };
  if (members_ != nullptr) {
    // The joint progress ends with the members that work.
    for (const auto& member : *members_) {
      if (!listed(member.get())) member->setProgressParticipation(false);
    }
  }
  // Rights may ask the user, through the client, on this thread only; all before any task.
  for (const auto& entry : lists) {
    if (!checkDeleteRight(*entry.first)) return false;
  }

  // Each task works on a copy of its member's list, so the caller's lists may go meanwhile.
  std::vector<QLXMember*> workers;
  // Runs parallel to workers: the task with index i uses entry i of both, so they must be filled
  // together and stay unchanged while tasks run.
  std::vector<std::vector<DataSpan>> spans;
  for (const auto& [member, own] : lists) {
    workers.push_back(member);
    spans.push_back(own);
  }
  const std::vector<MemberTaskRunner::Outcome> outcomes = MemberTaskRunner::run(
      workers, [&workers, &spans](size_t i) { return qlxDeviceInterfaceDeleteOnMember(*workers[i], spans[i]); });

  bool result = true;
  // Failures are taken over here, after the run and on the calling thread, so tasks never write
  // the interface's last error themselves.
  for (const MemberTaskRunner::Outcome& outcome : outcomes) {
    if (outcome.ok) continue;
    result = false;
    if (outcome.threw) {
      setLastError(kErrorException, MemberTaskRunner::exceptionText(outcome.exceptionText));
    } else {
      takeMemberFailure(*outcome.member);
    }
  }
  return result;
}
