#pragma once

// The process-wide mode of a host that runs the client in a Java virtual machine. The host
// announces itself once; from then on, for the whole process and every client:
// - discovery writes no informational lines (errors and warnings still go out),
// - the loggers' online initialisation also fetches their XSLT files and checks the minimum
//   client version over all components,
// - a client initialised from offline data may download data spans.
// There is no way back: a mode that could be switched off again while clients work would give
// one client's initialisation and download two different views of the host.
namespace ClientMode {

// Switches the mode on; any thread, any time. A second call changes nothing.
void setJavaClientMode();
bool isJavaClientMode();

}  // namespace ClientMode
