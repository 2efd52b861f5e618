#!/usr/bin/python3
"""Every reply of the loopback service that the client reads, checked against the fields the
protocol gives that reply: one table for the contact server (packets of a 38-byte header and a
protobuf body, built here with python3-protobuf from the schema files) and one for the web
service (SOAP envelopes written here by hand with xml.etree, posted with urllib). Beside the
fields, what the accounts' state must show: contacts made on both sides, presence following
sign-in, sign-out and meetings, calls passed on with their answers, meetings listed with the
times, time zone and link they were given, to their owner and their invitees only, and the
version answer with and without an offered update.

usage: test_service_replies.py [unittest options]
"""
import base64
import hashlib
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.request
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

from test_service import Service  # noqa: E402

WAIT_S = 10
HEADER = struct.Struct("<hhiiqqiih")
ANNA, BEN = ("anna@korvani.test", "anna-pw", 501), ("ben@korvani.test", "ben-pw", 502)

# What a contact is as the client stores it (its first eight fields).
FRIEND = ["userid", "email", "firstname", "lastname", "remarkname", "timestamp", "fstate", "ustate"]

# The contact server's replies: (what, request command, request body (a function of the
# message module), reply message, the fields every such reply carries; "a.b" is field b of
# every element of the repeated field a). Status-only replies have no message. The rows run
# in order on anna's connection, with ben signed in too.
IM_REPLIES = [
    ("ids by address", 262, lambda m: m.UserQueryIdReq(email=[BEN[0]]), "UserQueryIdRsp",
     ["info.email", "info.userid", "info.actived"]),
    ("own information", 264, None, "UserGetInfoRsp", ["firstname", "lastname", "timezone"]),
    ("add contacts", 512,
     lambda m: m.FriendImportReq(info=[m.FriendImportReqInfo(email=BEN[0], remarkname="ben"),
                                       m.FriendImportReqInfo(email="nobody@korvani.test", remarkname="nobody")],
                                 force=True),
     "FriendImportRsp", ["successed", "failed", "totalfriends", "code"]),
    ("first contact list", 522, lambda m: m.FriendGetListReq(timestamp=0, index=0, num=100, ftype=1),
     "FriendGetListRsp", ["index"] + ["info." + f for f in FRIEND]),
    ("presence", 270, lambda m: m.UserGetStateReq(userid=[BEN[2], 999]), "UserStateInfos",
     ["info.userid", "info.ustate"]),
    ("contact details", 518, lambda m: m.FriendGetInfoReq(userid=[BEN[2]]), "FriendGetInfoRsp",
     ["info." + f for f in FRIEND]),
    ("relation", 514, None, "FriendGetRelationRsp", ["fstate"]),
    ("remark name", 520, lambda m: m.FriendModInfoReq(remarkname="Benjamin"), None, []),
    ("later contact list", 522, lambda m: m.FriendGetListReq(timestamp=1, index=0, num=100, ftype=0),
     "FriendGetListRsp", ["index"] + ["info." + f for f in FRIEND]),
    ("own presence", 268, lambda m: m.UserSetStateReq(ustate=2), None, []),
    ("call", 1024, lambda m: m.IMMsgData(msgtype=256, content=m.MeetingInviteReq(
        name="Anna Berg", email=BEN[0], subject="call").SerializeToString(), msgid=0, fromid=ANNA[2],
        toid=BEN[2], meetingid=77000001, devicetype=0, source=0),
     "IMMsgData", ["msgtype", "content", "msgid", "fromid", "toid", "meetingid", "time"]),
    ("meeting notice", 1536, lambda m: m.MeetingCreateReq(meetingid=77000001, memberids=[BEN[2]], meetingtype=0),
     None, []),
    ("unread messages", 1032, None, "MsgGetUnreadRsp", []),
    ("message history", 1036, lambda m: m.MsgGetMsgReq(source=0, fromid=BEN[2], msgid=0, num=20),
     "IMMsgDataList", []),
    ("notices", 1038, lambda m: m.MsgGetNotifyReq(source=0, timestamp=0, index=0, num=20), "IMMsgDataList", []),
    ("meeting ended", 1538, lambda m: m.MeetingDeleteReq(meetingid=77000001), None, []),
    ("delete contact", 516, lambda m: m.FriendModRelationReq(userid=[BEN[2]], fstate=2), "FriendModRelationRsp",
     ["userid", "result"]),
    ("log-out", 258, lambda m: m.UserLogoutReq(devicetype=3, logouttype=1), None, []),
]
# Pushes the client reads, with what each carries.
IM_PUSHES = {
    272: ("UserStateInfos", ["info.userid", "info.ustate"]),
    1026: ("IMMsgData", ["msgtype", "content", "fromid", "toid", "meetingid"]),
}

# The web service's replies: (what, operation, request members in order, the members of "out"
# every such reply carries; "a.b" as above). {key}, {room} and {ben} are filled in as the rows
# run: anna's key code, the meeting the schedule made, ben's address.
ROOM = ["roomName", "roomId", "maxUserCount", "curUserCount", "attendUserCount", "loginRoomNo", "roomType",
        "status", "hopeStartTime", "hopeEndTime", "attendURL"]
WEB_REPLIES = [
    ("sign-in", "loginUser", [("venderSign", "KVS-loopback"), ("loginName", ANNA[0]), ("type", "0"),
                              ("password", hashlib.md5(ANNA[1].encode()).hexdigest().upper())],
     ["code", "displayName", "keyCode", "serviceAddrs", "serviceAppId", "userId"]),
    ("schedule", "addRoominfo", [("roomName", "Plan"), ("maxUserCount", "0"), ("roomType", "0"),
                                 ("startTime", "2030-01-02 11:00"), ("endTime", "2030-01-02 11:30"),
                                 ("keyCode", "{key}")],
     ["code", "roomId", "loginRoomNo", "attendURL"]),
    ("invitation mail", "sendMails", [("sendTo", "{ben}"), ("roomId", "{room}"), ("subject", "Plan"),
                                      ("information", ""), ("startTime", None), ("sendTime", None),
                                      ("timeZone", "60"), ("daylightSavingTime", "0"),
                                      ("timeZoneInfo", "Europe/Berlin"), ("keyCode", "{key}")],
     ["code"]),
    ("meeting list", "getRoominfo", [("loginRoomNo", "0"), ("searchName", None), ("roomType", None),
                                     ("selectFields", None), ("pageNo", "1"), ("pageSize", "100"),
                                     ("keyCode", "{key}")],
     ["code", "page.pageNo", "page.pageSize", "page.pageCount", "page.tatolCount"] +
     ["rooms.RoominfoVO." + f for f in ROOM]),
    ("invitation text", "getUserInviteContentV2", [("venderSign", "KVS-loopback"), ("email", ANNA[0]),
                                                   ("type", "copy_invite"), ("userId", "501")],
     ["code", "content"]),
    ("version", "getClientVersion", [("clientType", "1"), ("language", "en"), ("versionBuildNum", "100"),
                                     ("keyCode", None)],
     ["code"]),
]
VERSION_OFFERED = ["code", "versionNum", "adress", "upgrade", "explains", "sha256"]

NS = "http://webservice.kvmeeting.korvani.com"
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"


def local(tag):
    return tag.rsplit("}", 1)[-1]


def members(element, path):
    """The elements at the dotted path of local names under `element`."""
    found = [element]
    for name in path.split("."):
        found = [c for e in found for c in e if local(c.tag) == name]
    return found


def soap_call(port, operation, fields):
    """The "out" element of the answer to `operation` with `fields` ((name, text or None))."""
    envelope = ET.Element("{%s}Envelope" % SOAP)
    call = ET.SubElement(ET.SubElement(envelope, "{%s}Body" % SOAP), "{%s}%s" % (NS, operation))
    for name, text in fields:
        member = ET.SubElement(call, "{%s}%s" % (NS, name))
        if text is None:
            member.set("{%s}nil" % XSI, "true")
        else:
            member.text = text
    request = urllib.request.Request("http://127.0.0.1:%d/kvmeetingApi/kvService" % port,
                                     data=ET.tostring(envelope, encoding="utf-8"),
                                     headers={"Content-Type": "text/xml; charset=utf-8", "SOAPAction": '""'})
    with urllib.request.urlopen(request, timeout=WAIT_S) as answer:
        root = ET.fromstring(answer.read())
    outs = [e for e in root.iter() if local(e.tag) == "out"]
    if not outs:
        raise AssertionError("%s answered without out: %s" % (operation, ET.tostring(root)))
    return outs[0]


def text_of(out, path):
    found = members(out, path)
    return found[0].text if found else None


class Contact:
    """One connection to the contact server, as a client logs in on it."""

    def __init__(self, port, pb, account):
        self.pb = pb
        self.user = account[2]
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_S)
        self.packet_id = 0
        self.pushes = []
        token = hashlib.md5(account[1].encode()).hexdigest()
        status, body = self.ask(256, pb.UserLoginReq(token=token, devicetype=3, force=False, identifier=""))
        reply = pb.UserLoginRsp()
        reply.ParseFromString(body)
        assert status == 0 and reply.HasField("code") and reply.code == 0, (status, reply)

    def read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise ConnectionError("the contact server closed the connection")
            data += chunk
        return data

    def packet(self):
        fields = HEADER.unpack(self.read(HEADER.size))
        return fields, self.read(fields[3]) if fields[3] else b""

    def ask(self, command, message, to_user=0):
        """(status, body) of the reply to `command`; pushes met on the way are kept."""
        self.packet_id += 1
        body = message.SerializeToString() if message is not None else b""
        self.sock.sendall(HEADER.pack(1, command, self.packet_id, len(body), self.user, to_user, 0, 0, 0) + body)
        while True:
            fields, reply = self.packet()
            if fields[1] == command + 1 and fields[2] == self.packet_id:
                return fields[8], reply
            self.pushes.append((fields[1], reply))

    def push(self, command):
        """The next push `command` (bounded wait); its body."""
        for i, (cmd, body) in enumerate(self.pushes):
            if cmd == command:
                del self.pushes[i]
                return body
        while True:
            fields, body = self.packet()
            if fields[1] == command:
                return body
            self.pushes.append((fields[1], body))

    def close(self):
        self.sock.close()


def missing(message, path):
    """The part of `path` that `message` lacks ("" when every element has it)."""
    head, _, rest = path.partition(".")
    field = message.DESCRIPTOR.fields_by_name[head]
    if field.label == field.LABEL_REPEATED:
        values = getattr(message, head)
        if not values:
            return path + " (empty)"
        if rest:
            for v in values:
                gap = missing(v, rest)
                if gap:
                    return head + "." + gap
        return ""
    if not message.HasField(head):
        return path
    return missing(getattr(message, head), rest) if rest else ""


class Replies(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.offer_dir = tempfile.TemporaryDirectory(prefix="kvoffer-")
        with open(os.path.join(cls.offer_dir.name, "korvani_0.2.0_amd64.deb"), "wb") as f:
            f.write(b"not really a package\n" * 100)
        cls.service = Service("--guests", "0", "--offer-update", cls.offer_dir.name)
        sys.path.insert(0, os.path.join(cls.service.ready["state"], "im_pb"))
        from Im import User_pb2
        cls.pb = User_pb2

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.offer_dir.cleanup()

    def port(self, name):
        return self.service.ready["ports"][name]

    def test_each_contact_reply_carries_its_fields(self):
        ben = Contact(self.port("im"), self.pb, BEN)
        anna = Contact(self.port("im"), self.pb, ANNA)
        try:
            for what, command, request, reply_type, fields in IM_REPLIES:
                with self.subTest(what):
                    to_user = BEN[2] if command in (514, 520) else 0
                    status, body = anna.ask(command, request(self.pb) if request else None, to_user)
                    self.assertEqual(0, status)
                    if reply_type is None:
                        self.assertEqual(b"", body)
                        continue
                    reply = getattr(self.pb, reply_type)()
                    reply.ParseFromString(body)  # required fields are checked here
                    for path in fields:
                        self.assertEqual("", missing(reply, path), "%s lacks it" % reply_type)
            # What ben was pushed meanwhile: anna's presence and her call.
            for command, (message, fields) in IM_PUSHES.items():
                with self.subTest("push %d" % command):
                    push = getattr(self.pb, message)()
                    push.ParseFromString(ben.push(command))
                    for path in fields:
                        self.assertEqual("", missing(push, path), "%s lacks it" % message)
        finally:
            anna.close()
            ben.close()

    def test_contacts_and_presence_follow_the_accounts(self):
        pb = self.pb
        anna = Contact(self.port("im"), pb, ANNA)
        ben = Contact(self.port("im"), pb, BEN)
        try:
            _, body = anna.ask(512, pb.FriendImportReq(info=[pb.FriendImportReqInfo(email="BEN@korvani.test",
                                                                                    remarkname="ben")], force=True))
            added = pb.FriendImportRsp()
            added.ParseFromString(body)
            # Added once; the second time it is a contact already.
            self.assertEqual((1, 0), (added.successed, added.failed))
            _, body = anna.ask(512, pb.FriendImportReq(info=[pb.FriendImportReqInfo(email=BEN[0])], force=True))
            again = pb.FriendImportRsp()
            again.ParseFromString(body)
            self.assertEqual((0, 1), (again.successed, again.failed))
            # Both lists hold the other, online.
            for me, other in ((anna, BEN), (ben, ANNA)):
                _, body = me.ask(522, pb.FriendGetListReq(timestamp=0, index=0, num=100, ftype=1))
                page = pb.FriendGetListRsp()
                page.ParseFromString(body)
                self.assertEqual([(other[2], other[0], 1, 1)],
                                 [(i.userid, i.email, i.fstate, i.ustate) for i in page.info])
            # Presence: a meeting, back online, signed out, signed in again.
            for state in (2, 1):
                ben.ask(268, pb.UserSetStateReq(ustate=state))
                infos = pb.UserStateInfos()
                infos.ParseFromString(anna.push(272))
                self.assertEqual([(BEN[2], state)], [(i.userid, i.ustate) for i in infos.info])
            ben.close()
            infos = pb.UserStateInfos()
            infos.ParseFromString(anna.push(272))
            self.assertEqual([(BEN[2], 0)], [(i.userid, i.ustate) for i in infos.info])
            ben = Contact(self.port("im"), pb, BEN)
            infos.ParseFromString(anna.push(272))
            self.assertEqual([(BEN[2], 1)], [(i.userid, i.ustate) for i in infos.info])
            # A call and its answer reach the other side as sent.
            call = pb.IMMsgData(msgtype=256, content=pb.MeetingInviteReq(name="Anna Berg").SerializeToString(),
                                fromid=ANNA[2], toid=BEN[2], meetingid=77000001, source=0)
            anna.ask(1024, call, BEN[2])
            got = pb.IMMsgData()
            got.ParseFromString(ben.push(1026))
            invite = pb.MeetingInviteReq()
            invite.ParseFromString(got.content)
            self.assertEqual((256, ANNA[2], BEN[2], 77000001, "Anna Berg"),
                             (got.msgtype, got.fromid, got.toid, got.meetingid, invite.name))
            answer = pb.IMMsgData(msgtype=257, content=pb.MeetingInviteRsp(devicetype=0, accept=0).SerializeToString(),
                                  fromid=BEN[2], toid=ANNA[2], meetingid=77000001, source=0)
            ben.ask(1024, answer, ANNA[2])
            got.ParseFromString(anna.push(1026))
            reply = pb.MeetingInviteRsp()
            reply.ParseFromString(got.content)
            self.assertEqual((257, BEN[2], 0), (got.msgtype, got.fromid, reply.accept))
            # A deleted contact leaves the list with a later stamp.
            _, body = anna.ask(516, pb.FriendModRelationReq(userid=[BEN[2]], fstate=2))
            _, body = anna.ask(522, pb.FriendGetListReq(timestamp=1, index=0, num=100, ftype=0))
            page = pb.FriendGetListRsp()
            page.ParseFromString(body)
            self.assertEqual([(BEN[2], 2)], [(i.userid, i.fstate) for i in page.info])
        finally:
            anna.close()
            ben.close()

    def test_an_unknown_token_is_refused(self):
        sock = socket.create_connection(("127.0.0.1", self.port("im")), timeout=WAIT_S)
        try:
            body = self.pb.UserLoginReq(token="0" * 32, devicetype=3, force=False).SerializeToString()
            sock.sendall(HEADER.pack(1, 256, 1, len(body), 0, 0, 0, 0, 0) + body)
            head = HEADER.unpack(sock.recv(HEADER.size, socket.MSG_WAITALL))
            reply = self.pb.UserLoginRsp()
            reply.ParseFromString(sock.recv(head[3], socket.MSG_WAITALL))
            self.assertEqual((257, 1), (head[1], reply.code))
        finally:
            sock.close()

    def sign_in(self, account):
        out = soap_call(self.port("web"), "loginUser", [
            ("venderSign", "KVS-loopback"), ("loginName", account[0]), ("type", "0"),
            ("password", hashlib.md5(account[1].encode()).hexdigest().upper())])
        self.assertEqual(("0", str(account[2])), (text_of(out, "code"), text_of(out, "userId")))
        return text_of(out, "keyCode")

    def test_each_web_reply_carries_its_fields(self):
        values = {"ben": BEN[0]}
        for what, operation, fields, expected in WEB_REPLIES:
            with self.subTest(what):
                out = soap_call(self.port("web"), operation,
                                [(n, t.format(**values) if t is not None else None) for n, t in fields])
                self.assertEqual("0" if operation != "getClientVersion" else "0", text_of(out, "code"))
                for path in expected:
                    self.assertTrue(members(out, path), "%s lacks %s" % (operation, path))
                if operation == "loginUser":
                    values["key"] = text_of(out, "keyCode")
                elif operation == "addRoominfo":
                    values["room"] = text_of(out, "roomId")
        with self.subTest("offered version"):
            out = soap_call(self.port("web"), "getClientVersion", WEB_REPLIES[-1][2])
            for path in VERSION_OFFERED:
                self.assertTrue(members(out, path), "getClientVersion lacks %s" % path)

    def test_meetings_are_listed_as_given_to_their_owner_and_invitees(self):
        anna, ben = self.sign_in(ANNA), self.sign_in(BEN)
        self.assertNotEqual(anna, ben)
        made = soap_call(self.port("web"), "addRoominfo", [
            ("roomName", "Review"), ("maxUserCount", "0"), ("roomType", "0"), ("startTime", "2031-03-04 09:30"),
            ("endTime", "2031-03-04 10:00"), ("keyCode", anna)])
        number, room_id = text_of(made, "loginRoomNo"), text_of(made, "roomId")

        def listed(key):
            out = soap_call(self.port("web"), "getRoominfo", [
                ("loginRoomNo", "0"), ("searchName", None), ("roomType", None), ("selectFields", None),
                ("pageNo", "1"), ("pageSize", "100"), ("keyCode", key)])
            return {text_of(r, "loginRoomNo"): r for r in members(out, "rooms.RoominfoVO")}

        self.assertIn(number, listed(anna))
        self.assertNotIn(number, listed(ben))
        soap_call(self.port("web"), "sendMails", [
            ("sendTo", BEN[0]), ("roomId", room_id), ("subject", "Review"), ("information", ""),
            ("startTime", None), ("sendTime", None), ("timeZone", "-300"), ("daylightSavingTime", "0"),
            ("timeZoneInfo", "America/New_York"), ("keyCode", anna)])
        for key in (anna, ben):
            room = listed(key)[number]
            self.assertEqual(("2031-03-04 09:30", "2031-03-04 10:00", "America/New_York", "Review"),
                             tuple(text_of(room, f) for f in ("hopeStartTime", "hopeEndTime", "timeZoneCode",
                                                              "roomName")))
            # The link is the client's web link that joins this meeting.
            link = text_of(room, "attendURL")
            self.assertEqual(text_of(made, "attendURL"), link)
            self.assertTrue(link.startswith("korvani://127.0.0.1:%d/" % self.port("web")), link)
            params = base64.b64decode(link.rsplit("/", 1)[1]).decode()
            self.assertIn("cmd=1;", params)
            self.assertIn("roomNum=%s;" % number, params)
        # The standing meeting is nobody's own.
        self.assertNotIn(str(self.service.ready["meeting"]), listed(anna))

    def test_the_version_answer_offers_only_a_newer_package(self):
        # (build number sent, code, upgrade, version offered)
        digest = hashlib.sha256(b"not really a package\n" * 100).hexdigest()
        for build, code, upgrade, version in ((100, "0", "0", "0.2.0"), (200, "666", None, None),
                                              (300, "666", None, None)):
            with self.subTest(build=build):
                out = soap_call(self.port("web"), "getClientVersion", [
                    ("clientType", "1"), ("language", "en"), ("versionBuildNum", str(build)), ("keyCode", None)])
                self.assertEqual((code, upgrade, version), tuple(text_of(out, f) for f in
                                                                 ("code", "upgrade", "versionNum")))
                if code == "0":
                    self.assertEqual(digest, text_of(out, "sha256"))
                    url = text_of(out, "adress")
                    self.assertTrue(url.startswith("https://127.0.0.1:"), url)
                    trusted = ssl.create_default_context(cafile=self.service.ready["download_ca"])
                    with urllib.request.urlopen(url, timeout=WAIT_S, context=trusted) as package:
                        self.assertEqual(digest, hashlib.sha256(package.read()).hexdigest())


class DefaultVersion(unittest.TestCase):
    def test_without_an_offer_the_running_client_is_the_latest(self):
        service = Service("--guests", "0")
        try:
            out = soap_call(service.ready["ports"]["web"], "getClientVersion", [
                ("clientType", "1"), ("language", "en"), ("versionBuildNum", "100"), ("keyCode", None)])
            self.assertEqual(("666", None), (text_of(out, "code"), text_of(out, "adress")))
        finally:
            service.stop()

    def test_an_offer_folder_without_a_package_is_one_line(self):
        with tempfile.TemporaryDirectory() as empty:
            run = subprocess.run([sys.executable, os.path.join(SOURCE, "service", "korvani_service.py"),
                                  "--app-dir", os.path.join(empty, "app"), "--offer-update", empty],
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(2, run.returncode)
        self.assertEqual(1, len(run.stderr.strip().splitlines()), run.stderr)
        self.assertIn("no package", run.stderr)


if __name__ == "__main__":
    unittest.main()
