"""The rooms of the loopback service and the participants in them.

A room is known by its meeting number (what people type) and its room id (what the front
server hands out). A participant is anyone in a room: a client on a session of the room
server, or one the service plays itself (the guest), which has no session. The directory is
shared by the threads of the service (the web service adds rooms, the front and room servers
look them up), so every change goes through its lock.
"""
import base64
import threading
import urllib.parse
import uuid
import xml.etree.ElementTree as ET

# Rights in a room: 3 is the host (chair); everybody else joins with 2, an ordinary participant,
# whom the client gives the participant's tool bar (chat, participants, invite).
HOST_RIGHT, ATTENDEE_RIGHT = 3, 2
# Channel states as the clients read them: 2 is open (speaking, sending), 1 applies to speak.
CHANNEL_OPEN, APPLYING_TO_SPEAK = 2, 1
# A participant's data state: 2 presents (holds the data right), 1 applies for it. The
# whiteboard mark state 2 lets a participant annotate.
PRESENTING, APPLYING = 2, 1
MAY_ANNOTATE = 2
# Room user ids start here; the front server's own user ids (30001) below.
FIRST_ROOM_USER = 1001
# The name a meeting's link joins with: a link is the same for everybody who gets it.
LINK_NICKNAME = "Visitor"


def attend_url(link_host, number):
    """A meeting's link: the client's web link that joins it (korvani://HOST/Base64 of the
    percent-encoded "cmd=1;roomNum=N;nickname=Visitor;"), HOST being config.xml's "WebUrlHost"."""
    text = "cmd=1;roomNum=%d;nickname=%s;" % (number, urllib.parse.quote(LINK_NICKNAME, safe=""))
    return "korvani://%s/%s" % (link_host, base64.b64encode(text.encode("utf-8")).decode("ascii"))


class Channel:
    def __init__(self, channel_id, name, state=0, operation=1):
        self.id = channel_id
        self.name = name
        self.state = state
        self.operation = operation


class Participant:
    """One participant of a room: its record as the participant lists (6602) carry it."""

    def __init__(self, user_id, name, display_name, right=ATTENDEE_RIGHT, user_type=0, session=None):
        self.user_id = user_id
        self.name = name
        self.display_name = display_name
        self.right = right
        self.user_type = user_type
        self.session = session  # the room-server session; None for a participant the service plays
        self.audio = None  # Channel or None
        self.videos = {}  # channel id -> Channel
        self.data_state = 0
        self.vnc_state = 0
        self.wbmark_state = 0
        self.audio_out_mute = 0
        self.email = ""

    def user_element(self, tag="User"):
        """The "User" element of a participant list."""
        user = ET.Element(tag)
        for name, value in (("UserID", self.user_id), ("Right", self.right), ("UserLevel", 0),
                            ("Name", self.name), ("DisplayName", self.display_name),
                            ("DataState", self.data_state), ("VNCState", self.vnc_state),
                            ("WBMarkState", self.wbmark_state), ("UserType", self.user_type),
                            ("AudioOutMute", self.audio_out_mute), ("EMail", self.email)):
            ET.SubElement(user, name, {"val": str(value)})
        if self.audio is not None:
            self._channel(user, "Audio", self.audio)
        for channel_id in sorted(self.videos):
            self._channel(user, "Video", self.videos[channel_id])
        return user

    @staticmethod
    def _channel(parent, tag, channel):
        group = ET.SubElement(parent, tag)
        ET.SubElement(group, "ID", {"val": str(channel.id)})
        ET.SubElement(group, "Name", {"val": channel.name})
        ET.SubElement(group, "State", {"val": str(channel.state)})

    def channels_element(self, root):
        """The announcement of own channels (6508 and 6608) under `root`."""
        ET.SubElement(root, "UserID", {"val": str(self.user_id)})
        if self.audio is not None:
            group = ET.SubElement(root, "Audio")
            for name, value in (("Operation", self.audio.operation), ("ID", self.audio.id),
                                ("Name", self.audio.name)):
                ET.SubElement(group, name, {"val": str(value)})
        for channel_id in sorted(self.videos):
            channel = self.videos[channel_id]
            group = ET.SubElement(root, "Video")
            for name, value in (("Operation", channel.operation), ("ID", channel.id), ("Name", channel.name)):
                ET.SubElement(group, name, {"val": str(value)})


class Room:
    """One meeting room with its servers' identity: the GUID and check codes the room's
    servers are logged into with."""

    def __init__(self, room_id, number, name):
        self.room_id = room_id
        self.number = number
        self.name = name
        self.guid = uuid.uuid4()
        self.participants = {}  # user id -> Participant
        self.started = None  # time.time() of the first enter
        self.wnd_state = None  # the last window layout a participant sent (6613 text), for newcomers

    def guid_text(self):
        """The GUID as the framework writes it: lower-case hex in braces."""
        return "{%s}" % self.guid

    def guid_bytes(self):
        """The GUID's memory form (Data1-3 little-endian), as binary protocols carry it."""
        return self.guid.bytes_le

    def others(self, user_id):
        return [p for p in self.participants.values() if p.user_id != user_id]

    def has_host(self):
        return any(p.right == HOST_RIGHT and p.session is not None for p in self.participants.values())

    def presenter(self):
        return next((p for p in self.participants.values() if p.data_state == PRESENTING), None)


class Directory:
    """Every room of the service by number and by id, and the user ids handed out."""

    def __init__(self, first_room_id=4001):
        self.lock = threading.RLock()
        self.by_number = {}
        self.by_id = {}
        self.next_room_id = first_room_id
        self.next_user_id = FIRST_ROOM_USER
        self.next_number = None  # the number the next new meeting gets; set by the service
        self.on_room_added = []  # callables(room), called under the lock

    def add_room(self, number, name):
        with self.lock:
            if number in self.by_number:
                return self.by_number[number]
            room = Room(self.next_room_id, number, name)
            self.next_room_id += 1
            self.by_number[number] = room
            self.by_id[room.room_id] = room
            for listener in self.on_room_added:
                listener(room)
            return room

    def new_room(self, name):
        """A meeting with the next free number."""
        with self.lock:
            while self.next_number in self.by_number:
                self.next_number += 1
            number = self.next_number
            self.next_number += 1
            return self.add_room(number, name)

    def remove_room(self, number):
        """Forgets a meeting nobody is in; false when there is none or somebody is in it."""
        with self.lock:
            room = self.by_number.get(number)
            if room is None or any(p.session is not None for p in room.participants.values()):
                return False
            del self.by_number[number]
            del self.by_id[room.room_id]
            return True

    def room_by_number(self, number):
        with self.lock:
            return self.by_number.get(number)

    def room_by_id(self, room_id):
        with self.lock:
            return self.by_id.get(room_id)

    def new_user_id(self):
        with self.lock:
            user_id = self.next_user_id
            self.next_user_id += 1
            return user_id

    def rooms(self):
        with self.lock:
            return list(self.by_id.values())
