#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "testseq/IPexmora.h"

// The exported functions of the test-sequence client library. Every function but
// createIPexmora takes a client made by createIPexmora and not yet released; a null client
// gives the failure result. No exception leaves these functions.
extern "C" {

KRNX_EXPORT IPexmora* createIPexmora(int32_t port);
KRNX_EXPORT void releaseIPexmora(IPexmora* client);
KRNX_EXPORT bool connectServer(IPexmora* client);
KRNX_EXPORT ServerVersions getVersions(IPexmora* client);
KRNX_EXPORT bool setLogLevel(IPexmora* client, int level);
KRNX_EXPORT int startScriptByProject(IPexmora* client, const char* first, const char* second, const char* third,
                                     const char* fourth, const char* fifth);
KRNX_EXPORT int getExecutionStatus(IPexmora* client);
KRNX_EXPORT bool abortScript(IPexmora* client);
KRNX_EXPORT int getVariableCount(IPexmora* client, int n);
KRNX_EXPORT ScriptVariable getVariableByIndex(IPexmora* client, int n, int index);
KRNX_EXPORT ScriptVariable getVariableByName(IPexmora* client, int n, const char* name);
KRNX_EXPORT bool setStringVariableByName(IPexmora* client, const char* name, const char* value);
KRNX_EXPORT bool setIntegerVariableByName(IPexmora* client, const char* name, int value);
KRNX_EXPORT RuntimeError* getRuntimeErrors(IPexmora* client, int* count);
KRNX_EXPORT int quitServer(IPexmora* client);
KRNX_EXPORT int waitForFinish(IPexmora* client);
KRNX_EXPORT const char* getLastErrorMsg(IPexmora* client);

}  // extern "C"
