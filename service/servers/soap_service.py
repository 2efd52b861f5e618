#!/usr/bin/python3
"""The meeting web service on 127.0.0.1, built with Debian's python3-spyne from the WSDL.

The beans, the request and response elements and the thirty operations are read from the
WSDL given on the command line (xml.etree), so the server speaks exactly what the WSDL
describes; spyne validates every request against that schema (lxml) before answering.
loginUser and getRoominfo answer from what they received. syncThirdUser3 hands out a
service account (name and password) for a Google or Facebook account, which loginUser then
accepts only with that password. addRoominfo, delRoom, sendMails, sendGeneralMail,
getUserInviteContentV2 and getClientVersion answer from what they received and from the rooms
added so far (getUserInviteContentV2 answers code "3" for an unknown template and for an address
ending in "@refused.invalid"); every other operation answers code "0".

With JOURNAL given, every call appends one line to that file: the operation's name, then
for each request member in order a tab, the member's name, "=" and its value as JSON (null
for a nil member).

With ACCOUNTS given (a JSON file {"accounts": {name: password}, "delayMs": n}), loginUser knows
only those accounts besides the synced ones: an unknown name answers code "62", a password that
is not the upper-case MD5 of the account's password answers "63"; every loginUser answer waits
delayMs first.

With "roomsFile" in that file, getRoominfo serves a room set instead of made-up rooms: the
file (read again whenever its text changes) holds {"rooms": [RoominfoVO members by name],
"code": "0", "delayMs": n}. A page is the slice pageSize rooms long starting at
(pageNo - 1) * pageSize, with pageCount (at least 1) and tatolCount of the whole set; "code"
other than "0" answers that code with no rooms; every answer waits delayMs first. delRoom takes
a room of the set out by its loginRoomNo until the file changes.

usage: soap_service.py PORT WSDL [JOURNAL [ACCOUNTS]]
"""
import hashlib
import json
import logging
import secrets
import sys
import time
import xml.etree.ElementTree as ET
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, ComplexModel, Double, Fault, Integer32, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

XSD = "http://www.w3.org/2001/XMLSchema"
WSDL = "http://schemas.xmlsoap.org/wsdl/"
PRIMITIVES = {"string": Unicode, "int": Integer32, "double": Double}


def qname(text, scope):
    prefix, local = text.split(":", 1)
    return scope[prefix], local


class Schema:
    """Named complex types and top-level elements of the WSDL's schemas, as spyne models."""

    def __init__(self, path):
        self.scope = {}
        for _, (prefix, uri) in ET.iterparse(path, events=["start-ns"]):
            self.scope.setdefault(prefix, uri)
        root = ET.parse(path).getroot()
        self.types = {}
        self.elements = {}
        for schema in root.iter("{%s}schema" % XSD):
            tns = schema.get("targetNamespace")
            for t in schema.findall("{%s}complexType" % XSD):
                self.types[(tns, t.get("name"))] = t
            for e in schema.findall("{%s}element" % XSD):
                self.elements[(tns, e.get("name"))] = e.find("{%s}complexType" % XSD)
        self.models = {}
        self.root = root

    def members(self, complex_type):
        return complex_type.find("{%s}sequence" % XSD).findall("{%s}element" % XSD)

    def member_type(self, e):
        uri, local = qname(e.get("type"), self.scope)
        base = PRIMITIVES[local] if uri == XSD else self.model(uri, local)
        return base.customize(
            min_occurs=int(e.get("minOccurs", "1")),
            max_occurs=e.get("maxOccurs", "1") if e.get("maxOccurs") == "unbounded" else int(e.get("maxOccurs", "1")),
            nillable=e.get("nillable") == "true",
        )

    def model(self, uri, name):
        key = (uri, name)
        if key not in self.models:
            fields = [(e.get("name"), self.member_type(e)) for e in self.members(self.types[key])]
            self.models[key] = type(name, (ComplexModel,), {"__namespace__": uri, "__type_name__": name,
                                                            "_type_info": fields})
        return self.models[key]


def login_user(ctx, venderSign, loginName, type_, password):
    if venderSign is None:
        raise Fault(faultcode="Client", faultstring="venderSign is required")
    out = RESULTS["loginUser"]()
    account = THIRD_ACCOUNTS.get(loginName)
    if account is not None:
        # a service account of syncThirdUser3: only its own password signs in
        out.code = "0" if password == account["password"] else "20002"
        out.displayName = account["displayName"]
        out.userId = account["userId"]
    elif FIXTURE is not None:
        # a pause that paces the answer on purpose: the client's late-result handling
        time.sleep(FIXTURE.get("delayMs", 0) / 1000.0)
        known = FIXTURE.get("accounts", {}).get(loginName)
        if known is None:
            out.code = "62"
        else:
            digest = hashlib.md5(known.encode("utf-8")).hexdigest().upper()
            out.code = "0" if password == digest else "63"
        out.displayName = loginName
        out.userId = len(loginName or "")
    else:
        out.code = "0" if password else "20001"
        out.displayName = loginName
        out.userId = len(loginName or "")
    out.keyCode = "KEY-" + venderSign[:4]
    out.serviceAddrs = SERVICE_ADDRS
    out.serviceAppId = SERVICE_APP_ID
    return out


def sync_third_user3(ctx, venderSign, userName, firstName, lastName, type_, country, ip):
    if venderSign is None:
        raise Fault(faultcode="Client", faultstring="venderSign is required")
    out = RESULTS["syncThirdUser3"]()
    if not userName or "@" not in userName:
        out.code = "30001"
        return out
    name = "tp_" + hashlib.sha1(userName.encode("utf-8")).hexdigest()[:12]
    account = THIRD_ACCOUNTS.setdefault(name, {
        "password": secrets.token_hex(8),
        "displayName": " ".join(t for t in (firstName, lastName) if t),
        "userId": 700000 + len(THIRD_ACCOUNTS),
    })
    out.code = "0"
    out.userName = name
    out.password = account["password"]
    return out


def add_roominfo(ctx, roomName, maxUserCount, roomType, startTime, endTime, keyCode):
    out = RESULTS["addRoominfo"]()
    if keyCode is None:
        out.code = "10003"
        return out
    if not roomName:
        out.code = "10004"
        return out
    number = 770001 + len(ROOMS_ADDED)
    ROOMS_ADDED[number] = {"roomName": roomName, "maxUserCount": maxUserCount, "roomType": roomType}
    out.code = "0"
    out.roomId = 5000 + len(ROOMS_ADDED)
    out.loginRoomNo = number
    out.attendURL = "https://meet.example/j/%d" % number
    return out


def del_room(ctx, loginRoomNo, keyCode):
    out = RESULTS["delRoom"]()
    served = room_set()
    kept = [r for r in served["rooms"] if r.get("loginRoomNo") != loginRoomNo] if served is not None else None
    if keyCode is None:
        out.code = "10003"
    elif kept is not None and len(kept) < len(served["rooms"]):
        served["rooms"] = kept
        out.code = "0"
    elif ROOMS_ADDED.pop(loginRoomNo, None) is None:
        out.code = "1"
    else:
        out.code = "0"
    return out


def send_mails(ctx, sendTo, roomId, subject, information, startTime, sendTime, timeZone, daylightSavingTime,
               timeZoneInfo, keyCode):
    out = RESULTS["sendMails"]()
    out.code = "0" if sendTo else "50001"
    return out


def send_general_mail(ctx, sendTo, type_, subject, paramJson, keyCode):
    out = RESULTS["sendGeneralMail"]()
    addresses = [a.strip() for a in (sendTo or "").replace(",", ";").split(";") if a.strip()]
    failed = [a for a in addresses if "@" not in a]
    out.code = "2" if failed or not addresses else "0"
    out.failed = ";".join(failed)
    return out


INVITE_TEMPLATES = {
    "email_invite": "Join my meeting, %(email)s! Account %(user)s.",
    "email_invite_zh": "\u9080\u8bf7 %(email)s \u53c2\u52a0\u4f1a\u8bae\uff08\u8d26\u53f7 %(user)s\uff09",
    # The copied invitations are written with line breaks as the service's pages mark them.
    "copy_invite": "Join Korvani, %(email)s!<br/>Sign up with account %(user)s.<br/>",
    "copy_invite_zh": "\u52a0\u5165Korvani\uff0c%(email)s\uff01<br/>\u8d26\u53f7 %(user)s<br/>",
}
# Addresses in this domain get no invitation text: the failed request of a test.
REFUSED_INVITE_DOMAIN = "@refused.invalid"


def get_user_invite_content_v2(ctx, venderSign, email, type_, userId):
    out = RESULTS["getUserInviteContentV2"]()
    template = INVITE_TEMPLATES.get(type_)
    if venderSign is None or template is None or (email or "").endswith(REFUSED_INVITE_DOMAIN):
        out.code = "3"
        return out
    out.code = "0"
    out.content = template % {"email": email, "user": userId}
    return out


LATEST_BUILD = 30901


def get_client_version(ctx, clientType, language, versionBuildNum, keyCode):
    out = RESULTS["getClientVersion"]()
    out.code = "0"
    out.clientType = str(clientType)
    out.versionName = "3.9.1"
    out.versionCode = str(LATEST_BUILD)
    out.versionNum = "3.9.1.%d" % LATEST_BUILD
    out.versionBuildNum = str(LATEST_BUILD)
    out.versionSize = 48.25
    out.status = "1"
    out.upgrade = "1" if versionBuildNum < LATEST_BUILD else "0"
    out.explains = "\u4fee\u590d\u82e5\u5e72\u95ee\u9898" if language == "zh_CN" else "Fixes"
    out.adress = "https://download.example/korvani-%d.dmg" % LATEST_BUILD
    return out


ROOM_SET = {"text": None, "rooms": [], "code": "0", "delayMs": 0}


def room_set():
    """The room set of the fixture's roomsFile, or None without one."""
    path = (FIXTURE or {}).get("roomsFile")
    if path is None:
        return None
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if text != ROOM_SET["text"]:
        data = json.loads(text)
        ROOM_SET.update(text=text, rooms=list(data.get("rooms", [])), code=str(data.get("code", "0")),
                        delayMs=data.get("delayMs", 0))
    return ROOM_SET


def rooms_page(out, rooms, pageNo, pageSize):
    room_type, pager_type, rooms_type = (SCHEMA.model(SCHEMA.scope["ns4"], n)
                                         for n in ("RoominfoVO", "Pager", "ArrayOfRoominfoVO"))
    size = max(1, min(pageSize, 10000))
    first = max(0, (pageNo - 1) * size)
    items = []
    for fields in rooms[first:first + size]:
        r = room_type()
        for name, value in fields.items():
            setattr(r, name, value)
        items.append(r)
    out.rooms = rooms_type(RoominfoVO=items)
    out.page = pager_type(pageCount=max(1, (len(rooms) + size - 1) // size), pageNo=pageNo, pageSize=pageSize,
                          tatolCount=len(rooms))


def get_roominfo(ctx, loginRoomNo, searchName, roomType, selectFields, pageNo, pageSize, keyCode):
    out = RESULTS["getRoominfo"]()
    if keyCode is None:
        out.code = "10003"
        return out
    served = room_set()
    if served is not None:
        # a pause that paces the answer on purpose: the client's requests made meanwhile
        time.sleep(served["delayMs"] / 1000.0)
        out.code = served["code"]
        if out.code == "0":
            rooms_page(out, served["rooms"], pageNo or 1, pageSize or 1)
        return out
    out.code = "0"
    count = max(0, min(pageSize, 10000))
    room_type, pager_type, rooms_type = (SCHEMA.model(SCHEMA.scope["ns4"], n)
                                         for n in ("RoominfoVO", "Pager", "ArrayOfRoominfoVO"))
    rooms = []
    for i in range(count):
        r = room_type()
        r.roomId = pageNo * 1000 + i
        r.loginRoomNo = 880000 + i
        r.roomName = "%s %d" % (searchName or "room", i)
        r.roomType = roomType or "1"
        r.status = "1"
        r.maxUserCount = 25
        r.hopeStartTime = "2024-05-01 09:00:00"
        r.hopeEndTime = "2024-05-01 10:00:00"
        rooms.append(r)
    out.rooms = rooms_type(RoominfoVO=rooms)
    out.page = pager_type(pageCount=1, pageNo=pageNo, pageSize=pageSize, tatolCount=count)
    return out


def answer_ok(name):
    def impl(ctx, *args):
        out = RESULTS[name]()
        out.code = "0"
        return out
    return impl


def journal(name, members, args):
    if JOURNAL is None:
        return
    fields = [name] + ["%s=%s" % (m, json.dumps(a, ensure_ascii=False)) for m, a in zip(members, args)]
    with open(JOURNAL, "a", encoding="utf-8") as f:
        f.write("\t".join(fields) + "\n")


def named(fn, name, members):
    # spyne keys its methods by function name: one function per operation
    def impl(ctx, *args):
        journal(name, members, args)
        return fn(ctx, *args)
    impl.__name__ = name
    return impl


IMPLEMENTATIONS = {
    "loginUser": login_user,
    "getRoominfo": get_roominfo,
    "syncThirdUser3": sync_third_user3,
    "addRoominfo": add_roominfo,
    "delRoom": del_room,
    "sendMails": send_mails,
    "sendGeneralMail": send_general_mail,
    "getUserInviteContentV2": get_user_invite_content_v2,
    "getClientVersion": get_client_version,
}
SCHEMA = None
RESULTS = {}
JOURNAL = None
FIXTURE = None      # the accounts fixture, when given
THIRD_ACCOUNTS = {}  # service account name -> password, display name and user id
# The file server a signed-in user is given (loginUser's serviceAddrs and serviceAppId).
SERVICE_ADDRS = "127.0.0.1:1089"
SERVICE_APP_ID = 3
ROOMS_ADDED = {}     # loginRoomNo -> what addRoominfo received


def build_service(wsdl_path):
    global SCHEMA
    SCHEMA = Schema(wsdl_path)
    ns1 = SCHEMA.root.get("targetNamespace")
    port_type = SCHEMA.root.find("{%s}portType" % WSDL)
    methods = {}
    for op in port_type.findall("{%s}operation" % WSDL):
        name = op.get("name")
        request = SCHEMA.elements[(ns1, name)]
        response = SCHEMA.elements[(ns1, name + "Response")]
        params = SCHEMA.members(request)
        (out,) = SCHEMA.members(response)
        out_type = SCHEMA.member_type(out)
        RESULTS[name] = out_type
        impl = named(IMPLEMENTATIONS.get(name) or answer_ok(name), name, [p.get("name") for p in params])
        methods[name] = rpc(*[SCHEMA.member_type(p) for p in params], _args=[p.get("name") for p in params],
                            _returns=out_type, _out_variable_name="out", _operation_name=name,
                            _out_message_name=name + "Response")(impl)
    service = type("kvService", (ServiceBase,), methods)
    return Application([service], tns=ns1, name="kvService",
                       in_protocol=Soap11(validator="lxml"), out_protocol=Soap11())


class QuietHandler(WSGIRequestHandler):
    def log_message(self, fmt, *args):
        pass


def main():
    global JOURNAL, FIXTURE
    logging.basicConfig(level=logging.ERROR)
    port, wsdl_path = int(sys.argv[1]), sys.argv[2]
    JOURNAL = sys.argv[3] if len(sys.argv) > 3 else None
    if len(sys.argv) > 4:
        with open(sys.argv[4], encoding="utf-8") as f:
            FIXTURE = json.load(f)
    app = WsgiApplication(build_service(wsdl_path))
    make_server("127.0.0.1", port, app, handler_class=QuietHandler).serve_forever()


if __name__ == "__main__":
    main()
