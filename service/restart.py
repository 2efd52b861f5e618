"""The session servers of the loopback service restarted in place, to try a client's reconnection.

Every listening socket and every session connection of the servers closes at once; DOWN_S later
they listen again on the same ports. A server that keeps its sessions takes a client that comes
back with a SessionRereq back, as after a short break of the network. A server that forgets
them ends every session as at a Bye (its participant leaves the room) and refuses a client that
comes back, as a server started anew does; its rooms and the guest stay for whoever joins again.

Each server runs its own loop; the restart goes onto that loop as a timer, so nothing here
touches a server from another thread.
"""
import selectors
import socket
import sys

import session_peer as sp

# How long the servers listen on nothing: shorter than the client's pause between two tries of
# a reconnection, so that its next try finds them.
DOWN_S = 2.0


def say(line):
    # One write per line: the servers' threads say theirs at about the same time.
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def restart(servers, forgetting=()):
    """Restarts every server of `servers` (session_peer.SessionPeer objects, each running its
    loop) in place, those of `forgetting` forgetting their sessions; may be called from any
    thread."""
    say("korvani-service: the session servers restart, %s" % ("%d of them forgetting their sessions" % len(forgetting)
                                                            if forgetting else "keeping their sessions"))
    for server in servers:
        server.call_later(0, lambda s=server: go_down(s, s in forgetting))
        server.call_later(DOWN_S * 1000, lambda s=server: come_up(s))


def go_down(server, forget):
    for ep in server.endpoints:
        _unregister(server, ep.sock)
        ep.sock.close()
    # Session connections only: a test's control connection stays.
    for key in list(server.selector.get_map().values()):
        kind, conn = key.data
        if kind == "conn" and isinstance(conn, sp.Connection):
            server._close(conn)
    if forget:
        for session in list(server.sessions.values()):
            if not session.closed:
                server.on_bye(session)
        server.sessions.clear()
        server.udp_requests.clear()


def come_up(server):
    for ep in server.endpoints:
        try:
            ep.sock = _bind(ep)
        except OSError as e:
            # Somebody took the port meanwhile: this endpoint stays down, the others come up.
            sys.stderr.write("korvani-service: port %d cannot be listened on again: %s\n" % (ep.port, e.strerror))
            continue
        server.selector.register(ep.sock, selectors.EVENT_READ, ("listen" if ep.proto == "tcp" else "udp", ep))
    say("korvani-service: %s listens again" % ", ".join("%s %d" % (ep.proto, ep.port) for ep in server.endpoints))


def _bind(ep):
    if ep.proto == "tcp":
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((ep.host, ep.port))
        sock.listen(16)
    else:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((ep.host, ep.port))
    sock.setblocking(False)
    return sock


def _unregister(server, sock):
    try:
        server.selector.unregister(sock)
    except (KeyError, ValueError):
        pass
