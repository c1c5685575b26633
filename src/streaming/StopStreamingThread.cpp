#include "streaming/StopStreamingThread.h"

void StopStreamingThread::threadCode() {
  stop_();
  ran_.store(true);
}
