#!/usr/bin/python3
"""A Google and a Facebook sign-in provider on 127.0.0.1 for the client's sign-in dialog: the
authorisation page of the implicit grant, the redirect with the access token in the address's
fragment, and the user information for the token it issued. Standard library only.

The server binds a free port and writes its number to DIR/port. Its paths, for PROVIDER
"google" or "facebook":
  /PROVIDER/auth   the authorisation request. It sets the cookie "provider_session" and
                   answers as the first word of DIR/mode says (read at each request; default
                   "grant"); MARKER is "#access_token=" for google, "?#access_token=" for
                   facebook, and TOKEN a fresh random token:
    grant          302 to redirect_uri + MARKER + TOKEN + "&token_type=Bearer&expires_in=3599"
    grant_tail     302 to redirect_uri + MARKER + TOKEN (the token is the rest of the address)
    nonjson        as grant; the user information then answers a page that is no JSON
    nokeys         as grant; the user information then answers JSON without the user's keys
    consent        a consent page that stays until the user leaves it
    deny           302 to redirect_uri with "error=access_denied"
    stall          no answer: the request is held (at most STALL_S seconds or until the client
                   goes)
    empty_token    302 to redirect_uri + MARKER + "&token_type=Bearer"
    lure_token     302 to /other?next=<redirect_uri> + MARKER + TOKEN: a provider page whose
                   address holds the redirect address only in its query
    lure_userinfo  302 to /other?next=<the user-information path>: a provider page whose
                   address holds the user-information address only in its query; its text is
                   another user's JSON
  /PROVIDER/callback                     the redirect address: a small page
  /google/userinfo/v2/me, /facebook/me   the user information as JSON (Google: email,
                   given_name, family_name, locale; Facebook: email, first_name, last_name,
                   locale) for oauth_token=<the token issued last>; 401 for any other token
  /other           the lure page: JSON naming another user
Every request is appended to DIR/requests.jsonl as one JSON line: "target" (the request line's
target as received), "cookie" (the Cookie header, "" without one) and, for an authorisation
request that issued a token, "issued".

usage: oauth_provider.py DIR
"""
import json
import os
import secrets
import select
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STALL_S = 30  # a held request never outlives a test
MARKERS = {"google": "#access_token=", "facebook": "?#access_token="}
USERS = {
    "google": {"id": "109", "email": "ann.lee@example.org", "verified_email": True, "name": "Ann Lee",
               "given_name": "Ann", "family_name": "Lee", "locale": "en"},
    "facebook": {"id": "207", "email": "bo.chen@example.org", "first_name": "Bo", "last_name": "Chen",
                 "locale": "zh_CN"},
}
INTRUDER = {"email": "intruder@example.net", "given_name": "In", "family_name": "Truder",
            "first_name": "In", "last_name": "Truder", "locale": "xx"}
USERINFO_PATHS = {"google": "/google/userinfo/v2/me", "facebook": "/facebook/me"}

FOLDER = None
LOCK = threading.Lock()
ISSUED = {}  # provider -> the token issued last
MODES = {}   # provider -> the mode of its last authorisation request


def mode():
    try:
        with open(os.path.join(FOLDER, "mode"), encoding="utf-8") as f:
            words = f.read().split()
    except OSError:
        words = []
    return words[0] if words else "grant"


def record(entry):
    with LOCK:
        with open(os.path.join(FOLDER, "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, headers=()):
        self.answer(302, b"", headers=list(headers) + [("Location", location)])

    def page(self, title, text):
        body = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title></head>"
                "<body style='font-family:sans-serif;background:#f4f6fb'><div style='margin:60px auto;"
                "width:320px;padding:24px;background:white;border:1px solid #ccd'><h2>%s</h2><p>%s</p>"
                "<button>Allow</button></div></body></html>" % (title, title, text))
        return body.encode("utf-8")

    def hold(self):
        # The client gives up (or the dialog times out) long before the bound.
        end = time.monotonic() + STALL_S
        while time.monotonic() < end:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable and not self.connection.recv(1, socket.MSG_PEEK):  # b"" once the client went
                break
        self.close_connection = True

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query)
        entry = {"target": self.path, "cookie": self.headers.get("Cookie", "")}
        segments = parts.path.strip("/").split("/")
        provider = segments[0] if segments and segments[0] in MARKERS else None

        if provider and parts.path == "/%s/auth" % provider:
            self.authorise(provider, query, entry)
            return
        record(entry)
        if provider and parts.path == "/%s/callback" % provider:
            self.answer(200, self.page("Signed in", "You may close this window."))
        elif provider and parts.path == USERINFO_PATHS[provider]:
            self.user_info(provider, query)
        elif parts.path == "/other":
            self.answer(200, json.dumps(INTRUDER).encode("utf-8"), "application/json")
        else:
            self.answer(404, b"not found", "text/plain")

    def authorise(self, provider, query, entry):
        how = mode()
        redirect_uri = query.get("redirect_uri", [""])[0]
        cookie = [("Set-Cookie", "provider_session=%s; Path=/; HttpOnly" % secrets.token_hex(8))]
        token = None
        if how in ("grant", "grant_tail", "nonjson", "nokeys", "lure_token"):
            token = secrets.token_urlsafe(18)
            entry["issued"] = token
        with LOCK:
            MODES[provider] = how
            if token:
                ISSUED[provider] = token
        record(entry)
        marker = MARKERS[provider]
        if how in ("grant", "nonjson", "nokeys"):
            self.redirect(redirect_uri + marker + token + "&token_type=Bearer&expires_in=3599", cookie)
        elif how == "grant_tail":
            self.redirect(redirect_uri + marker + token, cookie)
        elif how == "consent":
            self.answer(200, self.page("Korvani Test Provider", "Korvani asks to see your e-mail address."),
                        headers=cookie)
        elif how == "deny":
            self.redirect(redirect_uri + ("#" if provider == "google" else "?") +
                          "error=access_denied&error_reason=user_denied", cookie)
        elif how == "stall":
            self.hold()
        elif how == "empty_token":
            self.redirect(redirect_uri + marker + "&token_type=Bearer", cookie)
        elif how == "lure_token":
            self.redirect("/other?next=" + redirect_uri + marker + token, cookie)
        elif how == "lure_userinfo":
            self.redirect("/other?next=http://%s:%d%s" % (self.server.server_address[0],
                                                           self.server.server_address[1],
                                                           USERINFO_PATHS[provider]), cookie)
        else:
            self.answer(500, b"unknown mode", "text/plain")

    def user_info(self, provider, query):
        with LOCK:
            issued, how = ISSUED.get(provider), MODES.get(provider)
        if not issued or query.get("oauth_token", [""])[0] != issued:
            self.answer(401, b'{"error": "invalid_token"}', "application/json")
        elif how == "nonjson":
            self.answer(200, b"<html><body>Service unavailable, try later</body></html>")
        elif how == "nokeys":
            self.answer(200, b'{"id": "1", "name": "Nobody"}', "application/json")
        else:
            self.answer(200, json.dumps(USERS[provider]).encode("utf-8"), "application/json")


def main():
    global FOLDER
    FOLDER = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    port_file = os.path.join(FOLDER, "port")
    with open(port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
