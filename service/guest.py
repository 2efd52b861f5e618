"""The built-in guests: participants of every room that the service plays itself.

They are in the room from the start with their voices and cameras open, so every client that
enters receives their voices and shows their pictures; their media comes from the AV server
(the streams of guest_media.GuestMedia, one pair per guest). The first guest, "Guest", is the
one that talks back: it answers every chat line sent to everybody (or to it) and adds one
stroke of its own to every whiteboard a user opens (board_server.py). The others ("Guest 2"
on) only show their pictures and speak. They stay until the service ends.
"""
import guest_media as gm
from rooms import CHANNEL_OPEN, Channel, Participant

GUEST_NAME = gm.guest_name(1)
AUDIO_CHANNEL, VIDEO_CHANNEL = 0, 0
ANSWER_DELAY_MS = 700
MAX_QUOTE = 60


def answer_to(line):
    """The guest's answer to a chat line."""
    said = " ".join(line.split())
    if len(said) > MAX_QUOTE:
        said = said[:MAX_QUOTE - 1] + "\u2026"
    return 'Guest here. You said "%s" \u2013 I read you loud and clear.' % said if said else "Guest here."


class Guest:
    def __init__(self, directory, meeting, media_server, media, count=1):
        """`media`: one GuestMedia per guest, or None for rooms without media (then `count`
        guests are seated all the same)."""
        self.directory = directory
        self.meeting = meeting
        self.media_server = media_server
        self.media = media
        self.count = len(media) if media else count
        self.in_rooms = {}  # room id -> the first guest's Participant
        self.all_in_rooms = {}  # room id -> every guest's Participant, the first first
        meeting.chat_listeners.append(self.on_chat)

    def seat(self, room):
        """Puts the guests into `room` (called under the directory's lock)."""
        if room.room_id in self.in_rooms:
            return
        seated = self.all_in_rooms.setdefault(room.room_id, [])
        for number in range(1, self.count + 1):
            name = gm.guest_name(number)
            user_id = self.directory.new_user_id()
            me = Participant(user_id, name, name)
            me.audio = Channel(AUDIO_CHANNEL, name + " microphone", CHANNEL_OPEN)
            me.videos[VIDEO_CHANNEL] = Channel(VIDEO_CHANNEL, name + " camera", CHANNEL_OPEN)
            room.participants[user_id] = me
            seated.append(me)
            if number == 1:
                self.in_rooms[room.room_id] = me
            if self.media:
                self.media_server.play(user_id, 1, AUDIO_CHANNEL, self.media[number - 1])
                self.media_server.play(user_id, 2, VIDEO_CHANNEL, self.media[number - 1])

    def on_chat(self, room, sender, line, to_user):
        me = self.in_rooms.get(room.room_id)
        if me is None or sender is me or to_user not in (0, me.user_id):
            return
        self.meeting.say(room, me, answer_to(line), delay_ms=ANSWER_DELAY_MS)

    def user_id_in(self, room):
        me = self.in_rooms.get(room.room_id)
        return me.user_id if me else None

    def described_in(self, room):
        """Every guest of `room` with its picture: user id, name, and (with media) the picture's
        size, frame rate, the file of its H.264 stream and that of its AMR-WB voice."""
        out = []
        for number, me in enumerate(self.all_in_rooms.get(room.room_id, []), 1):
            entry = {"user": me.user_id, "name": me.display_name}
            if self.media:
                media = self.media[number - 1]
                entry.update(width=media.width, height=media.height, fps=media.fps, stream=media.path,
                             voice=media.voice_path)
            out.append(entry)
        return out
