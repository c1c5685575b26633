"""A real FTP server for the FTP client's tests, with hooks for the faults a logger shows.

Usage: ftpserver.py STATE_DIR [--threaded] [--address A] [--port N]

--threaded serves each connection on a thread of its own, so that parallel transfers do not
take turns in one event loop (the copying runs in the kernel, outside the interpreter lock).
Without it one loop serves every connection, which keeps the order of commands across
connections as strict as the fault tests expect.

STATE_DIR holds:
  root/          the served tree (the test fills it)
  control.json   login and faults; read again whenever it changes, so a running test can
                 switch faults on and off
  commands.log   written by the server: one line per command received ("PASS ****" for the
                 password), in order, across all connections
  down           optional down switch, read at every connection and command (the simulated
                 logger writes it while it restarts): "silent" accepts connections and
                 never answers them, so clients run into their time-out; "close" accepts
                 and closes at once, so clients see the connection lost. Removing the file
                 brings the server back.

control.json keys (all optional but user and password):
  user, password      the one account
  fail550             [[COMMAND, PATH], ...]: answer "550" to that command for that path
                      (PATH "*" for any)
  stall               [COMMAND, ...]: never answer these commands
  stallGreeting       true: accept connections but never send the greeting
  replyDelayMs        N: every answer, the greeting included, goes out N ms late (a slow peer)
  dataFault           {"command": "RETR"|"LIST"|..., "mode": "drop"|"stall"|"throttle",
                       "after": N, "rate": BYTES_PER_SECOND}: the data connection of that
                      command sends N bytes, then is closed (drop), sends nothing more (stall)
                      or sends `rate` bytes per second (throttle); for "STOR" only "drop": the
                      upload is cut once N bytes have arrived
  listings            {FOLDER: TEXT}: LIST of that folder sends TEXT as it is (latin-1)
  nameListings        {FOLDER: TEXT}: the same for NLST
  failFirst           [[COMMAND, N, CODE], ...]: the first N attempts of that command (counted
                      over all connections since control.json was last written) are answered
                      with CODE ("550", "451"), later ones normally
Folders in listings are compared without trailing "/".

On start the server binds 127.0.0.1 (or --address) on a free port (or --port) and prints
"PORT <n>" on its own line.
"""

import json
import os
import sys
import time

# The server speaks plain FTP only. pyftpdlib loads pyOpenSSL for its TLS handler whenever it is
# installed, which took three quarters of every start (the tests start the server hundreds of
# times): marking the module missing makes pyftpdlib leave TLS out.
sys.modules["OpenSSL"] = None

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer


class Control:
    def __init__(self, path):
        self.path = path
        self.stamp = None
        self.data = {}
        # Attempts of the failFirst commands; counted anew whenever the faults change.
        self.attempts = {}
        self.down_path = os.path.join(os.path.dirname(path), "down")

    def down(self):
        try:
            with open(self.down_path, encoding="utf-8") as f:
                return f.read().strip()
        except OSError:
            return ""

    def get(self):
        try:
            st = os.stat(self.path)
            stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
            if stamp != self.stamp:
                with open(self.path, encoding="utf-8") as f:
                    self.data = json.load(f)
                self.stamp = stamp
                self.attempts = {}
        except (OSError, ValueError):
            pass
        return self.data


def folder_key(path):
    path = path.rstrip("/")
    return path if path else "/"


class FaultDTPHandler(DTPHandler):
    """Data connection that can be cut, stalled or slowed after a number of bytes."""

    # Bytes per sendfile(2) call. Each call is one turn of the server's event loop, and the
    # one Python process serves every connection: with the library's 64 KiB the loop itself,
    # not the kernel, limits a transfer.
    sendfile_piece = 4 << 20

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        self._fault_sent = 0

    def use_sendfile(self):
        # A fault works on each send() of the transfer: only a transfer without one may leave
        # the copying to the kernel.
        return self._fault() is None and super().use_sendfile()

    def initiate_sendfile(self):
        # Larger pieces for sendfile only; send() keeps the library's buffer size, which the
        # fault byte counts are measured against.
        plain = self.ac_out_buffer_size
        self.ac_out_buffer_size = self.sendfile_piece
        try:
            return super().initiate_sendfile()
        finally:
            self.ac_out_buffer_size = plain

    def _fault(self):
        # Set by the command that opened this transfer (the channel's own cmd is only set
        # after the first bytes went out).
        return self.cmd_channel.active_data_fault

    def _pause(self, seconds):
        # Waiting for reads only: a client that hangs up is still noticed.
        self.modify_ioloop_events(self.ioloop.READ)
        if seconds is not None:
            self.ioloop.call_later(seconds, self._resume)

    def _resume(self):
        if not self._closed:
            self.modify_ioloop_events(self.ioloop.WRITE)

    def handle_read(self):
        # An upload cut after `after` bytes ("STOR" with mode "drop"): what arrived stays as a
        # partial file and the client is told the transfer was aborted.
        fault = self._fault()
        if self.receive and fault is not None and fault.get("mode") == "drop":
            if self.tot_bytes_received >= int(fault.get("after", 0)):
                self._resp = ("426 Connection closed; transfer aborted.", self.log)
                self.close()
                return
        super().handle_read()

    # The library binds its read event to its own handle_read.
    handle_read_event = handle_read

    def send(self, data):
        fault = self._fault()
        if fault is None:
            return super().send(data)
        room = int(fault.get("after", 0)) - self._fault_sent
        mode = fault.get("mode")
        if room > 0:
            sent = super().send(data[:room])
        elif mode == "drop":
            self._resp = ("426 Connection closed; transfer aborted.", self.log)
            self.close()
            return 0
        elif mode == "throttle":
            sent = super().send(data[: max(1, int(fault.get("rate", 1)))])
            self._pause(1.0)
        else:
            self._pause(None)
            return 0
        self._fault_sent += sent
        return sent


class FaultFTPHandler(FTPHandler):
    dtp_handler = FaultDTPHandler
    control = None
    command_log = None
    active_data_fault = None

    def handle(self):
        down = self.control.down()
        if down == "close":
            self.close()
            return
        if down == "silent" or self.control.get().get("stallGreeting"):
            self._stalled_greeting = True
            return
        super().handle()

    def respond(self, resp, *args, **kwargs):
        delay = self.control.get().get("replyDelayMs", 0)
        if delay:
            time.sleep(delay / 1000.0)
        super().respond(resp, *args, **kwargs)

    def _injected_failure(self, ctl, cmd):
        for fail_cmd, times, code in ctl.get("failFirst", []):
            if fail_cmd != cmd:
                continue
            done = self.control.attempts.get(cmd, 0)
            if done < int(times):
                self.control.attempts[cmd] = done + 1
                return "%s Injected failure %d." % (code, done + 1)
        return None

    def _record(self, line):
        with open(self.command_log, "a", encoding="utf-8", errors="replace") as f:
            f.write(line + "\n")

    def pre_process_command(self, line, cmd, arg):
        ctl = self.control.get()
        self._record("PASS ****" if cmd == "PASS" else line)
        down = self.control.down()
        if down == "close":
            self.close()
            return
        if down == "silent" or cmd in ctl.get("stall", []):
            return
        failure = self._injected_failure(ctl, cmd)
        if failure:
            self.respond(failure)
            return
        for fail_cmd, fail_path in ctl.get("fail550", []):
            if fail_cmd == cmd and (fail_path == "*" or folder_key(fail_path) == folder_key(arg or "")):
                self.respond("550 Injected failure.")
                return
        fault = ctl.get("dataFault")
        self.active_data_fault = fault if fault and fault.get("command") == cmd else None
        super().pre_process_command(line, cmd, arg)

    def _raw_listing(self, key, path):
        listings = self.control.get().get(key, {})
        wanted = folder_key(self.fs.fs2ftp(path))
        for folder, text in listings.items():
            if folder_key(folder) == wanted:
                return text.encode("latin-1")
        return None

    def ftp_LIST(self, path):
        raw = self._raw_listing("listings", path)
        if raw is None:
            return super().ftp_LIST(path)
        self.push_dtp_data(raw, cmd="LIST")
        return path

    def ftp_NLST(self, path):
        raw = self._raw_listing("nameListings", path)
        if raw is None:
            return super().ftp_NLST(path)
        self.push_dtp_data(raw, cmd="NLST")
        return path


class CheckingAuthorizer(DummyAuthorizer):
    """One account whose login is read from control.json at each attempt."""

    def __init__(self, control, root):
        super().__init__()
        self.control = control
        self.root = root

    def validate_authentication(self, username, password, handler):
        ctl = self.control.get()
        from pyftpdlib.authorizers import AuthenticationFailed

        if username != ctl.get("user") or password != ctl.get("password"):
            raise AuthenticationFailed("Authentication failed.")

    def get_home_dir(self, username):
        return self.root

    def has_user(self, username):
        return True

    def has_perm(self, username, perm, path=None):
        return True

    def get_perms(self, username):
        return "elradfmwMT"

    def get_msg_login(self, username):
        return "Login successful."

    def get_msg_quit(self, username):
        return "Goodbye."

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass


def main():
    state = os.path.abspath(sys.argv[1])
    root = os.path.join(state, "root")
    os.makedirs(root, exist_ok=True)
    control = Control(os.path.join(state, "control.json"))

    FaultFTPHandler.control = control
    FaultFTPHandler.command_log = os.path.join(state, "commands.log")
    FaultFTPHandler.authorizer = CheckingAuthorizer(control, root)
    FaultFTPHandler.banner = "test server ready"
    # Failed logins are answered at once.
    FaultFTPHandler.auth_failed_timeout = 0
    FaultFTPHandler.passive_ports = None

    server_class = ThreadedFTPServer if "--threaded" in sys.argv[2:] else FTPServer
    address = "127.0.0.1"
    if "--address" in sys.argv[2:-1]:
        address = sys.argv[sys.argv.index("--address") + 1]
    port = 0
    if "--port" in sys.argv[2:-1]:
        port = int(sys.argv[sys.argv.index("--port") + 1])
    server = server_class((address, port), FaultFTPHandler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
