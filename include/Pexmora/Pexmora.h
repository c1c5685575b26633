#ifndef PEXMORA_PEXMORA_H
#define PEXMORA_PEXMORA_H

/* The functions a host calls in the test-sequence client library, libPexmora.so. Plain C: a C
   or C++ host includes this header and links the library; nothing else of it is visible.

   The library drives a test-sequence runtime server on the same machine over one TCP
   connection to 127.0.0.1: it starts a script of a project, asks for and waits for its
   execution state, aborts it, counts, reads and sets its variables, reads its runtime errors,
   sets the server's log level, reads the server's versions and asks the server to quit.

   Order of use: createIPexmora (port) -> connectServer -> any of the commands, as often as
   needed, one at a time (each sends one request and waits for its whole reply) -> quitServer
   -> releaseIPexmora.

   Conventions of every function below:
   - The first argument of every function but createIPexmora is a client made by
     createIPexmora and not yet released. A null client gives the function's failure result
     (and getLastErrorMsg the text "No client object given").
   - A client serves one thread at a time; the host serialises its calls on one client.
   - Texts go in as NUL-terminated 8-bit texts and are sent as they are. A null text where a
     text is asked for fails the call with a text in getLastErrorMsg.
   - Texts that come out belong to the client: the host never frees them. Each stays valid
     until the next call that refills the same texts (named beside the function) or until
     releaseIPexmora. The server's texts arrive as UTF-8 and are handed out in Windows code
     page 1252 ("?" for a character the code page does not have); bytes that are not UTF-8
     come out as they arrived.
   - Failure results: false, -1, null pointers or an empty record. A failed send or a reply
     that is not the command's (wrong reply code, cut short, not within 60 s) sets the text
     of getLastErrorMsg and closes the connection, since what follows on it could no longer
     be told apart from the next reply: call connectServer again to go on. No call throws or
     ends the process. */

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define PEXMORA_API __attribute__((visibility("default")))
#else
#define PEXMORA_API
#endif

#ifdef __cplusplus
class IPexmora;
extern "C" {
#else
/* Opaque handle of one client: a host only passes it back. */
typedef struct IPexmora IPexmora;
#endif

/* The three texts of the server's last version reply; null pointers when none was read. */
typedef struct ServerVersions {
  const char* version1;
  const char* version2;
  const char* version3;
} ServerVersions;

/* One variable of the running script. valid is true when the record was read; then name,
   firstText and secondText point to its texts and number is its number. indexText is set
   only by getVariableByIndex (null after getVariableByName). An empty record (valid false,
   null pointers, number -1) is the failure result. */
typedef struct ScriptVariable {
  bool valid;
  const char* indexText;
  const char* name;
  const char* firstText;
  const char* secondText;
  int32_t number;
} ScriptVariable;

/* One runtime error of the running script, fields in the server's order. */
typedef struct RuntimeError {
  int32_t firstNumber;
  const char* firstText;
  int32_t secondNumber;
  int32_t thirdNumber;
  const char* secondText;
  const char* thirdText;
  const char* fourthText;
} RuntimeError;

/* ---- Client ------------------------------------------------------------------------------ */

/* A new client for the server's TCP port on 127.0.0.1 (taken modulo 65536); not connected.
   Null only when memory runs out. */
PEXMORA_API IPexmora* createIPexmora(int32_t port);
/* Destroys the client and closes its connection if one is open; the server is not told. A
   null client is ignored. */
PEXMORA_API void releaseIPexmora(IPexmora* client);
/* Connects to the server (waiting at most 5 s); true when connected. Sets no text on failure. */
PEXMORA_API bool connectServer(IPexmora* client);
/* Asks the server to quit and closes the connection: 0 when it was closed, -1 when the server
   did not confirm (the connection is closed then too), else the system's error number of the
   failed close. Commands after it fail with a failed send until connectServer is called. */
PEXMORA_API int quitServer(IPexmora* client);
/* The text of the last failure; the empty text while none happened. Replaced by every failure
   that sets a text, never cleared. Valid until the next such failure or releaseIPexmora. */
PEXMORA_API const char* getLastErrorMsg(IPexmora* client);

/* ---- Server ------------------------------------------------------------------------------ */

/* The server's three version texts, valid until the next getVersions; null pointers when the
   call failed or the server sent no versions. */
PEXMORA_API ServerVersions getVersions(IPexmora* client);
/* Sets the server's log level; true when the server confirmed the command. */
PEXMORA_API bool setLogLevel(IPexmora* client, int level);

/* ---- Script ------------------------------------------------------------------------------ */

/* Starts a script of a project; the five texts go to the server in the order given and their
   meaning is the server's. Returns the server's result, -1 when the call failed or the server
   did not start the script. */
PEXMORA_API int startScriptByProject(IPexmora* client, const char* first, const char* second, const char* third,
                                     const char* fourth, const char* fifth);
/* The script's execution state as the server numbers it (0: finished); -1 on failure. */
PEXMORA_API int getExecutionStatus(IPexmora* client);
/* Asks the state every 500 ms until it is 0 and returns 0; returns -1 at once when a query
   fails (its text is in getLastErrorMsg). */
PEXMORA_API int waitForFinish(IPexmora* client);
/* Aborts the running script; true when the server confirmed the command. */
PEXMORA_API bool abortScript(IPexmora* client);
/* The script's runtime errors: a pointer to the first of *count records (in the server's
   order), valid until the next getRuntimeErrors. *count is 0 and the result null when there
   are none; *count is -1 and the result null when the call failed. count may be null. */
PEXMORA_API RuntimeError* getRuntimeErrors(IPexmora* client, int* count);

/* ---- Variables ---------------------------------------------------------------------------- */

/* The number of variables in the server's list n (n is passed on as given); -1 on failure. */
PEXMORA_API int getVariableCount(IPexmora* client, int n);
/* Variable index of list n; its texts stay valid until the next getVariableByIndex or
   getVariableByName. The empty record on failure. */
PEXMORA_API ScriptVariable getVariableByIndex(IPexmora* client, int n, int index);
/* The variable of list n with the given name (name points to the client's copy of it); texts
   valid as for getVariableByIndex. The empty record on failure. */
PEXMORA_API ScriptVariable getVariableByName(IPexmora* client, int n, const char* name);
/* Sets a variable to a text or an integer; true when the server answered with success. */
PEXMORA_API bool setStringVariableByName(IPexmora* client, const char* name, const char* value);
PEXMORA_API bool setIntegerVariableByName(IPexmora* client, const char* name, int value);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* PEXMORA_PEXMORA_H */
