#pragma once

// The listener tables of hosts that register plain C functions instead of listener objects
// (KRNXClientListenerFunctionPointers, PrivListenerFunctionPointers): hosts and the library
// share one definition, the public header, where the entries and the answers of null entries
// are described.
#include "KRNXClientLib/KRNXClientOperations.h"
