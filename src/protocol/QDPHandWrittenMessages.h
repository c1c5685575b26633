#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"

// The requests and responses whose payload no class template expresses, by identifier. The
// factories ask here first, then the template tables, and build the plain message for the rest.
// Null for an identifier without a hand-written class. Decoding never throws (a payload too
// short for the fields clears the valid flag); only allocation can fail.
std::unique_ptr<QDPMessageRequest> createHandWrittenRequest(QDPMessageBase::qdpMsgID_t id, const uint8_t* payload,
                                                            size_t length);
std::unique_ptr<QDPMessageResponse> createHandWrittenResponse(QDPMessageBase::qdpMsgID_t id, uint8_t status,
                                                              const uint8_t* payload, size_t length);
