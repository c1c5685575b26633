/* A C host of the client library's functions on recorded data; it uses only the public header.
   Arguments: an offline data set, the path of a new set, the library's temporary folder. It
   prints what it got, one line each, so that the tests can compare. It switches the Java client
   mode on, which holds for the rest of the process: it runs alone. It includes the data
   header alone, which brings the main header with it. */
#include <KRNXClientLib/KRNXDataOperations.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  KRNXClientInterfaces views;
  DataSpan all;
  ErrorInfo error;
  int result;
  if (argc < 4) return 2;
  setTempDir(argv[3]);
  views = getKRNXClient3("c-host", "");
  result = setOfflineData(views.client, argv[1]);
  printf("offline %d initialize %d\n", result, initialize(views.client));

  all.type = KRNX_DATA_SPAN_TIME;
  all.start = 0;
  all.end = UINT64_MAX;
  all.extra = 0;
  /* An offline client downloads only for a Java host. */
  result = downloadDataSpans(views.client, 1, &all, argv[2], 0);
  printf("before %d error %d\n", result, (int)getLastError(views.client).code);
  setQDJavaClientMode();
  setQDJavaClientMode();
  result = downloadDataSpans(views.client, 1, &all, argv[2], 0);
  error = getLastError(views.client);
  printf("after %d error %d\n", result, (int)error.code);
  printf("stored where asked %d\n", strcmp(getLastDownloadedOfflinePath(views.functions), argv[2]) == 0);
  release(views.client);

  /* Refused handles give what the header says. */
  error = getDownloadError(views.client, 0);
  printf("dead errors %d code %d text %s path [%s]\n", getNumDownloadErrors(views.client), (int)error.code,
         error.text == NULL ? "null" : error.text, getLastDownloadedOfflinePath(views.functions));
  printf("one address %d\n", (int)checkConnectionString("10.0.0.5"));
  return 0;
}
