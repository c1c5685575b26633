#pragma once

// Registers the parse factory of every message ID that the message layer decodes, then
// switches the invalid-message mode on. Run by library start-up (and again by a client
// operation: a repeated run changes nothing, since the first factory of an ID stays).
void registerAllMessageFactories();
