/* A C host of the CCP/XCP set-up; it uses only the public headers. Arguments: the folder of
   CCPXCPMeasurement.xml and CCPXCPConfiguration.xml (without their schemas: the library
   takes its own), the DBC folder, the library's temporary folder. It prints the result and the
   last error on one line. */
#include <KRNXClientLib/KRNXClientLib.h>
#include <KRNXClientLib/KRNXDataOperations.h>

#include <stdio.h>

int main(int argc, char** argv) {
  KRNXClientInterfaces views;
  ErrorInfo error;
  int result;
  if (argc < 4) return 2;
  setTempDir(argv[3]);
  views = getKRNXClient3("ccpxcp-host", "");
  result = createCCPXCPDbcFiles(views.client, argv[2], "unused", argv[1]);
  error = getLastError(views.client);
  printf("dbc %d error %d %s\n", result, (int)error.code, error.text == NULL ? "" : error.text);
  release(views.client);
  return result == 1 ? 0 : 1;
}
