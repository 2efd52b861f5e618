#!/usr/bin/python3
"""The loopback meeting service: every server the Korvani client talks to, on 127.0.0.1.

It starts the web service (accounts, meetings, versions; the Google and Facebook sign-in
pages), the front and room servers, the AV, screen-sharing, whiteboard, document-library and
file-transfer servers of the rooms (the room announces them to every client that enters), the
contact server and the meeting-room device relay; writes the client's "config.xml" into the
application folder it is given; and stops them all when it ends (SIGTERM, SIGINT or Ctrl-C).
SIGUSR1 restarts the session servers in place keeping their sessions; SIGUSR2 does the same
but the front and room servers forget theirs, and who sits in the rooms (service/restart.py):
a client's reconnection can be tried with the room's state kept and with it lost.
A standing meeting is open from the start, with a guest the service plays itself: its picture,
its voice, answers in the chat and a stroke on every whiteboard.

Every port is chosen free unless given; a port given that is taken stops the start with a
message naming it.
"""
import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
SERVER_DIR = os.path.join(HERE, "servers")
sys.path.insert(0, HERE)
sys.path.insert(1, SERVER_DIR)

import accounts  # noqa: E402
import config_file  # noqa: E402
import restart  # noqa: E402
from rooms import Directory  # noqa: E402

STANDING_MEETING = 86000086
STANDING_NAME = "Korvani standing meeting"
# Meetings started from the client get numbers from here on.
FIRST_NEW_MEETING = 77000001
ACCOUNTS = {a.email: a.password for a in accounts.ACCOUNTS}
# The application ids the room announces for its servers.
AV_APP, SHARE_APP, BOARD_APP, FILES_APP, TRANSFER_APP = 12, 13, 14, 15, 16
WSDL = os.path.join(SOURCE, "src", "webservice", "schema", "kvService.wsdl")
# Most guests a room may have: each costs the service a few seconds of encoding at its start.
MAX_GUESTS = 32
# A session's keep-alive interval: the client's own, a quarter of its 60 s time-out.
KEEPALIVE_MS = 15000
# How long the contact server and device relay may take to say they listen.
SUBPROCESS_READY_S = 20

# (name, option, what it is): the servers whose port can be given.
SERVERS = [
    ("web", "--web-port", "the web service (SOAP over HTTP; \"WebServices\" of config.xml)"),
    ("front", "--front-port", "the front server (\"ServerPort\" of config.xml)"),
    ("room", "--room-port", "the room server"),
    ("av", "--av-port", "the AV server (TCP)"),
    ("share", "--share-port", "the screen-sharing server"),
    ("board", "--board-port", "the whiteboard server"),
    ("files", "--files-port", "the document-library server"),
    ("transfer", "--transfer-port", "the file-transfer server"),
    ("im", "--im-port", "the contact server (\"ImServices\" of config.xml)"),
    ("device", "--device-port", "the meeting-room device relay (\"T5Services\" of config.xml)"),
    ("signin", "--signin-port", "the Google and Facebook sign-in pages"),
    ("update", "--update-port", "the package server of --offer-update"),
]
WHAT = {name: what for name, _, what in SERVERS}


class ServiceError(Exception):
    """A start that cannot go on; the text is the one line the user sees."""


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog="korvani_service.py",
        description="The loopback meeting service for the Korvani client: every server it talks to, "
                    "on 127.0.0.1, with a standing meeting and a guest in it.")
    parser.add_argument("--app-dir", required=True, metavar="DIR",
                        help="the client's application folder: config.xml is written (or updated) there")
    parser.add_argument("--meeting", type=int, default=STANDING_MEETING, metavar="NUMBER",
                        help="the standing meeting's number, eight digits (default %(default)s)")
    parser.add_argument("--guests", type=int, default=1, metavar="N",
                        help="participants the service plays in every room (default %%(default)s, at most "
                             "%d): each with a picture and a voice of its own; with more than one, the "
                             "first is the speaker with a 1280 x 720 picture at 30 frames/s, the others "
                             "640 x 360 at 15; with 0 the rooms hold only the clients that enter them"
                             % MAX_GUESTS)
    parser.add_argument("--without-media-servers", action="store_true",
                        help="rooms announce no AV, sharing, whiteboard or document server (the "
                             "benchmark's baseline)")
    parser.add_argument("--state-dir", metavar="DIR",
                        help="where the service keeps its working files (default: a temporary folder, "
                             "removed at the end)")
    parser.add_argument("--journal", action="store_true",
                        help="keep a journal of every server under STATE_DIR/journal/")
    parser.add_argument("--offer-update", metavar="DIR",
                        help="offer the client the package of DIR with the highest version "
                             "(korvani_<version>_<arch>.deb) as an update, with its SHA-256 (default: the "
                             "running client is the latest)")
    parser.add_argument("--ready", metavar="FILE",
                        help="once every server listens, write their ports there as one JSON object")
    parser.add_argument("--restart-after", type=float, metavar="S",
                        help="S seconds after it is ready, restart the session servers in place once: they "
                             "stop listening and close every connection, and listen again on the same ports "
                             "%g s later, keeping their sessions (as SIGUSR1 does at any time)" % restart.DOWN_S)
    parser.add_argument("--restart-forgetting", action="store_true",
                        help="in that restart the room's state is lost: the front and room servers forget "
                             "their sessions and who sits in the rooms, so a client that comes back to its "
                             "room is refused, while the media servers take its sessions back (as SIGUSR2 "
                             "does at any time)")
    for name, option, what in SERVERS:
        parser.add_argument(option, type=int, default=0, metavar="PORT", dest=name + "_port",
                            help="port of %s (default: a free one)" % what)
    args = parser.parse_args(argv)
    if not 10000000 <= args.meeting <= 99999999:
        parser.error("--meeting must have eight digits")
    if args.restart_after is not None and not args.restart_after >= 0:
        parser.error("--restart-after must be a number of seconds")
    if not 0 <= args.guests <= MAX_GUESTS:
        parser.error("--guests must be a number from 0 to %d" % MAX_GUESTS)
    for name, option, _ in SERVERS:
        port = getattr(args, name + "_port")
        if not 0 <= port <= 65535:
            parser.error("%s must be a port number (0 to 65535)" % option)
    return args


SERVICE_PID = os.getpid()


def end_with_parent():
    """In a child before it runs: SIGTERM when the service dies, even by SIGKILL, so that no
    server of it is left listening."""
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    if os.getppid() != SERVICE_PID:  # it died before the line above
        os._exit(1)


def usable_folder(path, what):
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        raise ServiceError("%s %s cannot be made: %s" % (what, path, e.strerror)) from None
    if not os.access(path, os.W_OK | os.X_OK):
        raise ServiceError("%s %s cannot be written" % (what, path))
    return path


def check_free(name, port):
    """Raises when a port given for `name` is taken."""
    if port == 0:
        return
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(("127.0.0.1", port))
    except OSError:
        raise ServiceError("port %d, given for %s, is taken" % (port, WHAT[name])) from None
    finally:
        probe.close()


class Service:
    def __init__(self, args):
        self.args = args
        self.threads = []
        self.stoppers = []
        self.session_servers = []
        self.children = []
        self.ports = {}
        self.own_state = args.state_dir is None
        self.state = args.state_dir or tempfile.mkdtemp(prefix="korvani-service-")
        usable_folder(self.state, "the state folder")
        self.journal_dir = os.path.join(self.state, "journal") if args.journal else None
        if self.journal_dir:
            usable_folder(self.journal_dir, "the journal folder")
        self.directory = Directory()

    def journal(self, name):
        return os.path.join(self.journal_dir, name + ".jsonl") if self.journal_dir else None

    # --- start -----------------------------------------------------------------------------
    def start(self):
        usable_folder(self.args.app_dir, "the application folder")
        for name, _, _ in SERVERS:
            check_free(name, getattr(self.args, name + "_port"))
        media = None
        if not self.args.without_media_servers and self.args.guests:
            import guest_media as gm
            try:
                media = gm.make_guests(usable_folder(os.path.join(self.state, "guest"), "the guest's folder"),
                                       self.args.guests)
            except gm.MediaError as e:
                raise ServiceError(str(e)) from None
        self.start_session_servers(media)
        self.start_update_offer()
        self.start_web_service()
        self.start_signin_pages()
        self.start_contact_server()
        self.start_device_relay()
        config_file.write_config(self.args.app_dir, self.ports, link_host=self.link_host())
        for thread in self.threads:
            thread.start()
        if self.args.ready:
            tmp = self.args.ready + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump({"ports": self.ports, "meeting": self.args.meeting,
                           "guest": self.guest.user_id_in(self.standing),
                           "guests": self.guest.described_in(self.standing), "state": self.state,
                           "download_ca": self.offer and self.download_ca}, f)
            os.replace(tmp, self.args.ready)

    def listen(self, name, add):
        """Binds one server's port through `add(port)`; a bind that fails names the server."""
        port = getattr(self.args, name + "_port")
        try:
            ep = add(port)
        except OSError as e:
            if port:
                raise ServiceError("port %d, given for %s, is taken" % (port, WHAT[name])) from None
            raise ServiceError("%s cannot listen: %s" % (WHAT[name], e.strerror)) from None
        self.ports[name] = ep.port
        return ep

    def run_loop(self, name, server):
        def body():
            try:
                server.run()
            except Exception as e:  # a server that dies ends the service: nothing half-runs
                sys.stderr.write("korvani-service: %s stopped: %s\n" % (WHAT[name], e))
                os.kill(os.getpid(), signal.SIGTERM)
        thread = threading.Thread(target=body, name=name, daemon=True)
        self.threads.append(thread)
        self.stoppers.append(lambda: setattr(server, "stopped", True))
        self.session_servers.append(server)

    def restart(self, forget_rooms):
        restart.restart(self.session_servers, [self.meeting] if forget_rooms else [])

    def start_session_servers(self, media):
        import board_server
        import library_server
        import file_server
        import guest as guest_module
        import media_server
        import meeting_service
        import session_peer as sp
        import share_server

        def opts():
            # Both ends keep a session alive. A client times out a session it has not heard
            # from and connects it again, losing what it sends meanwhile; the session a client
            # sends its voice or picture on hears nothing else from the server.
            o = sp.EndpointOptions()
            o.keepalive_ms = KEEPALIVE_MS
            return o

        av = media_server.MediaServer(self.journal("av"))
        self.listen("av", lambda p: av.add_tcp("127.0.0.1", p, opts()))
        av.add_control("127.0.0.1")

        transfer = file_server.FileServer(argparse_namespace(
            journal=self.journal("transfer"), store=usable_folder(os.path.join(self.state, "files"), "the file store"),
            chunk=49152, no_digest=True), {})
        self.listen("transfer", lambda p: transfer.add_tcp("127.0.0.1", p, opts()))
        transfer_link = "TCP:127.0.0.1:%d;" % self.ports["transfer"]

        docs = library_server.LibraryServer(argparse_namespace(journal=self.journal("files"), store=None),
                                    {"file_server": {"app": TRANSFER_APP, "link": transfer_link, "check": 0}})
        self.listen("files", lambda p: docs.add_tcp("127.0.0.1", p, opts()))

        board = board_server.BoardServer(self.journal("board") or os.devnull)
        self.listen("board", lambda p: board.add_tcp("127.0.0.1", p, opts()))
        board.add_control("127.0.0.1")

        share = share_server.ShareServer(self.journal("share") or os.devnull, self.directory)
        self.listen("share", lambda p: share.add_tcp("127.0.0.1", p, opts()))

        def link(name):
            return "TCP:127.0.0.1:%d;" % self.ports[name]
        if self.args.without_media_servers:
            servers = meeting_service.RoomServers((0, ""), (0, ""), (0, ""), (0, ""))
        else:
            servers = meeting_service.RoomServers((AV_APP, link("av")), (SHARE_APP, link("share")),
                                                  (BOARD_APP, link("board")), (FILES_APP, link("files")))
        meeting = meeting_service.MeetingService(self.directory, servers, self.journal("meeting"),
                                                 accounts=[(a.email, a.user_id, a.display_name) for a in accounts.ACCOUNTS],
                                                 link_host=self.link_host)
        self.listen("front", lambda p: meeting.add_server("front", "127.0.0.1", p, opts()))
        self.listen("room", lambda p: meeting.add_server("room", "127.0.0.1", p, opts()))
        meeting.add_control("127.0.0.1")
        self.meeting = meeting

        self.guest = guest_module.Guest(self.directory, meeting, av, media, self.args.guests)
        if self.args.guests:
            board.guest = self.guest
            self.directory.on_room_added.append(self.guest.seat)
        self.standing = self.directory.add_room(self.args.meeting, STANDING_NAME)
        self.directory.next_number = FIRST_NEW_MEETING

        for name, server in (("av", av), ("transfer", transfer), ("files", docs), ("board", board),
                             ("share", share), ("front", meeting)):
            self.run_loop(name, server)

    def link_host(self):
        """The host the meetings' links name (config.xml's "WebUrlHost"): the web service's."""
        return "127.0.0.1:%d" % self.ports["web"]

    def start_update_offer(self):
        self.offer = None
        if not self.args.offer_update:
            return
        import update_offer
        try:
            self.offer = update_offer.Offer(self.args.offer_update)
        except update_offer.OfferError as e:
            raise ServiceError(str(e)) from None
        server = self.listen("update", lambda p: self.offer.serve(p, self.journal("update") or os.devnull,
                                                                   self.state))
        self.download_ca = server.ca
        self.spawn("update", server.serve_forever, server.shutdown)

    def start_web_service(self):
        import web_service
        files = (FILES_APP, "TCP:127.0.0.1:%d;" % self.ports["files"])
        server = self.listen("web", lambda p: web_service.make_server(
            WSDL, p, self.directory, files, self.journal("web"), keep=(self.args.meeting,),
            link_host=lambda: self.link_host(), offer=self.offer))
        self.spawn("web", server.serve_forever, server.shutdown)

    def start_signin_pages(self):
        import oauth_provider
        from http.server import ThreadingHTTPServer
        folder = usable_folder(os.path.join(self.state, "signin"), "the sign-in folder")
        oauth_provider.FOLDER = folder
        server = self.listen("signin", lambda p: bound(ThreadingHTTPServer(("127.0.0.1", p),
                                                                           oauth_provider.Handler)))
        server.daemon_threads = True
        self.spawn("signin", server.serve_forever, server.shutdown)

    def spawn(self, name, body, stop):
        thread = threading.Thread(target=body, name=name, daemon=True)
        self.threads.append(thread)
        self.stoppers.append(stop)

    def protoc(self, out_flag, out, proto_dir, files):
        try:
            subprocess.run(["protoc", out_flag + out, "-I", proto_dir] + files, check=True,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        except FileNotFoundError:
            raise ServiceError("protoc is not installed (Debian's protobuf-compiler)") from None
        except subprocess.CalledProcessError as e:
            raise ServiceError("protoc failed: %s" % e.stderr.decode("utf-8", "replace").strip()) from None

    def start_contact_server(self):
        pb = usable_folder(os.path.join(self.state, "im_pb"), "the contact server's folder")
        proto = os.path.join(SOURCE, "src", "im", "proto")
        self.protoc("--python_out=", pb, proto, [os.path.join(proto, f) for f in ("Im.Base.proto", "Im.User.proto")])
        argv = [sys.executable, os.path.join(SERVER_DIR, "im_server.py"), "--pb-dir", pb,
                "--port", str(self.args.im_port), "--accounts", accounts.write_contact_accounts(self.state)]
        ready = self.child("im", argv, lambda event: event.get("event") == "ready")
        self.ports["im"] = ready["data_port"]

    def start_device_relay(self):
        proto = os.path.join(SOURCE, "src", "t5", "proto")
        descriptors = os.path.join(self.state, "t5_descriptors.pb")
        self.protoc("--include_imports", "", proto, ["--descriptor_set_out=" + descriptors,
                                                     os.path.join(proto, "T5.User.proto")])
        argv = [sys.executable, os.path.join(SERVER_DIR, "t5_relay.py"), descriptors,
                "--port", str(self.args.device_port)]
        ready = self.child("device", argv, lambda event: event.get("event") == "listening", stdin=True)
        self.ports["device"] = ready["port"]

    def child(self, name, argv, is_ready, stdin=False):
        """Starts a server that runs as a program of its own and waits for its first line."""
        log = open(os.path.join(self.state, name + ".log"), "w", encoding="utf-8")
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=log, stdin=subprocess.PIPE if stdin else None,
                                text=True, preexec_fn=end_with_parent)
        self.children.append(proc)
        deadline = time.monotonic() + SUBPROCESS_READY_S
        line = ""
        while time.monotonic() < deadline:
            line = proc.stdout.readline()
            if not line:
                break
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if is_ready(event):
                # The rest of its output is its journal; nobody reads it unless asked.
                threading.Thread(target=drain, args=(proc.stdout, self.journal(name)), daemon=True).start()
                return event
        log.close()
        given = getattr(self.args, name + "_port")
        if given:
            check_free(name, given)
        raise ServiceError("%s did not start (see %s)" % (WHAT[name], os.path.join(self.state, name + ".log")))

    # --- run and stop ----------------------------------------------------------------------
    def run(self, done):
        print("Korvani's loopback meeting service runs on 127.0.0.1.", flush=True)
        guests = {0: "", 1: " (the guest is in it)"}.get(self.args.guests, " (%d guests are in it)" % self.args.guests)
        print("  standing meeting: %d%s" % (self.args.meeting, guests), flush=True)
        print("  accounts: %s" % ", ".join("%s / %s" % item for item in sorted(ACCOUNTS.items())), flush=True)
        if self.offer is not None:
            print("  update offered: %s (version %s), over TLS with the certificate %s (a client trusts "
                  "it with KORVANI_DOWNLOAD_CA)" % (self.offer.name, self.offer.version, self.download_ca), flush=True)
        print("  config.xml: %s" % os.path.join(os.path.abspath(self.args.app_dir), "config.xml"), flush=True)
        if self.args.restart_after is not None:
            timer = threading.Timer(self.args.restart_after, self.restart, (self.args.restart_forgetting,))
            timer.daemon = True
            timer.start()
        while not done.wait(0.5):
            pass

    def stop(self):
        for stop in self.stoppers:
            try:
                stop()
            except Exception:  # stopping the rest matters more
                pass
        for proc in self.children:
            if proc.poll() is None:
                proc.terminate()
        for proc in self.children:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
        for thread in self.threads:
            if thread.ident is not None:  # a start that failed left some unstarted
                thread.join(timeout=3)
        if self.own_state:
            import shutil
            shutil.rmtree(self.state, ignore_errors=True)


def drain(stream, path):
    out = open(path, "a", encoding="utf-8") if path else None
    for line in stream:
        if out:
            out.write(line)
            out.flush()


def bound(server):
    """An HTTP server as an endpoint: what listen() reads the port from."""
    server.port = server.server_address[1]
    return server


def argparse_namespace(**fields):
    return argparse.Namespace(**fields)


def main(argv):
    args = parse_args(argv)
    # From here on an end asked for is an orderly one, also while the servers start.
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: done.set())
    service = None
    for sig, forget in ((signal.SIGUSR1, False), (signal.SIGUSR2, True)):
        signal.signal(sig, lambda *_, f=forget: service is not None and service.session_servers and service.restart(f))
    try:
        service = Service(args)
        service.start()
        service.run(done)
    except ServiceError as e:
        sys.stderr.write("korvani-service: %s\n" % e)
        return 2
    except KeyboardInterrupt:
        pass
    finally:
        if service is not None:
            service.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
