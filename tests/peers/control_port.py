"""A JSON control port for test servers built on session_peer.SessionPeer.

A test steers its server through one TCP port beside the session endpoints: it writes one
JSON command per line and reads one JSON answer per line. A server mixes ControlPort in
before SessionPeer and implements control_command(line) -> answer (a JSON-serialisable
object). Control connections are blocking and short; the session endpoints are untouched.
"""
import json
import selectors
import socket


class ControlEndpoint:
    def __init__(self, sock):
        self.sock = sock
        self.host, self.port = sock.getsockname()[:2]


class ControlConn:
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
        self.control = ControlEndpoint(sock)
        self.selector.register(sock, selectors.EVENT_READ, ("listen", self.control))

    def control_command(self, line):
        raise NotImplementedError

    def _accept(self, ep):
        if ep is not self.control:
            return super()._accept(ep)
        try:
            sock, _ = ep.sock.accept()
        except (BlockingIOError, InterruptedError):
            return None
        sock.setblocking(True)
        self.selector.register(sock, selectors.EVENT_READ, ("conn", ControlConn(sock)))
        return None

    def _close(self, conn):
        if not isinstance(conn, ControlConn):
            return super()._close(conn)
        try:
            self.selector.unregister(conn.sock)
        except (KeyError, ValueError):
            pass
        conn.sock.close()
        return None

    def _read_tcp(self, conn):
        if not isinstance(conn, ControlConn):
            return super()._read_tcp(conn)
        try:
            data = conn.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self._close(conn)
            return None
        conn.pending += data
        while b"\n" in conn.pending:
            line, conn.pending = conn.pending.split(b"\n", 1)
            answer = self.control_command(line)
            try:
                conn.sock.sendall((json.dumps(answer) + "\n").encode("ascii"))
            except OSError:
                self._close(conn)
                return None
        return None
