/*
 * Fixes the kind to Ftp; everything else comes from DownloadThread.
 */
#include "download/FTPDownloadThread.h"

FTPDownloadThread::FTPDownloadThread(const LogInstance& identity, TransferClientFactory& factory)
    : DownloadThread(identity, Kind::Ftp, factory, nullptr) {}
