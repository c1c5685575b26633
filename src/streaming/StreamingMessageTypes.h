#pragma once

// The records the streaming library decodes: the bus and system records a logger streams and
// the two streaming records of its own (set-up and time). Every other ID decodes into an
// invalid message that keeps its bytes.
// Fills this library's message factory registry and switches the keeping of undecodable
// records on. Repeated runs change nothing.
void registerStreamingMessageTypes();
