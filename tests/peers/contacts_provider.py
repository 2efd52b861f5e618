#!/usr/bin/python3
"""An Outlook-style and a Google-style address-book provider on 127.0.0.1 for the client's
contact import: the authorisation pages, the redirect with the authorisation code (Outlook) or
the access token (Google), the token page that leads to the redirect address with the token,
and the contacts answers the test lays down. Standard library only (http.server, json).

The server binds a free port and writes its number to DIR/port; a second listener, the
"foreign" server, writes its port to DIR/foreign_port and only records what reaches it.

DIR/mode is read at each request: its first word says how the authorisation page answers,
further words are flags:
    grant        Outlook: 302 to redirect_uri + "?code=" + CODE + "&session_state=s1";
                 Google: 302 to redirect_uri + "#access_token=" + TOKEN + "&token_type=Bearer"
    consent      a consent page that stays until the user leaves it
    deny         302 to redirect_uri with "error=access_denied"
    stall        no answer: the request is held (at most STALL_S seconds or until the client goes)
    empty_code   Outlook: 302 to redirect_uri + "?code=&session_state=s1"
    empty_token  Outlook: the token page leads to redirect_uri + "#access_token=&token_type=bearer";
                 Google: the redirect carries "#access_token=&token_type=Bearer"
    lure_token   302 to /other?next=<redirect_uri>#access_token=TOKEN: a page whose address
                 holds the redirect address with a token, though not at its start
  flags:
    refuse_contacts   the contacts answer 401 with a JSON error
    stall_contacts    the contacts request is held

Paths (PROVIDER "outlook" or "google"):
  /PROVIDER/auth        the authorisation page (mode above); CODE and TOKEN are fresh random texts
  /PROVIDER/callback    the redirect address: a small page
  /outlook/token        ?code=CODE&redirect_uri=URI: for the code issued last, 302 to
                        URI + "#access_token=" + TOKEN + "&token_type=bearer"; 400 otherwise
  /outlook/contacts     ?page=N (default 1): page N of the "outlook" list of DIR/pages.json
  /google/feed          the "google" answer of DIR/pages.json
  /other                a page of the provider that is no redirect
The contacts paths want the header "Authorization: Bearer TOKEN" with the token issued last;
another token is answered 401. DIR/pages.json, read at each request, is
  {"outlook": [ANSWER, ...], "google": ANSWER}   ANSWER: {"status": 200, "body": text}
where "{base}" and "{foreign}" in a body become "http://127.0.0.1:PORT" of this server and of
the foreign one.

Every request is appended to DIR/requests.jsonl as one JSON line: "server" ("main" or
"foreign"), "target" (as received), "headers" ([name, value] pairs in the order received),
"cookie" and, where one was issued, "code" or "token".

usage: contacts_provider.py DIR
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

FOLDER = None
LOCK = threading.Lock()
ISSUED = {"code": None, "outlook": None, "google": None}
PORTS = {}


def words():
    try:
        with open(os.path.join(FOLDER, "mode"), encoding="utf-8") as f:
            found = f.read().split()
    except OSError:
        found = []
    return found or ["grant"]


def pages():
    try:
        with open(os.path.join(FOLDER, "pages.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def record(entry):
    with LOCK:
        with open(os.path.join(FOLDER, "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_name_tag = "main"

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

    def redirect(self, location):
        self.answer(302, b"", headers=[("Location", location)])

    def page(self, title, text):
        body = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title></head>"
                "<body style='font-family:sans-serif;background:#eef2f7'><div style='margin:60px auto;"
                "width:340px;padding:24px;background:white;border:1px solid #ccd'><h2>%s</h2><p>%s</p>"
                "<button>Allow</button> <button>Cancel</button></div></body></html>" % (title, title, text))
        return body.encode("utf-8")

    def hold(self):
        # The client gives up (or cancels) long before the bound.
        end = time.monotonic() + STALL_S
        while time.monotonic() < end:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable and not self.connection.recv(1, socket.MSG_PEEK):  # b"" once the client went
                break
        self.close_connection = True

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        entry = {"server": self.server_name_tag, "target": self.path,
                 "headers": [[k, v] for k, v in self.headers.items()],
                 "cookie": self.headers.get("Cookie", "")}
        if self.server_name_tag == "foreign":
            record(entry)
            self.answer(200, b'{"value": []}', "application/json")
            return
        mode = words()
        path = parts.path
        if path in ("/outlook/auth", "/google/auth"):
            self.authorise(path.split("/")[1], mode, query, entry)
        elif path in ("/outlook/callback", "/google/callback"):
            record(entry)
            self.answer(200, self.page("Signed in", "You may close this window."))
        elif path == "/outlook/token":
            self.token(mode, query, entry)
        elif path in ("/outlook/contacts", "/google/feed"):
            record(entry)
            self.contacts(path.split("/")[1], mode, query)
        elif path == "/other":
            record(entry)
            self.answer(200, self.page("Provider", "Another page of the provider."))
        else:
            record(entry)
            self.answer(404, b"not found", "text/plain")

    def authorise(self, provider, mode, query, entry):
        how = mode[0]
        redirect_uri = query.get("redirect_uri", [""])[0]
        outlook = provider == "outlook"
        value = secrets.token_urlsafe(12)
        with LOCK:
            if how in ("grant", "empty_token", "lure_token"):
                if outlook and how != "lure_token":
                    ISSUED["code"] = value
                    entry["code"] = value
                else:
                    ISSUED[provider] = value
                    entry["token"] = value
        record(entry)
        if how == "grant" or (how == "empty_token" and outlook):
            if outlook:
                self.redirect(redirect_uri + "?code=" + value + "&session_state=s1")
            else:
                self.redirect(redirect_uri + "#access_token=" + value + "&token_type=Bearer&expires_in=3599")
        elif how == "empty_token":
            self.redirect(redirect_uri + "#access_token=&token_type=Bearer")
        elif how == "empty_code":
            self.redirect(redirect_uri + "?code=&session_state=s1")
        elif how == "consent":
            self.answer(200, self.page("Korvani Test Provider",
                                       "Korvani asks to read your contacts (%s)." % provider))
        elif how == "deny":
            self.redirect(redirect_uri + ("?" if outlook else "#") +
                          "error=access_denied&error_description=the+user+refused")
        elif how == "stall":
            self.hold()
        elif how == "lure_token":
            self.redirect("/other?next=" + redirect_uri + "#access_token=" + value)
        else:
            self.answer(500, b"unknown mode", "text/plain")

    def token(self, mode, query, entry):
        code = query.get("code", [""])[0]
        redirect_uri = query.get("redirect_uri", [""])[0]
        with LOCK:
            good = code and code == ISSUED["code"]
            value = secrets.token_urlsafe(12)
            if good and mode[0] != "empty_token":
                ISSUED["outlook"] = value
                entry["token"] = value
        record(entry)
        if not good:
            self.answer(400, self.page("Error", "invalid_grant"))
        elif mode[0] == "empty_token":
            self.redirect(redirect_uri + "#access_token=&token_type=bearer")
        else:
            self.redirect(redirect_uri + "#access_token=" + value + "&token_type=bearer&expires_in=3600")

    def contacts(self, provider, mode, query):
        with LOCK:
            issued = ISSUED[provider]
        if "stall_contacts" in mode[1:]:
            self.hold()
            return
        if "refuse_contacts" in mode[1:] or not issued or \
                self.headers.get("Authorization", "") != "Bearer " + issued:
            self.answer(401, b'{"error": {"code": "InvalidAuthenticationToken"}}', "application/json")
            return
        laid = pages().get(provider)
        if provider == "outlook":
            answers = laid or []
            try:
                number = int(query.get("page", ["1"])[0])
            except ValueError:
                number = 0
            laid = answers[number - 1] if 1 <= number <= len(answers) else None
        if not laid:
            self.answer(404, b"no such page", "text/plain")
            return
        body = laid.get("body", "")
        body = body.replace("{base}", "http://127.0.0.1:%d" % PORTS["main"])
        body = body.replace("{foreign}", "http://127.0.0.1:%d" % PORTS["foreign"])
        self.answer(laid.get("status", 200), body.encode("utf-8"), "application/json; charset=utf-8")


class ForeignHandler(Handler):
    server_name_tag = "foreign"


def publish(name, port):
    path = os.path.join(FOLDER, name)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(port))
    os.replace(path + ".tmp", path)


def main():
    global FOLDER
    FOLDER = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    foreign = ThreadingHTTPServer(("127.0.0.1", 0), ForeignHandler)
    server.daemon_threads = foreign.daemon_threads = True
    PORTS["main"] = server.server_address[1]
    PORTS["foreign"] = foreign.server_address[1]
    threading.Thread(target=foreign.serve_forever, daemon=True).start()
    publish("foreign_port", PORTS["foreign"])
    publish("port", PORTS["main"])
    server.serve_forever()


if __name__ == "__main__":
    main()
