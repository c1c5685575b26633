/* A small C host of the client library: it uses only the public header. It prints what it
   got, one line each, so that the tests can compare; "crash" makes it die of a memory fault. */
#include <KRNXClientLib/KRNXClientLib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void crash(void) {
  /* Not null: the null check of the undefined-behaviour sanitizer would end the host first. */
  volatile int* volatile nowhere = (volatile int*)(uintptr_t)64;
  *nowhere = 1;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "crash") == 0) {
    printf("version %s\n", getLibVersion());
    fflush(stdout);
    crash();
    return 0;
  }
  printf("version %s\n", getLibVersion());

  IKRNXClient* client = getKRNXClient("c-host");
  printf("instance %s\n", getInstanceName(client));
  /* A set that is not there: taken, but the client cannot be initialised from it; reading the
     error clears it. */
  printf("offline %d initialize %d\n", (int)setOfflineData(client, "/nonexistent/set"), initialize(client));
  ErrorInfo error = getLastError(client);
  printf("error pending %d text %d\n", error.code != 0, error.text != NULL && error.text[0] != '\0');
  error = getLastError(client);
  printf("error after reading %d [%s]\n", (int)error.code, error.text);
  release(client);
  /* A released handle is refused, not used. */
  printf("released [%s]\n", getInstanceName(client));
  release(client);
  printf("dead handle initialize %d error %d\n", initialize(client), (int)getLastError(client).code);

  KRNXClientInterfaces views = getKRNXClient3("host", "sub");
  printf("views %d\n", views.client != NULL && views.functions != NULL);
  release(views.client);

  OnlineLoggerInfo info = createEmptyOnlineLoggerInfo();
  printf("ports %u %u %u %u network %d name [%s]\n", (unsigned)info.tcpPort, (unsigned)info.udpPort,
         (unsigned)info.ftpPort, (unsigned)info.sfpPort, (int)info.qlxNetworkId, info.name);

  IClientProperties* properties = createNewClientProperties();
  printf("properties %d\n", properties != NULL);
  freeClientPropertiesMemory(properties);
  freeClientPropertiesMemory(properties);

  char cipher[256];
  strncpy(cipher, encryptData("plain C host", 0), sizeof cipher - 1);
  cipher[sizeof cipher - 1] = '\0';
  printf("round trip [%s]\n", decryptData(cipher, 0));
  return 0;
}
