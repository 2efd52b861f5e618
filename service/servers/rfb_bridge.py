"""Cuts and converts the two directions of one RFB connection between this system's RFB
variant (on a VNC-MP session) and standard RFB (on TCP), written from the wire layouts with
struct only; it shares no code with the client.

This system's variant differs from standard RFB in the ways that matter here:
  - every rectangle of encoding 0..255 carries a U32 payload length after its 12-byte
    header (Cursor -239, DesktopSize -223 and LastRect -224 carry none);
  - the server may send SetPixelFormat as server message type 10 (20 bytes);
  - every message travels as one chunk.

RfbCutter keeps the state of the handshake of both directions (versions, the chosen security
type, the pixel formats) and converts whole units:
  ours_role "server": our side is the RFB server (a host), the standard peer a client.
      our chunks (server to client) lose their rectangle lengths; a type-10 message is
      dropped after checking that it names the client's format. The client's bytes are cut at message boundaries (version 12, security
      choice 1, ClientInit 1, then 20, 4 + 4n, 10, 8, 6, 8 + n by type); its SetEncodings is
      replaced by the list under test when one is given.
  ours_role "client": our side is the RFB client (a viewer), the standard peer a server.
      The server's bytes are cut into one chunk per message (an update whole),
      and every real rectangle gets its length: Raw w x h x B, CopyRect 4, RRE 4 + B +
      S(B + 8), Hextile by walking its tiles, ZRLE 4 + its U32, Tight by its control byte and
      compact lengths.
      Our chunks pass as they are; after our ClientInit a SetEncodings with the
      list under test goes to the server when one is given (our viewer sends none).
Anything the cutter cannot follow raises BridgeError.
"""
import re
import struct

CURSOR, LAST_RECT, DESKTOP_SIZE = -239, -224, -223
RAW, COPY_RECT, RRE, CORRE, HEXTILE, TIGHT, VIDEO, ZRLE = 0, 1, 2, 4, 5, 7, 8, 16


class BridgeError(Exception):
    pass


class Incomplete(Exception):
    """The unit is not all there yet."""


class Reader:
    def __init__(self, data, at=0):
        self.data = data
        self.at = at

    def take(self, n):
        if len(self.data) - self.at < n:
            raise Incomplete()
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def s32(self):
        return struct.unpack(">i", self.take(4))[0]

    def string(self):
        return self.take(self.u32())

    def compact_length(self):
        """Tight's 1 to 3 byte length: 7 bits per byte, the top bit says another follows."""
        b = self.u8()
        n = b & 0x7F
        if b & 0x80:
            b = self.u8()
            n |= (b & 0x7F) << 7
            if b & 0x80:
                n |= self.u8() << 14
        return n


def parse_version(text):
    m = re.match(rb"RFB (\d{3})\.(\d{3})\n$", text)
    if not m:
        raise BridgeError("not an RFB version: %r" % text)
    return int(m.group(1)), int(m.group(2))


def effective_minor(version):
    major, minor = version
    if major > 3:
        return 8
    if major < 3 or minor < 7:
        return 3
    return 7 if minor == 7 else 8


class PixelFormat:
    def __init__(self, raw):
        self.raw = bytes(raw)
        (self.bpp, self.depth, self.big_endian, self.true_colour, self.red_max, self.green_max,
         self.blue_max) = struct.unpack(">BBBBHHH", raw[:10])
        self.bytes = self.bpp // 8

    def tight_pixel(self):
        """Tight sends 24-bit true colour with 8 bits per component as 3 bytes."""
        if (self.bpp == 32 and self.depth == 24 and self.true_colour and
                self.red_max == self.green_max == self.blue_max == 255):
            return 3
        return self.bytes


def standard_payload(r, enc, w, h, pf):
    """Skips the payload of one standard rectangle; Incomplete when it is not all there."""
    b = pf.bytes
    if enc == RAW:
        r.take(w * h * b)
    elif enc == COPY_RECT:
        r.take(4)
    elif enc == RRE:
        n = r.u32()
        r.take(b + n * (b + 8))
    elif enc == CORRE:
        n = r.u32()
        r.take(b + n * (b + 4))
    elif enc == HEXTILE:
        for ty in range(0, h, 16):
            th = min(16, h - ty)
            for tx in range(0, w, 16):
                tw = min(16, w - tx)
                mask = r.u8()
                if mask & 1:
                    r.take(tw * th * b)
                    continue
                if mask & 2:
                    r.take(b)
                if mask & 4:
                    r.take(b)
                if mask & 8:
                    n = r.u8()
                    r.take(n * (2 + (b if mask & 16 else 0)))
    elif enc == ZRLE:
        r.take(r.u32())
    elif enc == TIGHT:
        tp = pf.tight_pixel()
        ctl = r.u8()
        kind = ctl >> 4
        if kind == 8:  # fill
            r.take(tp)
        elif kind == 9:  # JPEG
            r.take(r.compact_length())
        elif kind > 9:
            raise BridgeError("Tight control byte 0x%02x" % ctl)
        else:
            filt = r.u8() if ctl & 0x40 else 0
            if filt == 1:  # palette
                colours = r.u8() + 1
                r.take(colours * tp)
                row = (w + 7) // 8 if colours == 2 else w
            elif filt in (0, 2):  # copy, gradient
                row = w * tp
            else:
                raise BridgeError("Tight filter %d" % filt)
            size = row * h
            r.take(size if size < 12 else r.compact_length())
    else:
        raise BridgeError("no payload rule for encoding %d" % enc)


class RfbCutter:
    def __init__(self, ours_role, encodings=None):
        if ours_role not in ("server", "client"):
            raise ValueError(ours_role)
        self.ours_role = ours_role
        self.encodings = encodings
        self.server_version = None
        self.client_version = None
        self.chosen = None
        self.server_pf = None
        self.client_pf = None
        self.server_buf = b""  # server-to-client bytes not yet cut
        self.client_buf = b""
        self.server_state = "version"
        self.client_state = "version"
        self.dropped_formats = 0
        self.units = []  # (direction, kind, length) of every unit, for the record

    # --- the two sides ---------------------------------------------------------------
    def feed_ours(self, chunk):
        """One chunk from our side; returns (bytes for the standard peer, chunks for ours)."""
        if self.ours_role == "server":
            self.server_buf += chunk
        else:
            self.client_buf += chunk
        return self._run()

    def feed_standard(self, data):
        """Bytes from the standard peer; returns (bytes for the standard peer, chunks for ours)."""
        if self.ours_role == "server":
            self.client_buf += data
        else:
            self.server_buf += data
        return self._run()

    def _run(self):
        # Each direction may wait for what the other said (versions, the security choice), so
        # both are cut until neither moves.
        to_standard, to_ours = [], []
        server_out = to_standard if self.ours_role == "server" else to_ours
        client_out = to_ours if self.ours_role == "server" else to_standard
        moved = True
        while moved:
            moved = False
            for unit in self._cut_server(ours_form=self.ours_role == "server"):
                server_out.append(unit)
                moved = True
            for unit in self._cut_client():
                client_out.append(unit)
                moved = True
        return b"".join(to_standard), to_ours

    def negotiated_minor(self):
        if self.server_version is None or self.client_version is None:
            return None
        return min(effective_minor(self.server_version), effective_minor(self.client_version))

    def client_format(self):
        return self.client_pf or self.server_pf

    # --- server to client ------------------------------------------------------------
    def _cut_server(self, ours_form):
        return self._cut("server_buf", "to_client", lambda r: self._server_unit(r, ours_form))

    def _cut(self, buffer_name, direction, unit_of):
        """Cuts whole units off the named buffer with `unit_of` until one is incomplete or
        waits for the other direction; yields what each becomes."""
        while True:
            data = getattr(self, buffer_name)
            try:
                r = Reader(data)
                unit = unit_of(r)
            except Incomplete:
                return
            if unit is None:
                return
            kind, out = unit
            self.units.append((direction, kind, r.at))
            setattr(self, buffer_name, data[r.at:])
            if out:
                yield out
            if kind == "clientinit" and self.ours_role == "client" and self.encodings is not None:
                yield self._set_encodings()
            if self.server_state == "closed" and direction == "to_client":
                return

    def _server_unit(self, r, ours_form):
        st = self.server_state
        if st == "version":
            text = r.take(12)
            self.server_version = parse_version(text)
            self.server_state = "security"
            return "version", text
        if st == "security":
            minor = self.negotiated_minor()
            if minor is None:
                return None
            if minor == 3:
                t = r.u32()
                if t == 0:
                    r.string()
                    self.server_state = "closed"
                    return "failure", r.data[:r.at]
                self.chosen = t
                self.server_state = "challenge" if t == 2 else "result"
            else:
                n = r.u8()
                if n == 0:
                    r.string()
                    self.server_state = "closed"
                    return "failure", r.data[:r.at]
                r.take(n)
                self.server_state = "await_choice"
            return "security", r.data[:r.at]
        if st == "await_choice":
            if self.chosen is None:
                return None
            self.server_state = "challenge" if self.chosen == 2 else "result"
            return self._server_unit(r, ours_form)
        if st == "challenge":
            challenge = r.take(16)
            self.server_state = "result"
            return "challenge", challenge
        if st == "result":
            if self.negotiated_minor() != 8 and self.chosen == 1:
                self.server_state = "init"
                return self._server_unit(r, ours_form)
            result = r.u32()
            if result != 0:
                if self.negotiated_minor() == 8:
                    r.string()
                self.server_state = "closed"
            else:
                self.server_state = "init"
            return "result", r.data[:r.at]
        if st == "init":
            r.take(4)
            self.server_pf = PixelFormat(r.take(16))
            r.string()
            self.server_state = "normal"
            return "serverinit", r.data[:r.at]
        if st == "normal":
            return self._server_message(r, ours_form)
        raise BridgeError("server bytes after the connection ended")

    def _server_message(self, r, ours_form):
        t = r.u8()
        if t == 0:
            return "update", self._update(r, ours_form)
        if t == 1:
            r.take(3)
            r.take(6 * r.u16())
            return "colourmap", r.data[:r.at]
        if t == 2:
            return "bell", r.data[:r.at]
        if t == 3:
            r.take(3)
            r.take(r.u32())
            return "cuttext", r.data[:r.at]
        if t == 10 and ours_form:
            r.take(3)
            pf = r.take(16)
            want = self.client_format()
            if want is None or pf[:13] != want.raw[:13]:
                raise BridgeError("server pixel format is not the client's")
            self.dropped_formats += 1
            return "setpixelformat", b""
        raise BridgeError("server message type %d" % t)

    def _update(self, r, ours_form):
        """One whole update, converted to the other form."""
        r.take(1)
        count = r.u16()
        out = bytearray(struct.pack(">BxH", 0, count))
        pf = self.client_format()
        left = count
        while left > 0:
            start = r.at
            r.take(4)
            w = r.u16()
            h = r.u16()
            enc = r.s32()
            out += r.data[start:r.at]
            if 0 <= enc <= 255:
                if ours_form:
                    out += r.take(r.u32())
                else:
                    body = r.at
                    standard_payload(r, enc, w, h, pf)
                    out += struct.pack(">I", r.at - body) + r.data[body:r.at]
            elif enc == CURSOR:
                out += r.take(w * h * pf.bytes + (w + 7) // 8 * h)
            elif enc not in (DESKTOP_SIZE, LAST_RECT):
                raise BridgeError("pseudo-encoding %d" % enc)
            left = 0 if enc == LAST_RECT else left - 1
        return bytes(out)

    # --- client to server ------------------------------------------------------------
    def _cut_client(self):
        return self._cut("client_buf", "to_server", self._client_unit)

    def _set_encodings(self):
        return struct.pack(">BxH", 2, len(self.encodings)) + b"".join(struct.pack(">i", e) for e in self.encodings)

    def _client_unit(self, r):
        st = self.client_state
        if st == "version":
            text = r.take(12)
            self.client_version = parse_version(text)
            self.client_state = "choice"
            return "version", text
        if st == "choice":
            minor = self.negotiated_minor()
            if minor is None:
                return None
            if minor == 3:
                if self.chosen is None:  # the server chooses in 3.3
                    return None
            else:
                self.chosen = r.u8()
            self.client_state = "response" if self.chosen == 2 else "clientinit"
            if minor == 3:
                return self._client_unit(r)
            return "choice", r.data[:r.at]
        if st == "response":
            response = r.take(16)
            self.client_state = "clientinit"
            return "response", response
        if st == "clientinit":
            flag = r.take(1)
            self.client_state = "normal"
            return "clientinit", flag
        t = r.u8()
        if t == 0:
            r.take(3)
            self.client_pf = PixelFormat(r.take(16))
            return "setpixelformat", r.data[:r.at]
        if t == 2:
            r.take(1)
            r.take(4 * r.u16())
            if self.ours_role == "server" and self.encodings is not None:
                return "setencodings", self._set_encodings()
            return "setencodings", r.data[:r.at]
        if t == 3:
            r.take(9)
            return "request", r.data[:r.at]
        if t == 4:
            r.take(7)
            return "key", r.data[:r.at]
        if t == 5:
            r.take(5)
            return "pointer", r.data[:r.at]
        if t == 6:
            r.take(3)
            r.take(r.u32())
            return "cuttext", r.data[:r.at]
        raise BridgeError("client message type %d" % t)
