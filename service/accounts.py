"""The accounts of the loopback service, one record each for every server that knows them.

The web service signs them in and hands out their user ids; the front and room servers seat a
signed-in client under its account's user id; the contact server knows them by the token the
client logs in with (the MD5 of the password in lower-case hexadecimal) and keeps their
contacts and presence. Room user ids of anonymous participants start at 1001, so the accounts'
ids stay below.
"""
import hashlib
import json
import os


class Account:
    def __init__(self, email, password, user_id, first_name, last_name):
        self.email = email
        self.password = password
        self.user_id = user_id
        self.first_name = first_name
        self.last_name = last_name

    @property
    def display_name(self):
        return "%s %s" % (self.first_name, self.last_name)

    @property
    def token(self):
        return hashlib.md5(self.password.encode("utf-8")).hexdigest()


ACCOUNTS = [
    Account("anna@korvani.test", "anna-pw", 501, "Anna", "Berg"),
    Account("ben@korvani.test", "ben-pw", 502, "Ben", "Cole"),
]


def by_name(name):
    """The account signed in as `name` (an e-mail address, any letter case), or None."""
    wanted = (name or "").strip().lower()
    return next((a for a in ACCOUNTS if a.email == wanted), None)


def write_contact_accounts(folder):
    """The file the contact server reads its accounts from (no password in it, only the token
    the clients log in with); its path."""
    path = os.path.join(folder, "im_accounts.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"accounts": [{"email": a.email, "token": a.token, "userid": a.user_id,
                                 "firstname": a.first_name, "lastname": a.last_name} for a in ACCOUNTS]}, f)
    return path
