/* An example host of the test-sequence client library: it drives a test-sequence runtime server
   on this machine through one whole session, using only include/Pexmora/Pexmora.h.

     krnx_pexmora_host PORT

   It connects, prints the server's versions, sets the server's log level, starts a script,
   waits until it has finished, lists the variables of list 1, reads one by name and sets two,
   prints the script's runtime errors and asks the server to quit. One line per step on
   standard output; a step that fails prints the step and the library's error text on standard
   error. The project's simulated server (tests/support, fake_testseq_server) answers such a
   session.

   Exit status: 0 done, 1 a step failed, 2 usage. */
#include <Pexmora/Pexmora.h>

#include <stdio.h>
#include <stdlib.h>

/* The list of variables the host reads; its meaning is the server's. */
enum { VARIABLE_LIST = 1 };

static const char* text(const char* value) { return value == NULL ? "" : value; }

static int fail(IPexmora* client, const char* step) {
  fprintf(stderr, "%s failed: %s\n", step, text(getLastErrorMsg(client)));
  releaseIPexmora(client);
  return 1;
}

int main(int argc, char** argv) {
  IPexmora* client;
  ServerVersions versions;
  ScriptVariable variable;
  RuntimeError* errors;
  int count;
  int i;
  long port;
  char* end;
  if (argc != 2) {
    fprintf(stderr, "usage: krnx_pexmora_host PORT\n");
    return 2;
  }
  port = strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || port <= 0 || port > 65535) {
    fprintf(stderr, "usage: krnx_pexmora_host PORT (1 to 65535)\n");
    return 2;
  }

  client = createIPexmora((int32_t)port);
  if (client == NULL) {
    fprintf(stderr, "no client: out of memory\n");
    return 1;
  }
  if (!connectServer(client)) return fail(client, "connectServer");
  printf("connected\n");

  versions = getVersions(client);
  if (versions.version1 == NULL) return fail(client, "getVersions");
  printf("versions %s | %s | %s\n", versions.version1, text(versions.version2), text(versions.version3));
  if (!setLogLevel(client, 2)) return fail(client, "setLogLevel");
  printf("log level 2\n");

  /* Project, package, document, procedure and an empty parameter text. */
  if (startScriptByProject(client, "Demo", "Checks", "Gearbox", "main", "") == -1)
    return fail(client, "startScriptByProject");
  printf("script started\n");
  if (waitForFinish(client) != 0) return fail(client, "waitForFinish");
  printf("script finished, state %d\n", getExecutionStatus(client));

  count = getVariableCount(client, VARIABLE_LIST);
  if (count < 0) return fail(client, "getVariableCount");
  printf("%d variables\n", count);
  for (i = 0; i < count; ++i) {
    variable = getVariableByIndex(client, VARIABLE_LIST, i);
    if (!variable.valid) return fail(client, "getVariableByIndex");
    printf("variable %s %s (%s) = %s\n", text(variable.indexText), text(variable.name), text(variable.firstText),
           text(variable.secondText));
  }
  variable = getVariableByName(client, VARIABLE_LIST, "Speed");
  if (!variable.valid) return fail(client, "getVariableByName");
  printf("Speed (%s) = %s\n", text(variable.firstText), text(variable.secondText));
  if (!setIntegerVariableByName(client, "Speed", 50)) return fail(client, "setIntegerVariableByName");
  if (!setStringVariableByName(client, "Driver", "Grace")) return fail(client, "setStringVariableByName");
  printf("set Speed = 50, Driver = Grace\n");

  errors = getRuntimeErrors(client, &count);
  if (count < 0) return fail(client, "getRuntimeErrors");
  printf("%d runtime errors\n", count);
  for (i = 0; i < count; ++i)
    printf("runtime error %d %s at %d:%d in %s / %s: %s\n", (int)errors[i].firstNumber, text(errors[i].firstText),
           (int)errors[i].secondNumber, (int)errors[i].thirdNumber, text(errors[i].secondText),
           text(errors[i].thirdText), text(errors[i].fourthText));

  if (quitServer(client) != 0) return fail(client, "quitServer");
  printf("server quit\n");
  releaseIPexmora(client);
  return 0;
}
