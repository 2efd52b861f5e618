"""The control port of the test servers built on session_peer.py.

A mix-in for a sp.SessionPeer subclass (listed before it): add_control(host) binds a TCP port
on which a test sends one JSON command per line; each line goes to self.command(line), whose
answer (a dict) goes back as one JSON line. The accepted session connections get TCP_NODELAY,
so that an acknowledgement and the reply after it go out at once, not 40 ms apart behind the
client's delayed ACK.
"""
import json
import os
import selectors
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_peer as sp  # noqa: E402


class ControlConn:
    session = None  # what sp.SessionPeer._close looks at: a control line carries no session

    def __init__(self, sock):
        self.sock = sock
        self.pending = b""


class ControlPort:
    control = None

    def add_control(self, host):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((host, 0))
        sock.listen(4)
        sock.setblocking(False)
        self.control = sp.Endpoint("control", sock, sp.EndpointOptions())
        self.selector.register(sock, selectors.EVENT_READ, ("listen", self.control))

    def _accept(self, ep):
        if ep is not self.control:
            known = set(self.selector.get_map())
            super()._accept(ep)
            for fd in set(self.selector.get_map()) - known:
                self.selector.get_key(fd).fileobj.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return
        try:
            sock, _ = ep.sock.accept()
        except (BlockingIOError, InterruptedError):
            return
        sock.setblocking(True)
        self.selector.register(sock, selectors.EVENT_READ, ("conn", ControlConn(sock)))

    def _read_tcp(self, conn):
        if not isinstance(conn, ControlConn):
            return super()._read_tcp(conn)
        try:
            data = conn.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self._close(conn)
            return
        conn.pending += data
        while b"\n" in conn.pending:
            line, conn.pending = conn.pending.split(b"\n", 1)
            answer = self.command(line)
            try:
                conn.sock.sendall((json.dumps(answer) + "\n").encode("ascii"))
            except OSError:
                self._close(conn)
                return
