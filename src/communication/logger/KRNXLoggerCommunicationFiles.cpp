// Configuration, database and file transfers.
#include "communication/logger/KRNXLoggerCommunication.h"
