/* A host built against the installed streaming library: it makes a streaming object, finds it
   not connected, and calls the client library that comes with it. */
#include <stdio.h>

#include "KRNXClientLib/KRNXClientLib.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"

int main(void) {
  IKRNXStreaming* streaming = getKRNXStreamingInterface(0, 1);
  StreamingError error;
  if (streaming == NULL) return 1;
  printf("channels %s\n", getChannelList(streaming) == NULL ? "none" : "some");
  error = getLastError_SL(streaming);
  printf("error %d %s\n", (int)error.code, error.text);
  printf("ascii %s\n", getQDAsciiVersion(streaming));
  releaseKRNXStreamingInterface(streaming);
  printf("client %s\n", getLibVersion()[0] != '\0' ? "loaded" : "missing");
  return 0;
}
