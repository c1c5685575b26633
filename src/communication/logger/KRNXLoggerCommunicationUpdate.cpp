// Firmware and power-backup update and the wait for the logger's restart.
#include "communication/logger/KRNXLoggerCommunication.h"
