#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/QDPMessageRequest.h"

// The request class template instance of an identifier, built from payload bytes (a class
// without payload is built empty and the bytes are dropped). Null for the identifiers whose
// request is a hand-written class or a plain QDPMessageRequest: the request factory builds
// those itself. Never throws for any bytes (only allocation can fail).
std::unique_ptr<QDPMessageRequest> createTemplateRequest(QDPMessageBase::qdpMsgID_t id, const uint8_t* payload,
                                                         size_t length);
