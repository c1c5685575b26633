/*
 * Sets up a DownloadThread of kind Sfp with the pool's shared lock.
 */
#include "download/SFPDownloadThread.h"

SFPDownloadThread::SFPDownloadThread(const LogInstance& identity, std::mutex* sfpLock, TransferClientFactory& factory)
    : DownloadThread(identity, Kind::Sfp, factory, sfpLock) {}
