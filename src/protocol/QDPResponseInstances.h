#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/QDPMessageResponse.h"

// The response class template instance of a request identifier, built from status and payload
// bytes (the instance keeps the bytes and decodes them under an OK status). Null for the
// identifiers whose response is a hand-written class or a plain QDPMessageResponse: the
// response factory builds those itself. Never throws for any bytes (only allocation can fail).
std::unique_ptr<QDPMessageResponse> createTemplateResponse(QDPMessageBase::qdpMsgID_t id, uint8_t status,
                                                           const uint8_t* payload, size_t length);
