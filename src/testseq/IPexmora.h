#pragma once

#include <cstddef>
#include <cstdint>

// The records handed to the host are those of the public header. Their layout is fixed
// (64-bit, little-endian) and every text pointer points into the client object.
#include "Pexmora/Pexmora.h"

static_assert(sizeof(ServerVersions) == 24);
static_assert(sizeof(ScriptVariable) == 48 && offsetof(ScriptVariable, indexText) == 8 &&
              offsetof(ScriptVariable, secondText) == 32 && offsetof(ScriptVariable, number) == 40);
static_assert(sizeof(RuntimeError) == 48 && offsetof(RuntimeError, firstText) == 8 &&
              offsetof(RuntimeError, secondNumber) == 16 && offsetof(RuntimeError, thirdNumber) == 20 &&
              offsetof(RuntimeError, secondText) == 24 && offsetof(RuntimeError, fourthText) == 40);

// The client of the test-sequence runtime server. The slot order of the operations is part of
// the host interface. Objects are destroyed only through releaseIPexmora, so there is no
// virtual destructor.
class IPexmora {
 public:
  virtual bool connectServer() = 0;
  virtual ServerVersions getVersions() = 0;
  virtual bool setLogLevel(int level) = 0;
  virtual int startScriptByProject(const char* first, const char* second, const char* third, const char* fourth,
                                   const char* fifth) = 0;
  virtual int getExecutionStatus() = 0;
  virtual bool abortScript() = 0;
  virtual int getVariableCount(int n) = 0;
  virtual ScriptVariable getVariableByIndex(int n, int index) = 0;
  virtual ScriptVariable getVariableByName(int n, const char* name) = 0;
  virtual bool setStringVariableByName(const char* name, const char* value) = 0;
  virtual bool setIntegerVariableByName(const char* name, int value) = 0;
  virtual RuntimeError* getRuntimeErrors(int* count) = 0;
  virtual int quitServer() = 0;
  virtual int waitForFinish() = 0;
  virtual const char* getLastErrorMsg() = 0;

 protected:
  ~IPexmora() = default;
};
