"""The document-library server of the loopback service: the plain document server
(service/servers/doc_server.py: one library, its commands and replies) for every client at once.

The library is the service's one library: every signed-in user and every room sees the same
documents. A document added or deleted by one client is announced to every other client
logged in to the library at that moment (8804 with the new entry, 8806 with the GUID of the
removed one), as it is to the client that asked, so that every open list stays current.
"""
import doc_server as ds


class LibraryServer(ds.DocServer):
    def __init__(self, args, script):
        super().__init__(args, script)
        self.logged_in = {}  # session own id -> session

    def others(self, session):
        return [s for sid, s in list(self.logged_in.items()) if sid != session.own_id and not s.closed]

    def on_8700(self, session, v):
        super().on_8700(session, v)
        if self.script.get("login_result", 0) == 0 and not session.closed:
            self.logged_in[session.own_id] = session

    def on_8701(self, session, v):
        self.logged_in.pop(session.own_id, None)
        super().on_8701(session, v)

    def on_8703(self, session, v):
        known = set(self.files)
        super().on_8703(session, v)
        for guid in set(self.files) - known:
            for other in self.others(session):
                self.reply(other, ds.command(8804, children=[("File", self.files[guid])]))

    def on_8705(self, session, v):
        guid = v.get("Guid", "")
        known = guid.lower() in self.files
        super().on_8705(session, v)
        if known:
            for other in self.others(session):
                self.reply(other, ds.command(8806, [("Guid", guid)]))

    def on_bye(self, session):
        super().on_bye(session)
        if session is not None:
            self.logged_in.pop(session.own_id, None)
