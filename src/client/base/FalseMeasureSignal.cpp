/*
 * Stores the three values as given, without checking their ranges.
 */
#include "client/base/FalseMeasureSignal.h"

FalseMeasureSignal::FalseMeasureSignal(uint8_t deviceId, uint16_t signalNumber, int32_t reason)
    : deviceId_(deviceId), signalNumber_(signalNumber), reason_(reason) {}
