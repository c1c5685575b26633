// The exported functions of the test-sequence client library, as its public header declares
// them. No exception leaves these functions.
#include "Pexmora/Pexmora.h"

#include "testseq/Pexmora.h"

namespace {

// Runs one operation; a missing client or an exception (only memory exhaustion can raise one)
// gives the failure result.
template <class Result, class Operation>
Result guarded(IPexmora* client, Result failure, Operation operation) {
  // The failure value also fixes the result type, which is why callers with a pointer result cast
  // theirs. The operation runs before guarded returns, so the lambdas may capture their arguments
  // by reference.
  if (client == nullptr) return failure;
  try {
    return operation(*client);
  } catch (...) {
    return failure;
  }
}

// Returned by value, so the host gets its own copy of the null pointers.
constexpr ServerVersions kNoVersions{nullptr, nullptr, nullptr};
// Has the same values as the empty record Pexmora itself returns, so the host sees one form of
// failure.
constexpr ScriptVariable kNoVariable{false, nullptr, nullptr, nullptr, nullptr, -1};

}  // namespace

extern "C" {

// Gives null when the object cannot be created. The client starts unconnected: connectServer comes
// next.
IPexmora* createIPexmora(int32_t port) {
  try {
    return new testseq::Pexmora(port);
  } catch (...) {
    return nullptr;
  }
}

// The cast is needed because the interface's destructor is protected and not virtual. Null is
// accepted, as delete ignores it. Every text and record pointer obtained from the client ends
// here.
void releaseIPexmora(IPexmora* client) {
  // Every IPexmora the library hands out is a Pexmora.
  delete static_cast<testseq::Pexmora*>(client);
}

bool connectServer(IPexmora* client) {
  return guarded(client, false, [](IPexmora& c) { return c.connectServer(); });
}

ServerVersions getVersions(IPexmora* client) {
  return guarded(client, kNoVersions, [](IPexmora& c) { return c.getVersions(); });
}

bool setLogLevel(IPexmora* client, int level) {
  return guarded(client, false, [&](IPexmora& c) { return c.setLogLevel(level); });
}

int startScriptByProject(IPexmora* client, const char* first, const char* second, const char* third,
                         const char* fourth, const char* fifth) {
  return guarded(client, -1,
                 [&](IPexmora& c) { return c.startScriptByProject(first, second, third, fourth, fifth); });
}

int getExecutionStatus(IPexmora* client) {
  return guarded(client, -1, [](IPexmora& c) { return c.getExecutionStatus(); });
}

bool abortScript(IPexmora* client) {
  return guarded(client, false, [](IPexmora& c) { return c.abortScript(); });
}

int getVariableCount(IPexmora* client, int n) {
  return guarded(client, -1, [&](IPexmora& c) { return c.getVariableCount(n); });
}

ScriptVariable getVariableByIndex(IPexmora* client, int n, int index) {
  return guarded(client, kNoVariable, [&](IPexmora& c) { return c.getVariableByIndex(n, index); });
}

ScriptVariable getVariableByName(IPexmora* client, int n, const char* name) {
  return guarded(client, kNoVariable, [&](IPexmora& c) { return c.getVariableByName(n, name); });
}

bool setStringVariableByName(IPexmora* client, const char* name, const char* value) {
  return guarded(client, false, [&](IPexmora& c) { return c.setStringVariableByName(name, value); });
}

bool setIntegerVariableByName(IPexmora* client, const char* name, int value) {
  return guarded(client, false, [&](IPexmora& c) { return c.setIntegerVariableByName(name, value); });
}

RuntimeError* getRuntimeErrors(IPexmora* client, int* count) {
  // Without a client the method that presets the count never runs, so the -1 is set here. With
  // one, getRuntimeErrors sets it before anything can fail.
  if (client == nullptr && count != nullptr) *count = -1;
  return guarded(client, static_cast<RuntimeError*>(nullptr), [&](IPexmora& c) { return c.getRuntimeErrors(count); });
}

int quitServer(IPexmora* client) {
  return guarded(client, -1, [](IPexmora& c) { return c.quitServer(); });
}

// Returns -1 at once for a null client; otherwise it holds the calling thread until the script
// ends or a query fails.
int waitForFinish(IPexmora* client) {
  return guarded(client, -1, [](IPexmora& c) { return c.waitForFinish(); });
}

const char* getLastErrorMsg(IPexmora* client) {
  // Static, so the pointer stays valid after the return and, unlike a client's own text, is never
  // replaced.
  static const char kNoClient[] = "No client object given";
  return guarded(client, static_cast<const char*>(kNoClient), [](IPexmora& c) { return c.getLastErrorMsg(); });
}

}  // extern "C"
