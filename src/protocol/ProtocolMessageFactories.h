#pragma once

// Registers the parse factories of the logger protocol with the message-factory registry:
// requests under message ID 0xF000, responses under 0xF001. Called by the client library's
// start-up right after the record factories of the message layer, which cannot name these
// classes (the protocol layer lies above it). A second call changes nothing.
void registerProtocolMessageFactories();
