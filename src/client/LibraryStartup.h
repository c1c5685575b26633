#pragma once

// What the loaded library shares with every client, made ready before the first client exists
// and taken down after the last call. The shared library runs them when it is loaded and
// unloaded; tests that link the folder libraries call them themselves.

// Registers the message factories (undecodable records kept as invalid messages), reads the
// FTP time-outs, and plugs the client's texts and language into the layers below.
// Enters the built-in output formats into the format registry.
void libraryStartup();
// Frees what hosts were given and did not give back, drops the log listeners and closes the
// client log. In a child made by fork it does nothing: the log and the objects are the parent's.
// Forgets the listener objects of listener plug-ins.
void libraryShutdown();
