"""The whiteboard server of the loopback service: the plain whiteboard server
(service/servers/whiteboard_server.py: one document per meeting, every change passed on to the
others) with the guest's hand in it: when a user opens a new board, the guest draws one
stroke on its first page, as any other participant's stroke reaches the board.
"""
import argparse
import struct
import xml.etree.ElementTree as ET

import whiteboard_server as wbs

# The guest's stroke: a free-hand line (type 3) in the guest's colour, 4 pixels wide, across
# the top left of the page.
STROKE_TYPE, STROKE_WIDTH, STROKE_COLOUR = 3, 4, 0x2060E0
STROKE_POINTS = [(60 + 12 * i, 80 + (18 if i % 2 else 0) + 2 * i) for i in range(16)]
# The guest's object ids: a client takes its ids from (1 + its user id mod 32767) x 65536 on,
# so the space of user id 0 is the guest's (the service's users count from 1001).
GUEST_OBJECT_IDS = 65536


class BoardServer(wbs.WhiteboardServer):
    def __init__(self, journal_path):
        args = argparse.Namespace(codes="", refuse_result=1, piece_size=4096, compress_above=256, echo=False,
                                  record=journal_path)
        super().__init__(args)
        self.guest = None  # guest.Guest, set by the service
        self.drawn = set()  # (guid, board id) the guest has drawn on
        self.strokes = 0

    def relay(self, sender, client, body):
        super().relay(sender, client, body)
        if self.guest is None or struct.unpack_from("<H", body)[0] != wbs.INSERT:
            return
        # A new board arrives whole: an insert at the document's root carrying a "WBItem".
        strings = wbs.read_counted(body, 4, 3)
        if not strings or strings[0] is not None or strings[2] is None:
            return
        for board in wbs.elements_of(strings[2]):
            page = board.find("Doc/Page")
            key = (client.guid, board.get("ID"))
            if board.tag != "WBItem" or page is None or key in self.drawn:
                continue
            self.drawn.add(key)
            self.stroke(client.guid, board.get("ID"), page.get("Id", "1"))

    def stroke(self, guid, board, page):
        """The guest's stroke into the stored document and to every client of it."""
        self.strokes += 1
        obj = ET.Element("Obj", {"ID": str(GUEST_OBJECT_IDS + self.strokes), "Type": str(STROKE_TYPE), "LS": "0",
                                 "LW": str(STROKE_WIDTH), "LC": str(STROKE_COLOUR)})
        for n, (x, y) in enumerate(STROKE_POINTS):
            ET.SubElement(obj, "Pt", {"Id": str(n), "X": str(x), "Y": str(y)})
        xml = ET.tostring(obj, encoding="unicode")
        path = "WBItem ID=%s/Doc/Page Id=%s" % (board, page)
        body = struct.pack("<HBB", wbs.INSERT, 2, 0) + wbs.counted(path) + wbs.counted(None) + wbs.counted(xml)
        self.apply(self.docs[guid], wbs.INSERT, [path, None, xml])
        for sid, other in self.clients.items():
            target = self.sessions.get(sid)
            if other.logged_in and other.guid == guid and target is not None and not target.closed:
                self.send_body(target, body)
