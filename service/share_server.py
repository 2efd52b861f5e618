"""The screen-sharing server of the loopback service: the plain sharing server
(service/servers/vncmp_server.py: VNC-MP over control sessions) for the rooms of the directory.

A participant of a room logs in as the room's sharing host (HostReq with the room's GUID and
its own user id); a participant of the same room logs in as its viewer (ViewReq naming the
host as the remote user). Whole chunks go from each end to the other, those of the host kept
until its viewer has logged in, so that the viewer reads the RFB stream from its start. One
viewer per host: a second viewer of the same host is refused (the RFB of a host is one
conversation).
"""
import argparse
import struct

import vncmp_server as vms

REFUSED = 1


class Share:
    """One host's sharing: its session, its viewer's and the chunks waiting for the viewer."""

    def __init__(self, guid, user, session):
        self.guid = guid
        self.user = user
        self.host = session
        self.viewer = None
        self.waiting = []


class ShareServer(vms.VncMpServer):
    def __init__(self, journal_path, directory):
        args = argparse.Namespace(guid="00" * 16, user=0, remote_user=0, check=0, host_result=0, view_result=0,
                                  frag_size=1000, no_echo=True, host_rep_repeat=1, after_login=None,
                                  view_rep_repeat=1, after_view_login=None, relay=True, rfb_client=False,
                                  rfb_server=None, rfb_encodings=None)
        super().__init__(journal_path, args)
        self.directory = directory
        self.shares = {}  # (guid bytes, host user id) -> Share
        self.ends = {}  # session own id -> (Share, "host" | "view")

    def participant(self, guid, user):
        """The room of `guid` when `user` is in it, else None."""
        for room in self.directory.rooms():
            if room.guid_bytes() == guid:
                with self.directory.lock:
                    return room if user in room.participants else None
        return None

    def on_login(self, session, mtype, payload):
        guid = payload[4:20]
        if mtype == vms.HOSTREQ:
            user, check = struct.unpack_from("<II", payload, 20)
            ok = self.participant(guid, user) is not None
            self.note("hostreq", session, guid=guid.hex(), user=user, check=check, match=ok,
                      result=0 if ok else REFUSED)
            self.send_payload(session, struct.pack("<HHH", vms.HOSTREP, 0, 0 if ok else REFUSED) + guid +
                              struct.pack("<I", user))
            if ok:
                self.end_share(guid, user)
                share = Share(guid, user, session)
                self.shares[(guid, user)] = share
                self.ends[session.own_id] = (share, "host")
        elif mtype == vms.VIEWREQ:
            local, remote, check = struct.unpack_from("<III", payload, 20)
            share = self.shares.get((guid, remote))
            ok = (share is not None and share.viewer is None and local != remote and
                  self.participant(guid, local) is not None)
            self.note("viewreq", session, guid=guid.hex(), local=local, remote=remote, check=check, match=ok,
                      result=0 if ok else REFUSED)
            self.send_payload(session, struct.pack("<HHH", vms.VIEWREP, 0, 0 if ok else REFUSED) + guid +
                              struct.pack("<II", local, remote))
            if ok:
                share.viewer = session
                self.ends[session.own_id] = (share, "view")
                for chunk in share.waiting:
                    self.send_chunk(session, chunk)
                share.waiting = []
        elif mtype == vms.HOSTBYE:
            (user,) = struct.unpack_from("<I", payload, 20)
            self.note("hostbye", session, guid=guid.hex(), user=user)
            self.end_share(guid, user)
        else:
            local, remote = struct.unpack_from("<II", payload, 20)
            self.note("viewbye", session, guid=guid.hex(), local=local, remote=remote)
            self.leave(session)

    def end_share(self, guid, user):
        share = self.shares.pop((guid, user), None)
        if share is None:
            return
        for s in (share.host, share.viewer):
            if s is not None:
                self.ends.pop(s.own_id, None)

    def leave(self, session):
        """A session that ends its part: a host ends its share, a viewer frees its place."""
        end = self.ends.pop(session.own_id, None)
        if end is None:
            return
        share, role = end
        if role == "host":
            self.end_share(share.guid, share.user)
        elif share.viewer is session:
            share.viewer = None

    def relay(self, session, chunk):
        end = self.ends.get(session.own_id)
        if end is None:
            return
        share, role = end
        if role == "host":
            if share.viewer is None:
                share.waiting.append(chunk)
            else:
                self.send_chunk(share.viewer, chunk)
            self.note("relay", session, to="view", len=len(chunk))
        else:
            self.send_chunk(share.host, chunk)
            self.note("relay", session, to="host", len=len(chunk))

    def on_bye(self, session):
        super().on_bye(session)
        if session is not None:
            self.leave(session)
