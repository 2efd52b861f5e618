"""The built-in guest: one participant of every room that the service plays itself.

It is in the room from the start with its voice and camera open, so every client that enters
receives its voice and shows its picture; its media comes from the AV server (the streams of
guest_media.GuestMedia); it answers every chat line sent to everybody (or to it); and it adds
one stroke of its own to every whiteboard a user opens (board_server.py). It stays until the
service ends.
"""
from rooms import CHANNEL_OPEN, Channel, Participant

GUEST_NAME = "Guest"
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
    def __init__(self, directory, meeting, media_server, media):
        self.directory = directory
        self.meeting = meeting
        self.media_server = media_server
        self.media = media
        self.in_rooms = {}  # room id -> Participant
        meeting.chat_listeners.append(self.on_chat)

    def seat(self, room):
        """Puts the guest into `room` (called under the directory's lock)."""
        if room.room_id in self.in_rooms:
            return
        user_id = self.directory.new_user_id()
        me = Participant(user_id, GUEST_NAME, GUEST_NAME)
        me.audio = Channel(AUDIO_CHANNEL, "Guest microphone", CHANNEL_OPEN)
        me.videos[VIDEO_CHANNEL] = Channel(VIDEO_CHANNEL, "Guest camera", CHANNEL_OPEN)
        room.participants[user_id] = me
        self.in_rooms[room.room_id] = me
        if self.media is not None:
            self.media_server.play(user_id, 1, AUDIO_CHANNEL, self.media)
            self.media_server.play(user_id, 2, VIDEO_CHANNEL, self.media)

    def on_chat(self, room, sender, line, to_user):
        me = self.in_rooms.get(room.room_id)
        if me is None or sender is me or to_user not in (0, me.user_id):
            return
        self.meeting.say(room, me, answer_to(line), delay_ms=ANSWER_DELAY_MS)

    def user_id_in(self, room):
        me = self.in_rooms.get(room.room_id)
        return me.user_id if me else None
