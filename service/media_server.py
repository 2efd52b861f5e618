"""The AV server of the loopback service: the plain AV server (service/servers/av_server.py), which
relays each stream from its sender to its receivers, with two additions a room of several
people needs.

- A client's own stream is enabled (8705) when somebody first asks to receive it (8703), so
  nobody sends what nobody watches.
- Streams the service plays itself (the guest's voice and picture) have no sender session:
  their units are made here on a clock and go to every receiver of the stream, each receiver
  from the stream's start (a key frame) on.

Its journal's "unit" lines from a sender also name the stream ("stream": "user:type:id") and,
for video, how many samples (pictures) begin in the unit's data frames ("samples"), so that a
run can tell the pictures each client sent from the record alone.
"""
import argparse
import struct
import threading
import time

import av_server as avs
import guest_media as gm

AUDIO, VIDEO = 1, 2
# The clock of the played streams: audio goes out per packet (40 ms), video per frame.
TICK_MS = 20


class Cursor:
    """Where one receiver is in a played stream, and the framing of what it was sent."""

    def __init__(self, media_type):
        self.index = 0
        self.writer = gm.UnitWriter()
        self.packer = gm.FramePacker() if media_type == VIDEO else None


class PlayedStream:
    """One stream the server plays: its source and its clock. Each receiver starts at the
    beginning, a key frame, so that its first picture needs no wait for the next one."""

    def __init__(self, media, media_type):
        self.media = media
        self.media_type = media_type
        self.cursors = {}  # receiving session own id -> Cursor
        self.period = 1.0 / media.fps if media_type == VIDEO else gm.PACKET_MS / 1000.0
        self.next_at = 0.0

    def next_units(self, receiver, tick_ms):
        """The AV data units of the next sample for `receiver`."""
        cursor = self.cursors.setdefault(receiver, Cursor(self.media_type))
        index, cursor.index = cursor.index, cursor.index + 1
        if self.media_type == VIDEO:
            key, sample = self.media.video_sample(index, tick_ms)
            return [cursor.writer.unit(frame) for frame in cursor.packer.write(sample, key)]
        return [cursor.writer.unit(self.media.audio_packet(index, tick_ms))]

    def keep_only(self, receivers):
        for gone in [sid for sid in self.cursors if sid not in receivers]:
            del self.cursors[gone]


class MediaServer(avs.AVServer):
    def __init__(self, journal_path=None):
        args = argparse.Namespace(login_result=0, mixer=0, enable=[], recv_login="normal", drop=0.0, seed=1,
                                  relay_window=True)
        super().__init__(journal_path, args)
        self.played = {}  # (user, type, id) -> PlayedStream
        self.played_lock = threading.Lock()
        self.clock_started = False

    def play(self, user, media_type, media_id, media):
        """Makes (user, media_type, media_id) a stream this server plays from `media` (a
        GuestMedia); may be called from any thread."""
        stream = PlayedStream(media, media_type)
        with self.played_lock:
            self.played[(user, media_type, media_id)] = stream

    def stop_playing(self, user):
        with self.played_lock:
            for key in [k for k in self.played if k[0] == user]:
                del self.played[key]

    # --- the journal ---------------------------------------------------------------------
    def on_unit(self, session, msg):
        role = self.roles.get(session.own_id)
        self.unit_fields = None
        if role and role[0] == "sender":
            stream = role[1]
            self.unit_fields = {"stream": "%d:%d:%d" % stream}
            if stream[1] == VIDEO:
                self.unit_fields["samples"] = samples_begun(msg[1:])
        try:
            super().on_unit(session, msg)
        finally:
            self.unit_fields = None

    def note(self, event, session, **fields):
        if event == "unit" and getattr(self, "unit_fields", None):
            fields.update(self.unit_fields)
        super().note(event, session, **fields)

    # --- commands --------------------------------------------------------------------------
    def on_command(self, session, payload):
        super().on_command(session, payload)
        parsed = avs.read_command(payload)
        if parsed is None or parsed[0] != avs.RECV_REQ or parsed[1].get("Recv") != "1":
            return
        fields = parsed[1]
        stream = (avs.as_u32(fields, "SrcUserID"), avs.as_u32(fields, "MediaType"), avs.as_u32(fields, "MediaID"))
        with self.played_lock:
            played = stream in self.played
        if not played and stream not in self.send_channels:
            self.enable(stream, 1)

    # --- the played streams ----------------------------------------------------------------
    def run(self, duration=None):
        self.call_later(TICK_MS, self.tick)
        super().run(duration)

    def tick(self):
        now = time.monotonic()
        with self.played_lock:
            streams = list(self.played.items())
        for key, stream in streams:
            receivers = {sid: self.sessions[sid] for sid, (kind, s) in list(self.roles.items())
                         if kind == "receiver" and s == key and sid in self.sessions
                         and not self.sessions[sid].closed}
            stream.keep_only(receivers)
            if stream.next_at == 0.0 or now - stream.next_at > 1.0:
                stream.next_at = now  # a clock that fell far behind starts again
            while stream.next_at <= now:
                # Stamped when the sample was due, as a sender stamps its capture: samples the
                # clock sends together (a tick that came late) keep their own times.
                stamp_ms = int(stream.next_at * 1000)
                stream.next_at += stream.period
                for sid, target in receivers.items():
                    for unit in stream.next_units(sid, stamp_ms):
                        self.send_payload(target, bytes([avs.AV_DATA]) + unit)
        self.call_later(TICK_MS, self.tick)


def samples_begun(unit):
    """The video samples that begin in an AV data unit: first segments (types 1 and 2) in its
    data frames (FEC index below K); repair frames carry no segments of their own."""
    if len(unit) < 4:
        return 0
    head = struct.unpack_from("<H", unit)[0]
    frames, k = (head >> 4) & 15, ((head >> 8) & 15) + 1
    if not frames:
        return 0
    size = (len(unit) - 4) // frames
    begun = 0
    for i in range(frames):
        start = 4 + i * size
        if size < 2 or (struct.unpack_from("<H", unit, start)[0] >> 11) >= k:
            continue
        frame, pos = unit[start + 2:start + size], 0
        while pos + 4 <= len(frame) and frame[pos] in (1, 2, 3):
            begun += frame[pos] != 3
            length = struct.unpack_from("<H", frame, pos + 2)[0]
            if length < 4:
                break
            pos += length
    return begun
