"""The web service of the loopback service: the plain SOAP service (service/servers/soap_service.py,
python3-spyne from the WSDL) with the service's accounts and with its meetings taken from the
service's directory: a meeting started or scheduled in the client (addRoominfo) is a room the
front server knows, and the meeting list (getRoominfo) shows each account the meetings it made
and those it was invited to (sendMails), with the start and end the client gave (UTC texts as
it sent them; the moment of creation and an hour later when it gave none), the time zone of the
invitation and the meeting's link.

Each sign-in gets a key code of its own, by which the later calls know the account. The link
of a meeting is a web link of the client (rooms.attend_url).

getClientVersion answers code "666" (the running client is the latest) unless a newer package
is offered (`offer`, see update_offer.py): then code "0", an optional update, its address and
its SHA-256.
"""
import json
import logging
import secrets
import threading
import time
from wsgiref.simple_server import make_server as wsgi_server

import accounts
import soap_service as soap
from rooms import attend_url
from spyne.server.wsgi import WsgiApplication
# getClientVersion's codes (the client's upgrade check reads them so).
NO_NEW_VERSION = "666"
TIME_TEXT = "%Y-%m-%d %H:%M:%S"



class Meetings:
    """What the web service knows of each meeting beyond the room: who made it, who was invited,
    its planned times and time zone. Shared by the service's request threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.by_number = {}  # number -> dict

    def add(self, number, owner, start, end):
        with self.lock:
            self.by_number[number] = {"owner": owner, "invited": set(), "start": start, "end": end, "zone": None}

    def invite(self, room_id, directory, addresses, zone):
        with self.lock:
            for number, meeting in self.by_number.items():
                room = directory.room_by_number(number)
                if room is not None and room.room_id == room_id:
                    meeting["invited"].update(a.strip().lower() for a in addresses if a.strip())
                    if zone:
                        meeting["zone"] = zone
                    return True
        return False

    def get(self, number):
        with self.lock:
            meeting = self.by_number.get(number)
            return dict(meeting, invited=set(meeting["invited"])) if meeting else None

    def forget(self, number):
        with self.lock:
            self.by_number.pop(number, None)


def make_server(wsdl, port, directory, files, journal, keep=(), link_host=lambda: "127.0.0.1", offer=None):
    """The web service bound to 127.0.0.1:port (0: a free one); `.port` is where it listens.
    `files` is the document library a signed-in user is given, (application id, address
    list); `keep` lists the meeting numbers that delRoom refuses and the lists leave out;
    `link_host()` names the host of the meetings' links; `offer` is the newer package offered,
    or None."""
    logging.basicConfig(level=logging.ERROR)
    soap.FIXTURE = {"accounts": {a.email: a.password for a in accounts.ACCOUNTS}}
    soap.JOURNAL = journal
    soap.SERVICE_APP_ID, soap.SERVICE_ADDRS = files
    meetings = Meetings()
    keys = {}  # key code -> account
    keys_lock = threading.Lock()

    def note(name, answer):
        # The answers the client reads, beside the requests the soap service journals.
        if journal:
            with open(journal, "a", encoding="utf-8") as f:
                f.write("answer:%s\t%s\n" % (name, json.dumps(answer, ensure_ascii=False)))

    def account_of(key):
        with keys_lock:
            return keys.get(key)

    def login_user(ctx, venderSign, loginName, type_, password):
        out = soap.login_user(ctx, venderSign, loginName, type_, password)
        account = accounts.by_name(loginName)
        if out.code == "0" and account is not None:
            out.userId = account.user_id
            out.displayName = account.display_name
            out.keyCode = "KEY-%d-%s" % (account.user_id, secrets.token_hex(6))
            with keys_lock:
                keys[out.keyCode] = account
        return out

    def room_fields(room):
        meeting = meetings.get(room.number) or {}
        created = time.strftime(TIME_TEXT, time.gmtime(room.started or time.time()))
        ends = time.strftime(TIME_TEXT, time.gmtime((room.started or time.time()) + 3600))
        people = [p for p in room.participants.values() if p.session is not None]
        fields = {"roomId": room.room_id, "loginRoomNo": room.number, "roomName": room.name, "roomType": "1",
                  "status": "1" if people else "0", "maxUserCount": 25,
                  "hopeStartTime": meeting.get("start") or created, "hopeEndTime": meeting.get("end") or ends,
                  "attendUserCount": len(people), "curUserCount": len(people),
                  "attendURL": attend_url(link_host(), room.number)}
        if meeting.get("zone"):
            fields["timeZoneCode"] = meeting["zone"]
        return fields

    def listed_for(account, room):
        if room.number in keep:
            return False
        meeting = meetings.get(room.number)
        if meeting is None or account is None:
            return True
        return meeting["owner"] == account.email or account.email in meeting["invited"]

    def add_roominfo(ctx, roomName, maxUserCount, roomType, startTime, endTime, keyCode):
        out = soap.RESULTS["addRoominfo"]()
        if keyCode is None:
            out.code = "10003"
        elif not roomName:
            out.code = "10004"
        else:
            owner = account_of(keyCode)
            room = directory.new_room(roomName)
            meetings.add(room.number, owner.email if owner else None, startTime or None, endTime or None)
            out.code = "0"
            out.roomId = room.room_id
            out.loginRoomNo = room.number
            out.attendURL = attend_url(link_host(), room.number)
            note("addRoominfo", {"code": out.code, "roomId": out.roomId, "loginRoomNo": out.loginRoomNo,
                                 "attendURL": out.attendURL})
        return out

    def get_roominfo(ctx, loginRoomNo, searchName, roomType, selectFields, pageNo, pageSize, keyCode):
        out = soap.RESULTS["getRoominfo"]()
        if keyCode is None:
            out.code = "10003"
            return out
        account = account_of(keyCode)
        rooms = [room_fields(r) for r in sorted(directory.rooms(), key=lambda r: r.number)
                 if listed_for(account, r) and (not loginRoomNo or r.number == loginRoomNo)]
        out.code = "0"
        soap.rooms_page(out, rooms, pageNo or 1, pageSize or 1)
        note("getRoominfo", {"code": out.code, "account": account.email if account else None, "rooms": rooms})
        return out

    def del_room(ctx, loginRoomNo, keyCode):
        out = soap.RESULTS["delRoom"]()
        if keyCode is None:
            out.code = "10003"
        elif loginRoomNo in keep or not directory.remove_room(loginRoomNo):
            out.code = "1"
        else:
            meetings.forget(loginRoomNo)
            out.code = "0"
        return out

    def send_mails(ctx, sendTo, roomId, subject, information, startTime, sendTime, timeZone, daylightSavingTime,
                   timeZoneInfo, keyCode):
        out = soap.RESULTS["sendMails"]()
        addresses = (sendTo or "").replace(";", ",").split(",")
        if not sendTo:
            out.code = "50001"
        else:
            meetings.invite(roomId, directory, addresses, timeZoneInfo)
            out.code = "0"
        return out

    def get_client_version(ctx, clientType, language, versionBuildNum, keyCode):
        out = soap.RESULTS["getClientVersion"]()
        out.clientType = str(clientType)
        if offer is None or versionBuildNum >= offer.build:
            out.code = NO_NEW_VERSION
        else:
            out.code = "0"
            out.versionName = offer.version
            out.versionNum = offer.version
            out.versionCode = str(offer.build)
            out.versionBuildNum = str(offer.build)
            out.versionSize = float(offer.size)
            out.status = "1"
            out.upgrade = "0"
            out.explains = offer.explains(language)
            out.adress = offer.url
            out.sha256 = offer.sha256
        note("getClientVersion", {name: getattr(out, name) for name in (
            "code", "versionNum", "adress", "upgrade", "explains", "sha256") if getattr(out, name) is not None})
        return out

    soap.IMPLEMENTATIONS.update(loginUser=login_user, addRoominfo=add_roominfo, getRoominfo=get_roominfo,
                                delRoom=del_room, sendMails=send_mails, getClientVersion=get_client_version)
    app = WsgiApplication(soap.build_service(wsdl))

    server = wsgi_server("127.0.0.1", port, app, handler_class=soap.QuietHandler)
    server.port = server.server_address[1]
    return server
