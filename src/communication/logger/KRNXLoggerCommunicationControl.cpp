// Logger control, configuration and file requests.
#include "communication/logger/KRNXLoggerCommunication.h"
