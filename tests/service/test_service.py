#!/usr/bin/python3
"""The loopback meeting service (service/korvani_service.py) from outside: its command line,
what it listens on, the config.xml it writes, that it ends whole; its rooms with several
participants (each a session client of this file's own, struct and socket only) and the guest;
and the media framing it sends, against bytes worked out by hand.

usage: test_service.py [unittest options]
"""
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SERVICE = os.path.join(SOURCE, "service", "korvani_service.py")
sys.path.insert(0, os.path.join(SOURCE, "service"))
sys.path.insert(1, os.path.join(SOURCE, "service", "servers"))

import config_file  # noqa: E402
import guest_media  # noqa: E402

READY_S = 60
WAIT_S = 10


def run_service(*options, timeout=30):
    return subprocess.run([sys.executable, SERVICE] + list(options), capture_output=True, text=True,
                          timeout=timeout)


class Service:
    """The service in folders of the test's own, until stop()."""

    def __init__(self, *options):
        self.dir = tempfile.TemporaryDirectory(prefix="kvservice-")
        self.app = os.path.join(self.dir.name, "app")
        ready = os.path.join(self.dir.name, "ready.json")
        self.output = open(os.path.join(self.dir.name, "output"), "w+", encoding="utf-8")
        # Its working files in the test's folder too, so that a service killed outright leaves nothing.
        state = os.path.join(self.dir.name, "state")
        self.proc = subprocess.Popen([sys.executable, SERVICE, "--app-dir", self.app, "--state-dir", state,
                                      "--ready", ready] + list(options), stdout=self.output, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + READY_S
        while not os.path.exists(ready):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise AssertionError("the service did not get ready: " + self.text())
            time.sleep(0.05)
        with open(ready, encoding="utf-8") as f:
            self.ready = json.load(f)

    def text(self):
        self.output.seek(0)
        return self.output.read()

    def children(self):
        pids = []
        for task in os.listdir("/proc/%d/task" % self.proc.pid):
            with open("/proc/%d/task/%s/children" % (self.proc.pid, task), encoding="ascii") as f:
                pids += [int(p) for p in f.read().split()]
        return pids

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=WAIT_S)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.output.close()
        self.dir.cleanup()
        return self.proc.returncode


def sockets_on(port):
    """The sockets in LISTEN (TCP) or bound (UDP) on `port`, IPv4 and IPv6: (table, local
    address as the hex string of /proc/net, inode)."""
    found = []
    for table in ("tcp", "tcp6", "udp", "udp6"):
        try:
            with open("/proc/net/" + table, encoding="ascii") as f:
                next(f)
                for line in f:
                    fields = line.split()
                    address, hex_port = fields[1].split(":")
                    state = fields[3]
                    if int(hex_port, 16) == port and (state == "0A" or table.startswith("udp")):
                        found.append((table, address, fields[9]))
        except FileNotFoundError:
            continue
    return found


def listening(port):
    """The local addresses of the sockets in LISTEN (TCP) or bound (UDP) on `port`."""
    return [(table, address) for table, address, _ in sockets_on(port)]


def wait_until(condition, limit):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


# --- a participant: the session layer and the conference framing, written from their texts -----

HEADER = struct.Struct(">HHB")
DATA, REQ, ACK, BYE, REREQ, DATAACK, ACTIVE = 0, 1, 2, 3, 4, 5, 6
VERSION = 2


def packet(dst, ptype, body):
    return HEADER.pack(HEADER.size + len(body), dst, (ptype << 4) | VERSION) + body


class SessionClient:
    """One control session over TCP: SessionReq with security type 0 offered, then numbered
    SessionData packets carrying one conference message each (flag 0 and the XML text)."""

    own_ids = iter(range(0x2001, 0x3000))

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_S)
        self.own = next(self.own_ids)
        self.seq = 0
        self.buffer = b""
        self.sock.sendall(packet(0, REQ, bytes([(1 << 4) | 0]) + struct.pack(">HH", 0, self.own) + b"\x00"))
        ack = self._packet()
        if ack is None or ack[0] != ACK or ack[1][0] & 15 != 0:
            raise AssertionError("the session was not accepted")
        self.peer = struct.unpack_from(">H", ack[1], 1)[0]

    def _packet(self):
        while True:
            if len(self.buffer) >= HEADER.size:
                size, _, kind = HEADER.unpack_from(self.buffer)
                if size >= HEADER.size and len(self.buffer) >= size:
                    body, self.buffer = self.buffer[HEADER.size:size], self.buffer[size:]
                    return kind >> 4, body
            try:
                more = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not more:
                return None
            self.buffer += more

    def send(self, cmd_id, fields, groups=()):
        """A conference message: its fields, then groups (tag, fields) of one child each."""
        root = ET.Element("cmd", {"id": str(cmd_id)})
        for name, value in fields:
            ET.SubElement(root, name, {"val": str(value)})
        for tag, children in groups:
            group = ET.SubElement(root, tag)
            for name, value in children:
                ET.SubElement(group, name, {"val": str(value)})
        self.send_payload(b"\x00" + ET.tostring(root, encoding="utf-8", xml_declaration=False))

    def send_payload(self, payload):
        self.sock.sendall(packet(self.peer, DATA, struct.pack(">H", self.seq) + payload))
        self.seq = (self.seq + 1) & 0xFFFF

    def _packets_within(self, limit):
        """The packets that come within `limit` seconds, as they come."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            got = self._packet()
            if got is None:
                return
            yield got

    def receive_payload(self, limit):
        """The next data payload within `limit` seconds (acknowledged), or None."""
        for kind, body in self._packets_within(limit):
            if kind != DATA or len(body) < 3:
                continue
            seq = struct.unpack_from(">H", body)[0]
            self.sock.sendall(packet(self.peer, DATAACK, struct.pack(">BH", 1, seq)))
            return body[2:]
        return None

    def receive(self, limit):
        """The next conference message (its root element) within `limit` seconds, or None."""
        payload = self.receive_payload(limit)
        if payload is None:
            return None
        text = payload[1:] if payload[0] == 0 else zlib.decompress(payload[1:])
        return ET.fromstring(text.decode("utf-8"))

    def hears(self, kind, limit):
        """True once a packet of `kind` came within `limit` seconds."""
        return any(got[0] == kind for got in self._packets_within(limit))

    def ended(self, limit):
        """True once the server has closed the connection (within `limit` seconds)."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                more = self.sock.recv(65536)
            except socket.timeout:
                return False
            except OSError:
                return True
            if not more:
                return True
            self.buffer += more
        return False

    def resume(self, port, limit):
        """The result (0 taken back, 15 refused) of resuming on a new connection with a
        SessionRereq; None when the server did not listen again within `limit` seconds.
        SessionRereq body: security 0 (high 4) and session type 0 (low 4) | destination app
        0 (2) | own id (2) | last sequence number received (2), here 0: nothing came yet."""
        deadline = time.monotonic() + limit
        while True:
            try:
                sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_S)
                break
            except ConnectionRefusedError:
                if time.monotonic() > deadline:
                    return None
                time.sleep(0.1)  # the server is down for a moment: the next try is the event
        self.sock.close()
        self.sock, self.buffer = sock, b""
        self.sock.sendall(packet(self.peer, REREQ, bytes([0]) + struct.pack(">HHH", 0, self.own, 0)))
        # SessionAck: security (high 4) result (low 4) | the server's id (2) | its last number (2).
        ack = self._packet()
        if ack is None or ack[0] != ACK:
            raise AssertionError("no SessionAck answered the SessionRereq")
        return ack[1][0] & 15

    def close(self):
        try:
            self.sock.sendall(packet(self.peer, BYE, b""))
        except OSError:
            pass
        self.sock.close()


def val(root, name):
    el = root.find(name)
    return None if el is None else el.get("val")


class Participant:
    """Someone in a room: through the front server (number to room id, room login) into the
    room server (enter with the token); keeps every message the room sends."""

    def __init__(self, ready, name, number=None):
        self.name = name
        front = SessionClient(ready["ports"]["front"])
        front.send(30012, [("LoginRoomId", number or ready["meeting"])])
        room_id = val(self._wait(front, 30013), "RoomId")
        front.send(30004, [("RoomID", room_id)])
        login = self._wait(front, 30005)
        front.close()
        self.user_id = int(val(login, "RoomUserID"))
        self.room = SessionClient(ready["ports"]["room"])
        self.room.send(6501, [("RoomID", room_id), ("UserID", self.user_id), ("Token", val(login, "Token")),
                              ("UserName", name)])
        self.messages = []
        self.entered = self.wait(lambda m: m.get("id") == "6601")

    @staticmethod
    def _wait(session, cmd_id):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            m = session.receive(deadline - time.monotonic())
            if m is not None and m.get("id") == str(cmd_id):
                return m
        raise AssertionError("no %d came" % cmd_id)

    def wait(self, pick, limit=WAIT_S):
        """The first message kept or arriving that `pick` takes, or None after `limit`."""
        for m in self.messages:
            if pick(m):
                return m
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            m = self.room.receive(deadline - time.monotonic())
            if m is None:
                continue
            self.messages.append(m)
            if pick(m):
                return m
        return None

    def settle(self, span=0.5):
        self.wait(lambda m: False, span)

    def users(self):
        """(user id, display name, right) of every participant announced so far."""
        return {(int(val(u, "UserID")), val(u, "DisplayName"), int(val(u, "Right")))
                for m in self.messages if m.get("id") == "6602" for u in m.findall("User")}

    def record(self, user_id, field):
        """`field` of the user's last record in a participant list."""
        found = None
        for m in self.messages:
            for u in m.findall("User") if m.get("id") == "6602" else []:
                if int(val(u, "UserID")) == user_id:
                    found = int(val(u, field))
        return found

    def state_changes(self, field):
        return [(int(val(m, "UserID")), int(val(m, field))) for m in self.messages
                if m.get("id") == "6609" and m.find(field) is not None]

    def leave(self):
        if self.room is None:
            return
        self.room.send(6505, [("UserID", self.user_id)])
        self.room.close()
        self.room = None


# --- the tests ------------------------------------------------------------------------------


class CommandLine(unittest.TestCase):
    OPTIONS = ["--app-dir", "--meeting", "--guests", "--without-media-servers", "--state-dir", "--journal", "--ready",
               "--web-port", "--front-port", "--room-port", "--av-port", "--share-port", "--board-port",
               "--files-port", "--transfer-port", "--im-port", "--device-port", "--signin-port",
               "--restart-after", "--restart-forgetting"]

    def test_help_names_every_option(self):
        done = run_service("--help")
        self.assertEqual(done.returncode, 0)
        for option in self.OPTIONS:
            self.assertIn(option, done.stdout)

    def expect_one_line(self, done, *parts):
        self.assertNotEqual(done.returncode, 0)
        self.assertNotIn("Traceback", done.stderr)
        lines = done.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        for part in parts:
            self.assertIn(part, lines[0])

    def test_a_room_holds_zero_to_thirty_two_guests(self):
        with tempfile.TemporaryDirectory() as folder:
            for count in ("-1", "33", "many"):
                with self.subTest(count=count):
                    done = run_service("--app-dir", folder, "--guests", count)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn("--guests", done.stderr.strip().splitlines()[-1])
                    self.assertNotIn("Traceback", done.stderr)

    def test_a_taken_port_is_named_in_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            for option, what in (("--room-port", "room server"), ("--web-port", "web service"),
                                 ("--im-port", "contact server")):
                with self.subTest(option=option):
                    taken = socket.socket()
                    taken.bind(("127.0.0.1", 0))
                    taken.listen(1)
                    port = taken.getsockname()[1]
                    try:
                        done = run_service("--app-dir", folder, option, str(port))
                    finally:
                        taken.close()
                    self.expect_one_line(done, "port %d" % port, what, "taken")

    def test_an_unusable_folder_is_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            plain = os.path.join(folder, "plain")
            open(plain, "w").close()
            for option in ("--app-dir", "--state-dir"):
                with self.subTest(option=option):
                    argv = ["--app-dir", folder, option, os.path.join(plain, "sub")]
                    self.expect_one_line(run_service(*argv), os.path.join(plain, "sub"))


class RunningService(unittest.TestCase):
    def setUp(self):
        self.service = Service()
        self.addCleanup(self.service.stop)

    def test_every_server_listens_on_loopback_only(self):
        ports = self.service.ready["ports"]
        for name, port in ports.items():
            with self.subTest(server=name):
                found = listening(port)
                self.assertTrue(found, "%s (port %d) does not listen" % (name, port))
                for table, address in found:
                    self.assertIn(table, ("tcp", "udp"), "%s (port %d) listens on IPv6" % (name, port))
                    self.assertEqual(address, "0100007F", "%s (port %d) listens beyond 127.0.0.1" % (name, port))

    def test_a_session_the_server_has_nothing_for_is_kept_alive(self):
        # A client connects again a session it has not heard from within its time-out, and what
        # it sends meanwhile is lost: a session it only sends its voice on must hear the server.
        ports = self.service.ready["ports"]
        clients = {name: SessionClient(ports[name]) for name in ("av", "transfer", "files", "board", "share")}
        for name, client in clients.items():
            with self.subTest(server=name):
                self.assertTrue(client.hears(ACTIVE, 15 + WAIT_S), "%s sent no SessionActive" % name)
                client.close()

    def test_config_names_the_servers(self):
        ports = self.service.ready["ports"]
        with open(os.path.join(self.service.app, "config.xml"), encoding="utf-8") as f:
            text = f.read()
        top = {el.tag: el for el in ET.fromstring("<f>" + text.split("?>", 1)[1] + "</f>")}
        servers = top["root"].find("DefaultServerList")
        self.assertEqual(servers.findtext("Server"), "127.0.0.1")
        self.assertEqual(servers.findtext("WebServices"), "http://127.0.0.1:%d/kvmeetingApi/kvService" % ports["web"])
        self.assertEqual(servers.findtext("ImServices"), "127.0.0.1:%d" % ports["im"])
        self.assertEqual(servers.findtext("T5Services"), "127.0.0.1:%d" % ports["device"])
        self.assertEqual(top["Root"].findtext("Network/ServerPort"), str(ports["front"]))

    def test_it_ends_whole_at_sigterm(self):
        ports = list(self.service.ready["ports"].values())
        children = self.service.children()
        self.assertGreaterEqual(len(children), 2)  # the contact server and the device relay
        self.assertEqual(self.service.stop(), 0)
        for port in ports:
            self.assertEqual(listening(port), [], "port %d still listens" % port)
        for pid in children:
            self.assertFalse(alive(pid), "child %d runs on" % pid)

    def test_killed_outright_it_leaves_no_server_running(self):
        children = self.service.children()
        self.service.proc.kill()
        self.service.proc.wait()
        for pid in children:
            self.assertTrue(wait_until(lambda: not alive(pid), WAIT_S), "child %d runs on" % pid)


class Rooms(unittest.TestCase):
    """Several participants of the standing meeting, and the guest the service plays."""

    @classmethod
    def setUpClass(cls):
        cls.service = Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.ann = Participant(self.service.ready, "Ann")
        self.bob = Participant(self.service.ready, "Bob")
        self.addCleanup(self.bob.leave)
        self.addCleanup(self.ann.leave)
        guest = self.service.ready["guest"]
        self.assertTrue(self.bob.wait(lambda m: any(int(val(u, "UserID")) == guest for u in m.findall("User"))))
        self.assertTrue(self.ann.wait(lambda m: any(int(val(u, "UserID")) == self.bob.user_id
                                                    for u in m.findall("User"))))

    def test_each_sees_the_other_and_the_guest_and_only_the_first_holds_the_chair(self):
        guest = (self.service.ready["guest"], "Guest", 2)
        self.assertEqual(self.ann.users(), {guest, (self.bob.user_id, "Bob", 2)})
        self.assertEqual(self.bob.users(), {guest, (self.ann.user_id, "Ann", 3)})
        self.assertEqual(val(self.ann.entered, "UserInfo/Right"), "3")
        self.assertEqual(val(self.bob.entered, "UserInfo/Right"), "2")
        for name in ("AVServer", "VNCServer", "WBDoc"):
            group = self.ann.entered.find(name)
            self.assertIsNotNone(group, name)
            self.assertTrue(val(group, "Addr").startswith("TCP:127.0.0.1:"), name)

    def test_a_chat_line_reaches_the_others_once_and_the_guest_answers_everyone(self):
        self.ann.room.send(6512, [("SrcUserID", self.ann.user_id), ("DstUserID", 0), ("Color", 0),
                                  ("Text", "hello room")])
        line = self.bob.wait(lambda m: m.get("id") == "6612" and val(m, "SrcUserID") == str(self.ann.user_id))
        self.assertEqual(val(line, "Text"), "hello room")
        guest = str(self.service.ready["guest"])
        for p in (self.ann, self.bob):
            answer = p.wait(lambda m: m.get("id") == "6612" and val(m, "SrcUserID") == guest)
            self.assertIsNotNone(answer, p.name)
            self.assertIn('"hello room"', val(answer, "Text"))
        self.ann.settle()
        self.assertFalse([m for m in self.ann.messages
                          if m.get("id") == "6612" and val(m, "SrcUserID") == str(self.ann.user_id)])

    def test_only_the_host_gives_the_right_to_present(self):
        ann, bob = self.ann, self.bob
        # The host of a room nobody presented in presents: she heard it, Bob found it in her record.
        self.assertTrue(ann.wait(lambda m: (ann.user_id, 2) in ann.state_changes("DataState")))
        self.assertEqual(bob.record(ann.user_id, "DataState"), 2)
        # Bob cannot take it, nor change Ann's; he may apply.
        for target, state in ((bob.user_id, 2), (ann.user_id, 0), (bob.user_id, 1)):
            bob.room.send(6509, [("UserID", target), ("DataState", state)])
        self.assertTrue(ann.wait(lambda m: (bob.user_id, 1) in ann.state_changes("DataState")))
        ann.settle()
        self.assertEqual(ann.state_changes("DataState"), [(ann.user_id, 2), (bob.user_id, 1)])
        # The host grants it: Bob presents, Ann no longer does, and everybody hears both.
        ann.room.send(6509, [("UserID", bob.user_id), ("DataState", 2)])
        for p in (ann, bob):
            self.assertTrue(p.wait(lambda m: (bob.user_id, 2) in p.state_changes("DataState")), p.name)
            self.assertIn((ann.user_id, 0), p.state_changes("DataState"), p.name)

    def test_leaving_reaches_the_others(self):
        self.ann.leave()
        gone = self.bob.wait(lambda m: m.get("id") == "6605")
        self.assertEqual(val(gone, "UserID"), str(self.ann.user_id))


class AnnAndBob(unittest.TestCase):
    """Ann and Bob in the standing meeting of a service of the class's own without a guest
    (--guests 0)."""

    @classmethod
    def setUpClass(cls):
        cls.service = Service("--guests", "0")

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.ann = Participant(self.service.ready, "Ann")
        self.addCleanup(self.ann.leave)
        self.bob = Participant(self.service.ready, "Bob")
        self.addCleanup(self.bob.leave)
        self.assertTrue(self.ann.wait(lambda m: (self.bob.user_id, "Bob", 2) in self.ann.users()))


class RestartInPlace(AnnAndBob):
    """The session servers restarted in place (SIGUSR1, SIGUSR2): every connection ends and the
    ports listen again; a participant that comes back is taken back into its room when the
    servers kept the room's state, and refused (and gone from the room) when it was lost."""

    def restart(self, sig):
        self.service.proc.send_signal(sig)
        port = self.service.ready["ports"]["room"]
        for p in (self.ann, self.bob):
            self.assertTrue(p.room.ended(WAIT_S), "%s's connection stayed" % p.name)
        return [p.room.resume(port, WAIT_S) for p in (self.ann, self.bob)]

    def test_kept_sessions_take_the_participants_back_into_the_room(self):
        self.assertEqual(self.restart(signal.SIGUSR1), [0, 0])
        self.ann.room.send(6512, [("SrcUserID", self.ann.user_id), ("DstUserID", 0), ("Color", 0),
                                  ("Text", "still here")])
        line = self.bob.wait(lambda m: m.get("id") == "6612" and val(m, "SrcUserID") == str(self.ann.user_id))
        self.assertIsNotNone(line, "the chat line did not reach Bob after the restart")
        self.assertEqual(val(line, "Text"), "still here")
        self.assertFalse([m for m in self.bob.messages if m.get("id") == "6605"], "somebody left the room")

    def test_forgotten_sessions_refuse_the_participants_who_are_gone_from_the_room(self):
        self.assertEqual(self.restart(signal.SIGUSR2), [15, 15])
        carol = Participant(self.service.ready, "Carol")
        self.addCleanup(carol.leave)
        carol.settle()
        self.assertEqual(carol.users(), set(), "the forgotten participants are still in the room")


class ManyGuests(unittest.TestCase):
    """A room of three guests: each announced with its own name and open channels, each with a
    picture and a voice of its own, the first as the speaker at 1280 x 720 and 30 frames/s."""

    @classmethod
    def setUpClass(cls):
        cls.service = Service("--guests", "3")

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def test_each_guest_is_announced_with_its_name_and_open_channels(self):
        ann = Participant(self.service.ready, "Ann")
        self.addCleanup(ann.leave)
        guests = self.service.ready["guests"]
        self.assertEqual([g["name"] for g in guests], ["Guest", "Guest 2", "Guest 3"])
        self.assertEqual(guests[0]["user"], self.service.ready["guest"])
        self.assertTrue(ann.wait(lambda m: len(ann.users()) == 3))
        self.assertEqual(ann.users(), {(g["user"], g["name"], 2) for g in guests})
        for g in guests:
            record = next(u for m in ann.messages if m.get("id") == "6602" for u in m.findall("User")
                          if int(val(u, "UserID")) == g["user"])
            self.assertEqual((val(record, "Audio/State"), val(record, "Video/State"), val(record, "Video/ID")),
                             ("2", "2", "0"), g["name"])

    def test_each_picture_is_its_own_and_the_speaker_is_larger(self):
        guests = self.service.ready["guests"]
        wanted = [(1280, 720, 30)] + [(640, 360, 15)] * 2
        self.assertEqual([(g["width"], g["height"], g["fps"]) for g in guests], wanted)
        digests = set()
        for g, (width, height, fps) in zip(guests, wanted):
            # ffprobe reads the stream the AV server cuts its samples from.
            probed = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=width,height,r_frame_rate", "-of", "csv=p=0", g["stream"]],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(probed.stdout.strip(), "%d,%d,%d/1" % (width, height, fps), g["name"])
            first = subprocess.run(["ffmpeg", "-v", "error", "-i", g["stream"], "-frames:v", "1", "-s", "320x180",
                                    "-f", "md5", "-"], capture_output=True, text=True, timeout=30)
            digests.add(first.stdout.strip())
        self.assertEqual(len(digests), 3, "the guests' first pictures are alike")

    def test_each_voice_file_is_amr_wb_of_its_own(self):
        digests = set()
        for g in self.service.ready["guests"]:
            # ffmpeg's own AMR-WB demuxer and decoder read the file a benchmark decodes.
            probed = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                     "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", g["voice"]],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(probed.stdout.strip(), "amr_wb,16000,1", g["name"])
            pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", g["voice"], "-f", "md5", "-"],
                                 capture_output=True, text=True, timeout=30)
            self.assertEqual(pcm.returncode, 0, pcm.stderr)
            digests.add(pcm.stdout.strip())
        self.assertEqual(len(digests), 3, "the guests' voices are alike")


# --- screen sharing: VNC-MP in the payloads of a control session, little-endian -------------

HOSTREQ, VIEWREQ, VNCDATA, HOSTREP, VIEWREP = 0x1300, 0x1302, 0x1304, 0x1310, 0x1312


def room_guid(participant):
    """The 16 bytes of the room's GUID, as the sharing messages carry it (memory order)."""
    import uuid
    return uuid.UUID(val(participant.entered, "VNCServer/Guid")).bytes_le


class ShareEnd:
    """A host or a viewer of a screen share, logged in with a HostReq or a ViewReq."""

    def __init__(self, ready, guid, user, host=None):
        self.session = SessionClient(ready["ports"]["share"])
        if host is None:
            self.session.send_payload(struct.pack("<HH", HOSTREQ, 0) + guid + struct.pack("<II", user, 0))
            self.reply = self.session.receive_payload(WAIT_S)
            self.ok = self.reply is not None and self.reply[:6] == struct.pack("<HHH", HOSTREP, 0, 0)
        else:
            self.session.send_payload(struct.pack("<HH", VIEWREQ, 0) + guid + struct.pack("<III", user, host, 0))
            self.reply = self.session.receive_payload(WAIT_S)
            self.ok = self.reply is not None and self.reply[:6] == struct.pack("<HHH", VIEWREP, 0, 0)

    def send_chunk(self, seq, data):
        self.session.send_payload(struct.pack("<HHBB", VNCDATA, seq, 1, 0) + data)

    def chunk(self, limit=WAIT_S):
        """The payload of the next one-fragment chunk, or None."""
        payload = self.session.receive_payload(limit)
        if payload is None or payload[:2] != struct.pack("<H", VNCDATA) or payload[4:6] != b"\x01\x00":
            return None
        return payload[6:]


class TwoParticipants(AnnAndBob):
    """Two clients of a room without a guest: what one does that the other's client must hear
    from the room, the sharing server or the library."""

    def join(self, name):
        p = Participant(self.service.ready, name)
        self.addCleanup(p.leave)
        return p

    def test_the_room_holds_only_its_clients(self):
        self.assertTrue(self.bob.wait(lambda m: m.get("id") == "6602"))
        for p in (self.ann, self.bob):
            p.settle()
        self.assertEqual(self.bob.users(), {(self.ann.user_id, "Ann", 3)})
        self.assertEqual(self.ann.users(), {(self.bob.user_id, "Bob", 2)})

    def test_an_announced_microphone_is_open_until_its_owner_mutes_it(self):
        bob, ann = self.bob, self.ann
        bob.room.send(6508, [("UserID", bob.user_id)], [("Audio", [("Operation", 1), ("ID", 7), ("Name", "mic")])])
        self.assertTrue(ann.wait(lambda m: m.get("id") == "6608"))
        opened = ann.wait(lambda m: m.get("id") == "6609" and val(m, "Audio/State") is not None)
        self.assertEqual((val(opened, "UserID"), val(opened, "Audio/ID"), val(opened, "Audio/State")),
                         (str(bob.user_id), "7", "2"))
        bob.room.send(6509, [("UserID", bob.user_id)], [("Audio", [("ID", 7), ("State", 0)])])
        self.assertTrue(ann.wait(lambda m: m.get("id") == "6609" and val(m, "Audio/State") == "0"))
        # Asking to speak again: in a room with a host only the host's client gives the floor.
        bob.room.send(6509, [("UserID", bob.user_id)], [("Audio", [("ID", 7), ("State", 1)])])
        self.assertTrue(ann.wait(lambda m: m.get("id") == "6609" and val(m, "Audio/State") == "1"))
        # The host's own application is granted by the room.
        ann.room.send(6509, [("UserID", ann.user_id)], [("Audio", [("ID", 3), ("State", 1)])])
        granted = bob.wait(lambda m: m.get("id") == "6609" and val(m, "UserID") == str(ann.user_id)
                           and val(m, "Audio/State") is not None)
        self.assertEqual(val(granted, "Audio/State"), "2")

    def test_the_hosts_window_layout_reaches_the_others_and_later_comers(self):
        # An attendee who does not present has no layout to give.
        self.bob.room.send(6513, [("Mode", 9)])
        self.ann.settle()
        self.assertFalse([m for m in self.ann.messages if m.get("id") == "6613"])
        self.ann.room.send(6513, [("Mode", 2), ("Page", 1)])
        got = self.bob.wait(lambda m: m.get("id") == "6613")
        self.assertEqual((val(got, "Mode"), val(got, "Page")), ("2", "1"))
        late = self.join("Cyd").wait(lambda m: m.get("id") == "6613")
        self.assertIsNotNone(late)
        self.assertEqual(val(late, "Mode"), "2")

    def test_only_the_hosts_close_ends_the_meeting_and_for_everybody(self):
        ann, bob = self.ann, self.bob
        # Every client sends it on leaving; an attendee's ends nothing.
        bob.room.send(6507, [("Reason", 0)])
        ann.settle()
        self.assertFalse([m for m in ann.messages if m.get("id") in ("6607", "6605")])
        ann.room.send(6507, [("Reason", 0)])
        self.assertIsNotNone(bob.wait(lambda m: m.get("id") == "6607"))
        ann.settle()
        self.assertFalse([m for m in ann.messages if m.get("id") == "6607"])
        # The room stays open; who comes next does not find Bob in it.
        cyd = self.join("Cyd")
        cyd.settle()
        self.assertNotIn(bob.user_id, {u for u, _, _ in cyd.users()})

    def test_a_screen_goes_from_its_host_to_one_viewer_of_the_room(self):
        ready, guid = self.service.ready, room_guid(self.ann)
        host = ShareEnd(ready, guid, self.ann.user_id)
        self.assertTrue(host.ok, host.reply)
        self.addCleanup(host.session.close)
        # The host's first chunk waits for the viewer, who reads the stream from its start.
        host.send_chunk(0, b"RFB 003.008\n")
        viewer = ShareEnd(ready, guid, self.bob.user_id, host=self.ann.user_id)
        self.addCleanup(viewer.session.close)
        self.assertTrue(viewer.ok, viewer.reply)
        self.assertEqual(viewer.chunk(), b"RFB 003.008\n")
        viewer.send_chunk(0, b"RFB 003.003\n")
        self.assertEqual(host.chunk(), b"RFB 003.003\n")
        # A second viewer of the same host, someone not in the room, or another room's GUID is refused.
        cyd = self.join("Cyd")
        refusals = (("second viewer", guid, cyd.user_id, self.ann.user_id),
                    ("not in the room", guid, 4242, None),
                    ("another room", bytes(16), self.bob.user_id, None))
        for what, g, user, of in refusals:
            with self.subTest(what):
                end = ShareEnd(ready, g, user, host=of)
                self.addCleanup(end.session.close)
                self.assertFalse(end.ok)
                self.assertIsNotNone(end.reply)
                self.assertEqual(struct.unpack_from("<H", end.reply, 4)[0], 1)

    def test_a_document_added_reaches_every_client_of_the_library(self):
        ports = self.service.ready["ports"]
        ends = [SessionClient(ports["files"]) for _ in range(2)]
        for end in ends:
            self.addCleanup(end.close)
            end.send(8700, [("UserID", 0)])
            self.assertIsNotNone(Participant._wait(end, 8800))
        adder, other = ends
        guid = "{6d1f0e3c-2a4b-4c5d-8e9f-0a1b2c3d4e5f}"
        adder.send(8703, [("Guid", guid), ("GuidParent", ""), ("FileDisplayName", "agenda.txt"),
                          ("FileName", "agenda"), ("FileExName", "txt"), ("FileSize", 12)])
        for end in ends:
            added = Participant._wait(end, 8804)
            self.assertEqual([(f.find("Guid").get("val"), f.find("FileDisplayName").get("val"))
                              for f in added.findall("File")], [(guid, "agenda.txt")])
        adder.send(8705, [("Guid", guid)])
        self.assertEqual(val(Participant._wait(other, 8806), "Guid"), guid)


class ConfigFile(unittest.TestCase):
    def test_a_users_settings_stay_and_only_the_servers_change(self):
        with tempfile.TemporaryDirectory() as app:
            path = os.path.join(app, "config.xml")
            with open(path, "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0" encoding="UTF-8" ?>\n'
                        "<root><ProductName>Korvani</ProductName><Language>en</Language>"
                        "<DefaultServerList><Server>old.example</Server></DefaultServerList></root>\n"
                        "<Root><Login><LastUserName>ann</LastUserName><LoginAddrLink>TCP:old:1;</LoginAddrLink>"
                        "</Login><Network><ServerPort>1</ServerPort></Network></Root>\n")
            os.chmod(path, 0o600)
            ports = {"web": 1001, "front": 1002, "im": 1003, "device": 1004, "signin": 1005}
            config_file.write_config(app, ports)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600, "the user's file lost its rights")
            with open(path, encoding="utf-8") as f:
                top = {el.tag: el for el in ET.fromstring("<f>" + f.read().split("?>", 1)[1] + "</f>")}
        self.assertEqual(top["root"].findtext("Language"), "en")
        self.assertEqual([s.text for s in top["root"].iter("Server")], ["127.0.0.1"])
        self.assertEqual(top["Root"].findtext("Login/LastUserName"), "ann")
        self.assertIsNone(top["Root"].find("Login/LoginAddrLink"))
        self.assertEqual(top["Root"].findtext("Network/ServerPort"), "1002")


class MediaFraming(unittest.TestCase):
    """The guest's media as the service sends it, byte for byte."""

    def test_video_sample_and_audio_packet_heads(self):
        unit = b"\x00\x00\x00\x01\x65\x88"
        self.assertEqual(guest_media.video_sample(True, unit, 640, 360, 0x01020304),
                         bytes([0x13, 80, 45, 0x04, 0x03, 0x02, 0x01]) + unit)
        self.assertEqual(guest_media.video_sample(False, unit, 640, 360, 0)[:1], b"\x03")
        frames = [b"\x14" + b"a" * 32, b"\x14" + b"b" * 32]
        self.assertEqual(guest_media.audio_packet(frames, 0x1000),
                         bytes([9, 40, 0x00, 0x10, 0x00, 0x00]) + frames[0] + frames[1])

    def test_frame_packing_cuts_and_closes_frames(self):
        packer = guest_media.FramePacker(frame_len=32)
        first = bytes(range(10))
        self.assertEqual(packer.write(first, True), [])  # 18 of 32 bytes used, room for more
        second = bytes(range(100, 130))
        frames = packer.write(second, False)
        self.assertEqual(frames, [
            # the key sample's segment, then the next one's first segment filling the frame
            bytes([1, 0, 18, 0, 10, 0, 0, 0]) + first + bytes([2, 0, 14, 0, 30, 0, 0, 0]) + second[:6],
            # its continuation, an end mark and padding
            bytes([3, 1, 28, 0]) + second[6:] + bytes([4, 0, 0, 0]),
        ])

    def test_the_journal_counts_the_pictures_begun_in_a_clients_unit(self):
        import media_server
        # K = 2 data frames and R = 1 repair frame, 12 bytes each after their FEC header
        # (group 5, index 0, 1, 2): a key picture's first segment, then a continuation and the
        # next picture's first segment; the repair frame looks like a first segment, and counts not.
        frames = [bytes([1, 0, 10, 0, 2, 0, 0, 0, 0xAA, 0xBB, 4, 0]),
                  bytes([3, 1, 4, 0, 2, 0, 8, 0, 9, 0, 0, 0]),
                  bytes([1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0])]
        unit = struct.pack("<HH", 1 | 3 << 4 | 1 << 8, 77) + b"".join(
            struct.pack("<H", 5 | i << 11 | (0x400 if i == 2 else 0)) + f for i, f in enumerate(frames))
        self.assertEqual(media_server.samples_begun(unit), 2)
        self.assertEqual(media_server.samples_begun(unit[:4]), 0)

    def test_units_carry_one_frame_each_with_running_numbers(self):
        writer = guest_media.UnitWriter()
        self.assertEqual(writer.unit(b"F1"), bytes([0x11, 0x00, 0x00, 0x00, 0x00, 0x04]) + b"F1")
        self.assertEqual(writer.unit(b"F2"), bytes([0x11, 0x00, 0x01, 0x00, 0x01, 0x04]) + b"F2")


if __name__ == "__main__":
    unittest.main()
