"""The front and room servers of the loopback service, for any number of participants.

Built on the plain meeting server (service/servers/meeting_server.py: the session layer, the
conference framing and its journal); this one answers from the service's directory instead of
a script. The front server logs users in (30000), turns meeting numbers into room ids (30012)
and hands out the room server with a token (30004). The room server lets a user in (6501,
answered with 6601 naming the room's media, sharing, whiteboard and document servers), tells
every participant who is there (6602) and who leaves (6605), and passes on what participants
announce and change (6508 as 6608, 6509 as 6609, 6510 as 6610), chat (6512 as 6612) and peer
data (6700). Participants the service plays itself (the guest) have no session: they are in
the lists like everybody else, and `on_chat` hooks let them answer. A client signed in with an
account of the service (its user name one of `accounts`, as a registered user) is given that
account's user id, the id the contact server knows it by, and its display name, in every room
it enters once. The room's link (6601) is the one the web service lists.
"""
import secrets
import time
import xml.etree.ElementTree as ET

import meeting_server as ms
import session_peer as sp

from rooms import (APPLYING, APPLYING_TO_SPEAK, ATTENDEE_RIGHT, CHANNEL_OPEN, HOST_RIGHT, MAY_ANNOTATE, PRESENTING,
                   Channel, Participant, attend_url)

# Front-server replies and the room messages this server answers or sends.
USER_LOGIN, TRANSFER_ROOM_ID, ROOM_LOGIN, ROOM_LOGOUT, USER_LOGOUT = 30000, 30012, 30004, 30008, 30010
ENTER, OFFLINES, LEAVE, CLOSE_ROOM, AV_INFO, USER_STATE, ROOM_SETTING = 6501, 6503, 6505, 6507, 6508, 6509, 6510
CHAT, WND_STATE, INIT_COMPLETE, MIX_PARAM_REQ = 6512, 6513, 6517, 6520
ENTER_REP, USERS, OFFLINE_USERS, USER_LEAVE, ROOM_CLOSED = 6601, 6602, 6603, 6605, 6607
# Error codes the client has texts for: a meeting number nobody holds, a refused entry.
NO_SUCH_ROOM, ACCESS_DENIED = 0x2115, 0x1007
# A participant whose connection dropped may come back (the session layer resumes it);
# after this long without one it has left.
GONE_AFTER_MS = 20000


def command(cmd_id, fields=(), ver=None):
    root = ET.Element("cmd", {"id": str(cmd_id)})
    if ver:
        root.set("ver", ver)
    for name, value in fields:
        ET.SubElement(root, name, {"val": str(value)})
    return root


def text_of(root):
    return ET.tostring(root, encoding="unicode")


def value(root, name, default=None):
    el = root.find(name)
    return el.attrib.get("val", default) if el is not None else default


def number(root, name, default=0):
    try:
        return int(value(root, name, default))
    except (TypeError, ValueError):
        return default


def u32(v):
    return v & 0xFFFFFFFF


class RoomServers:
    """Where a room's servers are: what 6601 announces. Each entry is (app id, address
    list); the check codes and the GUID are the room's."""

    def __init__(self, av, share, board, files):
        self.av, self.share, self.board, self.files = av, share, board, files


class MeetingService(ms.MeetingServer):
    def __init__(self, directory, servers, journal_path=None, check_codes=None, accounts=(), link_host=None):
        super().__init__(journal_path, [], False)
        # (e-mail address, user id, display name) of each account
        self.account_ids = {email.lower(): user for email, user, _ in accounts}
        self.account_names = {user: name for _, user, name in accounts}
        self.link_host = link_host
        self.directory = directory
        self.servers = servers
        self.check_codes = check_codes or {}  # "av" | "share" | "board" -> u32
        self.front_users = {}  # front session own id -> local user id it was given
        self.tokens = {}  # token -> (room id, room user id)
        self.seated = {}  # room session own id -> (room, participant)
        self.chat_listeners = []  # callables(room, sender, text, to_user) -> None

    # --- front server ----------------------------------------------------------------------
    def on_payload(self, session, seq, payload):
        text, msg_id = ms.unframe(payload)
        self.note("recv", session, seq=seq, id=msg_id, hex=payload.hex(), xml=text)
        if msg_id < 0:
            return
        root = ET.fromstring(text)
        role = self.role.get(session.ep)
        if role == "front":
            self.on_front(session, msg_id, root)
        elif role == "room":
            self.on_room(session, msg_id, root, text)

    def on_front(self, session, msg_id, root):
        if msg_id == USER_LOGIN:
            account = self.account_ids.get((value(root, "UserName", "") or "").lower()) \
                if number(root, "UserType") == 1 else None
            user = self.front_users.setdefault(session.own_id, account or self.directory.new_user_id())
            self.reply(session, command(30001, [("Result", 0), ("LocalNodeID", "loopback"),
                                                 ("LocalUserID", user)]))
        elif msg_id == TRANSFER_ROOM_ID:
            room = self.directory.room_by_number(number(root, "LoginRoomId", -1))
            if room is None:
                self.reply(session, command(30013, [("Result", NO_SUCH_ROOM)]))
            else:
                self.reply(session, command(30013, [("Result", 0), ("RoomId", room.room_id)]))
        elif msg_id == ROOM_LOGIN:
            room = self.directory.room_by_id(u32(number(root, "RoomID", -1)))
            if room is None:
                self.reply(session, command(30005, [("Result", NO_SUCH_ROOM)]))
                return
            user_id = self.front_users.get(session.own_id)
            if user_id not in self.account_ids.values() or user_id in room.participants:
                user_id = self.directory.new_user_id()
            token = secrets.token_hex(8)
            self.tokens[token] = (room.room_id, user_id)
            reply = command(30005, [("Result", 0), ("RoomNodeID", "loopback"), ("RoomID", room.room_id),
                                    ("UserRight", ATTENDEE_RIGHT), ("RoomVerifyMode", 1),
                                    ("RoomUserID", user_id), ("RoomSrvNodeID", "room"), ("Token", token)])
            server = ET.SubElement(reply, "Server")
            ET.SubElement(server, "SrvAddr", {"val": self.address_of("room")})
            ET.SubElement(server, "SrvName", {"val": "room"})
            self.reply(session, reply)
        elif msg_id == ROOM_LOGOUT:
            self.reply(session, command(30009, [("Result", 0)]))
        elif msg_id == USER_LOGOUT:
            self.reply(session, command(30011, [("Result", 0)]))

    def address_of(self, role):
        ep = self.endpoint_of(role)
        return "TCP:%s:%d;" % (ep.host, ep.port)

    def reply(self, session, root):
        self.send_text(session, text_of(root))

    # --- room server -----------------------------------------------------------------------
    def on_room(self, session, msg_id, root, text):
        if msg_id == ENTER:
            self.enter(session, root)
            return
        seat = self.seated.get(session.own_id)
        if seat is None:
            return  # nothing but an entry is taken before one
        room, me = seat
        if msg_id == AV_INFO:
            self.announce_channels(room, me, root)
        elif msg_id == USER_STATE:
            self.change_state(room, me, root)
        elif msg_id == ROOM_SETTING:
            root.set("id", "6610")
            self.broadcast(room, text_of(root))
        elif msg_id == CHAT:
            self.chat(room, me, root)
        elif msg_id == WND_STATE:
            self.window_layout(room, me, root)
        elif msg_id == LEAVE:
            self.leave(session)
        elif msg_id == CLOSE_ROOM:
            self.close_room(room, me, root)
        elif msg_id == OFFLINES:
            self.reply(session, command(OFFLINE_USERS))
        elif msg_id == MIX_PARAM_REQ:
            self.reply(session, command(6620))
        elif msg_id == ms.PEER_DATA:
            self.relay(session, text)
        elif msg_id == INIT_COMPLETE:
            pass

    def enter(self, session, root):
        ticket = self.tokens.pop(value(root, "Token", ""), None)
        room_id, user_id = u32(number(root, "RoomID", -1)), u32(number(root, "UserID", -1))
        room = self.directory.room_by_id(room_id)
        if ticket != (room_id, user_id) or room is None:
            self.reply(session, command(ENTER_REP, [("Result", ACCESS_DENIED)], ver="1.2"))
            return
        name = value(root, "UserName", "") or "user%d" % user_id
        display = self.account_names.get(user_id, name)
        with self.directory.lock:
            right = ATTENDEE_RIGHT if room.has_host() else HOST_RIGHT
            me = Participant(user_id, name, display, right=right, user_type=number(root, "UserType"),
                             session=session)
            me.email = value(root, "UserEmail", "") or ""
            room.participants[user_id] = me
            if room.started is None:
                room.started = time.time()
        self.seated[session.own_id] = (room, me)
        self.users[session.own_id] = user_id  # the base class's 6700 relay finds receivers here
        self.reply(session, self.enter_reply(room, me))
        others = room.others(user_id)
        if others:
            self.send_users(session, others)
        if room.wnd_state is not None:
            self.send_text(session, room.wnd_state)
        self.broadcast(room, self.users_text([me]), but=user_id)
        # The host of a room nobody presents in holds the data right (shares, opens boards).
        if me.right == HOST_RIGHT and room.presenter() is None:
            self.set_data_state(room, me, PRESENTING)

    def enter_reply(self, room, me):
        now = int(time.time())
        reply = command(ENTER_REP, [("Result", 0)], ver="1.2")
        info = ET.SubElement(reply, "RoomInfo")
        fields = [("Name", room.name), ("Mode", 1), ("Lock", 0), ("StartTime", int(room.started or now)),
                  ("CurTime", now)]
        if self.link_host is not None:
            fields.append(("AttendUrl", attend_url(self.link_host(), room.number)))
        for name, val in fields:
            ET.SubElement(info, name, {"val": str(val)})
        user = ET.SubElement(reply, "UserInfo")
        for name, val in (("Right", me.right), ("UserLevel", 0), ("DisplayName", me.display_name),
                          ("EMail", me.email)):
            ET.SubElement(user, name, {"val": str(val)})
        for tag, key, (app, addr) in (("AVServer", "av", self.servers.av), ("VNCServer", "share", self.servers.share),
                                      ("WBDoc", "board", self.servers.board)):
            group = ET.SubElement(reply, tag)
            for name, val in (("AppID", app), ("CheckCode", self.check_codes.get(key, 0)), ("Addr", addr),
                              ("Guid", room.guid_text())):
                ET.SubElement(group, name, {"val": str(val)})
        files = ET.SubElement(reply, "FilesServer")
        ET.SubElement(files, "AppID", {"val": str(self.servers.files[0])})
        ET.SubElement(files, "Addr", {"val": self.servers.files[1]})
        return reply

    @staticmethod
    def users_text(participants):
        root = command(USERS)
        for p in participants:
            root.append(p.user_element())
        return text_of(root)

    def send_users(self, session, participants):
        self.send_text(session, self.users_text(participants))

    def broadcast(self, room, text, but=None):
        """`text` to every participant of `room` with a session, except user `but`."""
        for p in list(room.participants.values()):
            if p.session is not None and p.user_id != but and not p.session.closed:
                self.send_text(p.session, text)

    def announce_channels(self, room, me, root):
        audio = root.find("Audio")
        opened = False
        if audio is not None and number(audio, "Operation") == 1:
            # A free room opens a microphone as soon as it is announced; its owner mutes it.
            opened = me.audio is None
            me.audio = Channel(number(audio, "ID"), value(audio, "Name", ""), me.audio.state if me.audio else CHANNEL_OPEN)
        for video in root.findall("Video"):
            op, cid = number(video, "Operation"), number(video, "ID")
            if op == 1:
                me.videos[cid] = Channel(cid, value(video, "Name", ""), 0)
            elif op == 2 and cid in me.videos:
                me.videos[cid].name = value(video, "Name", me.videos[cid].name)
        root.set("id", "6608")
        self.broadcast(room, text_of(root), but=me.user_id)
        if opened:
            state = command(6609, [("UserID", me.user_id)])
            group = ET.SubElement(state, "Audio")
            ET.SubElement(group, "ID", {"val": str(me.audio.id)})
            ET.SubElement(group, "State", {"val": str(me.audio.state)})
            self.broadcast(room, text_of(state))

    def change_state(self, room, me, root):
        # A participant changes its own state; the host may change anybody's. Presenting and
        # annotating are rights: only the host gives them.
        target = room.participants.get(u32(number(root, "UserID", -1)))
        host = me.right == HOST_RIGHT
        if target is None or (target is not me and not host):
            return
        if not host and (number(root, "DataState", 0) not in (0, APPLYING) or
                         number(root, "WBMarkState", 0) == MAY_ANNOTATE):
            return
        if number(root, "DataState", 0) == PRESENTING:
            former = room.presenter()
            if former is not None and former is not target:
                self.set_data_state(room, former, 0)
        audio = root.find("Audio")
        if audio is not None and audio.find("State") is not None:
            if target.audio is None:
                target.audio = Channel(number(audio, "ID"), "")
            # Whoever applies to speak is given the floor by the host's client; the host, and
            # anyone in a room without a host, by the room at once.
            if number(audio, "State") == APPLYING_TO_SPEAK and (target.right == HOST_RIGHT or not room.has_host()):
                audio.find("State").set("val", str(CHANNEL_OPEN))
            target.audio.state = number(audio, "State")
        for video in root.findall("Video"):
            channel = target.videos.get(number(video, "ID"))
            if channel is not None and video.find("State") is not None:
                channel.state = number(video, "State")
        for field, attr in (("DataState", "data_state"), ("VNCState", "vnc_state"), ("WBMarkState", "wbmark_state"),
                            ("AudioOutMute", "audio_out_mute")):
            if root.find(field) is not None:
                setattr(target, attr, number(root, field))
        root.set("id", "6609")
        self.broadcast(room, text_of(root))

    def window_layout(self, room, me, root):
        # The presenter's layout (a whiteboard shown, or none) is the room's: the others follow
        # it, and whoever enters later starts from it.
        if me.data_state != PRESENTING and me.right != HOST_RIGHT:
            return
        root.set("id", "6613")
        room.wnd_state = text_of(root)
        self.broadcast(room, room.wnd_state, but=me.user_id)

    def set_data_state(self, room, participant, state):
        participant.data_state = state
        self.broadcast(room, text_of(command(6609, [("UserID", participant.user_id), ("DataState", state)])))

    def chat(self, room, me, root):
        to_user = u32(number(root, "DstUserID", 0))
        root.set("id", "6612")
        text = text_of(root)
        for p in room.others(me.user_id):
            if (to_user == 0 or p.user_id == to_user) and p.session is not None and not p.session.closed:
                self.send_text(p.session, text)
        line = value(root, "Text", "")
        for listener in self.chat_listeners:
            listener(room, me, line, to_user)

    def say(self, room, speaker, line, delay_ms=0):
        """A chat line to everybody from a participant the service plays."""
        root = command(6612, [("SrcUserID", speaker.user_id), ("DstUserID", 0), ("Color", 0), ("Text", line)])
        self.call_later(delay_ms, lambda: self.broadcast(room, text_of(root)))

    def leave(self, session):
        seat = self.seated.pop(session.own_id, None)
        self.users.pop(session.own_id, None)
        if seat is None:
            return
        room, me = seat
        with self.directory.lock:
            room.participants.pop(me.user_id, None)
        self.broadcast(room, text_of(command(USER_LEAVE, [("UserID", me.user_id)])))

    def close_room(self, room, me, root):
        # Every client asks to close the room when it leaves; only the host's request ends the
        # meeting, for everybody in it. The room itself stays open for whoever comes next.
        if me.right != HOST_RIGHT:
            return
        closed = text_of(command(ROOM_CLOSED, [("Reason", number(root, "Reason"))]))
        self.broadcast(room, closed, but=me.user_id)
        with self.directory.lock:
            for p in list(room.participants.values()):
                if p.session is not None and p is not me:
                    self.seated.pop(p.session.own_id, None)
                    self.users.pop(p.session.own_id, None)
                    del room.participants[p.user_id]
            room.wnd_state = None

    # --- sessions that end -----------------------------------------------------------------
    def on_bye(self, session):
        super().on_bye(session)
        if session is not None:
            self.leave(session)

    def _close(self, conn):
        session = conn.session if conn.session and conn.session.conn is conn else None
        super()._close(conn)
        if session is not None and session.own_id in self.seated:
            self.call_later(GONE_AFTER_MS, lambda: self._gone_check(session))

    def _gone_check(self, session):
        if session.conn is None and session.own_id in self.seated:
            session.closed = True
            self.leave(session)

    # --- set-up ----------------------------------------------------------------------------
    def add_servers(self, host, front_port, room_port):
        self.add_server("front", host, front_port, sp.EndpointOptions())
        self.add_server("room", host, room_port, sp.EndpointOptions())
