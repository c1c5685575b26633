#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"

// The few socket steps of the streaming library: IPv4 TCP to a logger's streaming ports. Every
// wait is a poll bounded by the clock in force; nothing raises SIGPIPE.
namespace StreamingSocket {

// "words address:port  - Error #n (text)": the words and a blank, then the address (with ":"
// and the port when one is given) and a blank, or "port " and the port and a blank when only a
// port is given, then " - Error #" and the error number with the system's text for it.
// An empty address and a port below 0 are left out.
std::string errorText(std::string_view words, const std::string& address, int port, int error);

// A new IPv4 stream socket (close-on-exec), or -1 with errno set.
int open();
void close(int& socket);

enum class Wait { Ready, TimedOut, Failed };
// Waits until the socket reports one of the events (POLLIN, POLLOUT), an error or a hang-up,
// for at most the timeout of the clock in force (negative: no limit). revents gets what
// poll reported. Failed: poll itself failed (errno set).
Wait wait(int socket, short events, platform::Clock::Duration timeout, short* revents = nullptr);

// Starts a non-blocking connect to the dotted IPv4 address and port; 0 when it is under way or
// done, else the error number (EINVAL for an address that is not dotted IPv4). The socket
// stays non-blocking.
int startConnect(int socket, const std::string& address, uint16_t port);
// Connects within the timeout and switches the socket back to blocking: 0, or the error
// number (ETIMEDOUT when the time ran out, ECONNREFUSED when the peer refused or closed).
int connect(int socket, const std::string& address, uint16_t port, platform::Clock::Duration timeout);
bool setBlocking(int socket, bool blocking);

// Sends all bytes, also across partial sends; false with errno set on a failure.
bool sendAll(int socket, const uint8_t* bytes, size_t count);

}  // namespace StreamingSocket
