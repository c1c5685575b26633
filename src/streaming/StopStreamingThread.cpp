#include "streaming/StopStreamingThread.h"

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"

void StopStreamingThread::threadCode() { streaming_.stopDataStreaming(); }
