"""The guest's picture and voice, made once when the service starts, and the media framing
that carries them to the clients.

The picture is Debian's ffmpeg test pattern with the guest's name and the frame number drawn
on it, encoded with x264 (through ffmpeg) into H.264 access units; the voice is espeak-ng
speech turned into 16 kHz mono with sox and encoded to AMR-WB 12.65 kbit/s by Debian's
libvo-amrwbenc (ctypes: neither sox nor ffmpeg has an AMR-WB encoder). Both loop for as long
as the service runs. Several guests each get a picture and a voice of their own: the pattern
turned to another hue, another espeak-ng voice saying its own number.

What goes on the wire, built here with struct only:
  video sample   codec(1: bits 0-3 = 3 for H.264, bit 4 = key frame) width/8(1) height/8(1)
                 tick ms(4, LE) then the access unit in Annex B form
  audio packet   codec id(1: 9 = AMR-WB 12.65) duration ms(1) tick ms(4, LE) then the frames
  frame packing  a video sample cut into segments of one frame length: first segment
                 type(1: 1 key, 2 other) 0(1) length(2, LE, header included) total(4, LE) data;
                 continuations type 3, index(1), length(2) data; a lone byte 4 ends a frame
                 with room left; a frame closes when 8 bytes or fewer remain
  FEC frame      header(2, LE: bits 0-9 group sequence, bit 10 last of group, bits 11-15 index)
                 and the data; the guest sends K = 1 and no repair frames
  AV data unit   head(2, LE: bits 0-3 = 1, 4-7 frame count, 8-11 K-1, 12-15 R-1) seq(2, LE)
                 the frames
"""
import concurrent.futures
import ctypes
import ctypes.util
import os
import struct
import subprocess

VIDEO_CODEC_H264 = 3
KEY_FRAME_BIT = 0x10
AMRWB_1265 = 9
AMRWB_MODE_1265 = 2
AMRWB_FRAME_BYTES = 33  # 253 bits rounded up to whole bytes and the 1-byte frame header
PCM_FRAME_SAMPLES = 320  # 20 ms at 16 kHz
FRAMES_PER_PACKET = 2
PACKET_MS = 40
# The frame length of the packing; the clients' own senders use 1000 at most.
FRAME_LEN = 1000
FEC_SEQ_MODULO = 1024
UNIT_SEQ_MODULO = 65536
VOICE_TEXT = ("Hello, I am the guest of this meeting. I can hear you, and you can see my picture. "
              "Type a line in the chat and I will answer.")
# A pause between two sayings, so that the voice can be told from silence.
VOICE_PAUSE_MS = 1200
# What the other guests say, and the espeak-ng voices they take in turn.
OTHER_VOICE_TEXT = "Hello, I am guest number %d. I can hear you, and you can see my picture."
OTHER_VOICES = ("en+m3", "en+f2", "en+m5", "en+f4", "en+m7", "en+f1", "en+m2", "en+f3")
# Degrees the pattern's hue turns from one guest to the next: no two of 32 guests alike.
HUE_STEP = 47
# The speaker's picture when a room has several guests; the others keep the one guest's.
SPEAKER_SIZE, SPEAKER_FPS, SPEAKER_BITRATE = (1280, 720), 30, "1500k"
GUEST_SIZE, GUEST_FPS, GUEST_BITRATE = (640, 360), 15, "400k"


class MediaError(Exception):
    """The media could not be made: the message names the program or library that failed."""


def run(argv, what):
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, check=False)
    except FileNotFoundError:
        raise MediaError("%s: %s is not installed" % (what, argv[0])) from None
    except subprocess.TimeoutExpired:
        raise MediaError("%s: %s took too long" % (what, argv[0])) from None
    if done.returncode != 0:
        last = done.stderr.decode("utf-8", "replace").strip().splitlines()[-1:] or [""]
        raise MediaError("%s: %s failed: %s" % (what, argv[0], last[0]))
    return done.stdout


def font_file():
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                 "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"):
        if os.path.exists(path):
            return path
    return None


def make_video(folder, width=640, height=360, fps=15, seconds=20, name="Guest", hue=0, bitrate="400k",
               file_name="guest.h264"):
    """The access units of the guest's picture, a list of (key, bytes), `fps` per second,
    starting with a key frame (every second one is), parameter sets before every key frame;
    and the file of the stream they were cut from. `hue` turns the pattern's colours (degrees), so that guests can be told apart."""
    path = os.path.join(folder, file_name)
    drawn = "testsrc2=size=%dx%d:rate=%d" % (width, height, fps)
    if hue:
        drawn += ",hue=h=%d" % hue
    font = font_file()
    if font:
        drawn += (",drawtext=fontfile=%s:text='%s  frame %%{frame_num}':x=(w-tw)/2:y=h-th-24:"
                  "fontsize=%d:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8") % (font, name, height // 10)
    run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", drawn, "-t", str(seconds),
         "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "baseline",
         "-pix_fmt", "yuv420p", "-g", str(fps), "-bf", "0", "-b:v", bitrate,
         "-x264-params", "repeat-headers=1:aud=1", "-f", "h264", path], "%s's picture" % name)
    with open(path, "rb") as f:
        units = access_units(f.read())
    if not units or not units[0][0]:
        raise MediaError("the guest's picture: the encoded stream does not start with a key frame")
    return units, path


def nal_units(stream):
    """(type, bytes with its start code) of each NAL unit of an Annex B stream."""
    starts = []
    i = 0
    while True:
        i = stream.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        begin = i - 1 if i > 0 and stream[i - 1] == 0 else i
        starts.append((begin, i + 3))
        i += 3
    out = []
    for n, (begin, header) in enumerate(starts):
        end = starts[n + 1][0] if n + 1 < len(starts) else len(stream)
        if header < len(stream):
            out.append((stream[header] & 0x1F, stream[begin:end]))
    return out


def access_units(stream):
    """The stream cut at its access unit delimiters (NAL type 9): (key, bytes) each, key when
    the unit holds an IDR slice (type 5)."""
    units = []
    current, key = b"", False
    for nal_type, nal in nal_units(stream):
        if nal_type == 9 and current:
            units.append((key, current))
            current, key = b"", False
        current += nal
        key = key or nal_type == 5
    if current:
        units.append((key, current))
    return units


class AmrWbEncoder:
    """Debian's vo-amrwbenc through ctypes: 320 samples in, one storage-format frame out."""

    def __init__(self):
        name = ctypes.util.find_library("vo-amrwbenc") or "libvo-amrwbenc.so.0"
        try:
            self.lib = ctypes.CDLL(name)
        except OSError:
            raise MediaError("the guest's voice: libvo-amrwbenc0 is not installed") from None
        self.lib.E_IF_init.restype = ctypes.c_void_p
        self.lib.E_IF_encode.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_short),
                                         ctypes.c_char_p, ctypes.c_int]
        self.lib.E_IF_encode.restype = ctypes.c_int
        self.lib.E_IF_exit.argtypes = [ctypes.c_void_p]
        self.state = self.lib.E_IF_init()
        if not self.state:
            raise MediaError("the guest's voice: the AMR-WB encoder did not start")

    def encode(self, pcm):
        samples = (ctypes.c_short * PCM_FRAME_SAMPLES).from_buffer_copy(pcm)
        out = ctypes.create_string_buffer(64)
        n = self.lib.E_IF_encode(self.state, AMRWB_MODE_1265, samples, out, 0)
        return out.raw[:n]

    def close(self):
        if self.state:
            self.lib.E_IF_exit(self.state)
            self.state = None


def make_voice(folder, text=VOICE_TEXT, voice=None, stem="guest-voice"):
    """The AMR-WB frames of the guest's voice, 20 ms each: the saying, then a pause; and the
    file that holds them in AMR-WB storage format (RFC 4867), for a benchmark's decoding floor."""
    wav = os.path.join(folder, stem + ".wav")
    raw = os.path.join(folder, stem + ".raw")
    run(["espeak-ng", "-s", "150", "-a", "180", "-w", wav] + (["-v", voice] if voice else []) + [text],
        "the guest's voice")
    run(["sox", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw,
         "norm", "-3", "pad", "0", "%.3f" % (VOICE_PAUSE_MS / 1000.0)], "the guest's voice")
    with open(raw, "rb") as f:
        pcm = f.read()
    frame_bytes = PCM_FRAME_SAMPLES * 2
    # Whole packets: the pause is padded to a multiple of two frames.
    step = frame_bytes * FRAMES_PER_PACKET
    pcm += b"\x00" * ((-len(pcm)) % step)
    encoder = AmrWbEncoder()
    try:
        frames = [encoder.encode(pcm[i:i + frame_bytes]) for i in range(0, len(pcm), frame_bytes)]
    finally:
        encoder.close()
    if any(len(f) != AMRWB_FRAME_BYTES for f in frames):
        raise MediaError("the guest's voice: the AMR-WB encoder wrote frames of an unexpected size")
    path = os.path.join(folder, stem + ".awb")
    with open(path, "wb") as f:
        f.write(b"#!AMR-WB\n" + b"".join(frames))
    return frames, path


def video_sample(key, unit, width, height, tick_ms):
    head = VIDEO_CODEC_H264 | (KEY_FRAME_BIT if key else 0)
    return struct.pack("<BBBI", head, width // 8, height // 8, tick_ms & 0xFFFFFFFF) + unit


def audio_packet(frames, tick_ms):
    return struct.pack("<BBI", AMRWB_1265, len(frames) * 20, tick_ms & 0xFFFFFFFF) + b"".join(frames)


class FramePacker:
    """Cuts samples into frames of `frame_len` bytes (the segment layout above)."""

    def __init__(self, frame_len=FRAME_LEN):
        self.frame_len = frame_len
        self.buffer = bytearray()

    def write(self, sample, key):
        """The frames completed by this sample."""
        out = []
        room = self.frame_len - len(self.buffer)
        first = min(len(sample) + 8, room)
        self.buffer += struct.pack("<BBHI", 1 if key else 2, 0, first, len(sample)) + sample[:first - 8]
        done = first - 8
        self._close(out)
        index = 0
        while done < len(sample):
            index = (index + 1) & 0xFF
            room = self.frame_len - len(self.buffer)
            length = min(len(sample) - done + 4, room)
            self.buffer += struct.pack("<BBH", 3, index, length) + sample[done:done + length - 4]
            done += length - 4
            self._close(out)
        return out

    def _close(self, out):
        if len(self.buffer) + 8 < self.frame_len:
            return
        if len(self.buffer) < self.frame_len:
            self.buffer.append(4)
            self.buffer += b"\x00" * (self.frame_len - len(self.buffer))
        out.append(bytes(self.buffer))
        self.buffer = bytearray()


class UnitWriter:
    """AV data units of one stream with K = 1 and no repair frames: every frame is a group of
    its own, marked as the last of it."""

    def __init__(self):
        self.group = 0
        self.seq = 0

    def unit(self, frame):
        header = (self.group % FEC_SEQ_MODULO) | 0x400  # index 0, last of its group
        self.group = (self.group + 1) % FEC_SEQ_MODULO
        head = 1 | (1 << 4)  # one frame, K - 1 = 0, R - 1 = 0
        unit = struct.pack("<HH", head, self.seq) + struct.pack("<H", header) + frame
        self.seq = (self.seq + 1) % UNIT_SEQ_MODULO
        return unit


class GuestMedia:
    """A guest's two streams, made once and shared by every room: the samples of the video
    frame and the packets of audio at a running index, looped."""

    def __init__(self, folder, width=640, height=360, fps=15, number=1, bitrate="400k"):
        self.width, self.height, self.fps = width, height, fps
        self.name = guest_name(number)
        if number == 1:
            self.video, self.path = make_video(folder, width, height, fps, bitrate=bitrate)
            self.voice, self.voice_path = make_voice(folder)
        else:
            stem = "guest-%d" % number
            self.video, self.path = make_video(folder, width, height, fps, name=self.name, hue=(number - 1) * HUE_STEP % 360,
                                    bitrate=bitrate, file_name=stem + ".h264")
            self.voice, self.voice_path = make_voice(folder, OTHER_VOICE_TEXT % number,
                                                     OTHER_VOICES[(number - 2) % len(OTHER_VOICES)],
                                                     stem + "-voice")

    def video_sample(self, index, tick_ms):
        """(key, sample) of video frame `index`."""
        key, unit = self.video[index % len(self.video)]
        return key, video_sample(key, unit, self.width, self.height, tick_ms)

    def audio_packet(self, index, tick_ms):
        """Audio packet `index` (two 20 ms frames)."""
        first = index * FRAMES_PER_PACKET
        frames = [self.voice[(first + i) % len(self.voice)] for i in range(FRAMES_PER_PACKET)]
        return audio_packet(frames, tick_ms)


def guest_name(number):
    """The display name of guest `number` (from 1): the first is "Guest"."""
    return "Guest" if number == 1 else "Guest %d" % number


def make_guests(folder, count):
    """The media of `count` guests, made side by side. With one guest it is the 360p15 picture
    of before; with several, the first is the speaker at 720p30 and the others 360p15."""
    def one(number):
        if count > 1 and number == 1:
            return GuestMedia(folder, *SPEAKER_SIZE, SPEAKER_FPS, number, SPEAKER_BITRATE)
        return GuestMedia(folder, *GUEST_SIZE, GUEST_FPS, number, GUEST_BITRATE)
    workers = max(1, min(count, (os.cpu_count() or 2) // 2))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(one, range(1, count + 1)))
