/* A C host of the complex filter; it uses only the public headers. Arguments: an offline data
   set, a settings folder or archive, the target folder, the library's temporary folder. It
   prints the run's result, the last error and the conversion errors, one line each. */
#include <KRNXClientLib/KRNXClientOperations.h>
#include <KRNXClientLib/KRNXDataOperations.h>

#include <stdio.h>

int main(int argc, char** argv) {
  KRNXClientInterfaces views;
  ErrorInfo error;
  int result;
  int32_t n;
  int32_t i;
  if (argc < 5) return 2;
  setTempDir(argv[4]);
  views = getKRNXClient3("filter-host", "");
  printf("offline %d\n", setOfflineData(views.client, argv[1]));
  printf("initialize %d\n", initialize(views.client));
  complexFilterFDA(views.functions, 0);
  result = filterSignals(views.client, argv[2], argv[3]);
  error = getLastError(views.client);
  printf("filter %d error %d %s\n", result, (int)error.code, error.text == NULL ? "" : error.text);
  n = getNumConversionErrors(views.client);
  for (i = 0; i < n; ++i) {
    error = getConversionError(views.client, i);
    printf("conversion error %d %s\n", (int)error.code, error.text == NULL ? "" : error.text);
  }
  release(views.client);
  return result == 1 ? 0 : 1;
}
