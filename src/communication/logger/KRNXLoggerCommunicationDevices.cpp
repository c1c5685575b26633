// Passwords, diagnosis, XCP, measurement module, power backup and cluster requests.
#include "communication/logger/KRNXLoggerCommunication.h"
