"""What the contact server answers from accounts it knows (im_server.py --accounts FILE): every
account's contacts, presence and calls, kept in memory for as long as the server runs.

FILE holds {"accounts": [{"email", "token", "userid", "firstname", "lastname"}]}; "token" is
what the client logs in with (256: the MD5 of the password as lower-case hexadecimal).

- Log-in (256) with a known token ties the connection to that account and makes it online (1);
  an unknown token answers code 1. A second log-in of the account elsewhere kicks the first
  connection (push 260). Log-out (258) or the end of the connection makes it offline (0);
  setting the presence (268) sets it (2 in a meeting, 1 back online). Every change of presence
  is pushed (272) to each signed-in account that has the account among its contacts.
- Adding contacts (512): an address of another account makes the two contacts of each other
  (relation 1, the adder's remark name as given, the other side's remark name the part of the
  adder's address before "@"); an address of no account, of the adder itself, or of a contact
  already listed is counted as not added.
- The contact list (522) gives the entries changed after the stamp asked for, in the order of
  their changes, a page of `num` at `index`; a first synchronisation (ftype 1) leaves out the
  deleted ones. Deleting (516 with relation 2) keeps the entry as deleted with a new stamp, so
  that an incremental synchronisation removes it; remark names (520) change the stamp too.
- A chat message (1024) is answered (1025) with the message as stored (message id and time
  set) and pushed on (1026) to its addressee when that account is signed in: meeting calls and
  their answers travel so.
- Commands it keeps no state for answer as im_server.py does without a rule.

Every change is one journal line on stdout: {"event": "login" | "logout" | "presence" |
"contacts" | "relayed", ...}.
"""
import json
import struct
import time

HEADER = struct.Struct("<hhiiqqiih")

ONLINE, OFFLINE = 1, 0
NOT_REGISTERED = -1
LISTED = (1, 3)
DELETED = 2
LOGIN_FAILED = 1
# How long an e-mail address may be: the client refuses longer ones before sending.
MAX_ADDRESS = 64
# Requests of signed-in accounts answered with nothing kept: command -> the empty answer's
# message (None: status only).
KEPT_NONE = {1032: "MsgGetUnreadRsp", 1034: None, 1036: "IMMsgDataList", 1038: "IMMsgDataList",
             1536: None, 1538: None, 1540: None}


class Contact:
    def __init__(self, user_id, remark, stamp, extra):
        self.user_id = user_id
        self.remark = remark
        self.fstate = 1
        self.stamp = stamp
        self.created = stamp
        self.extra = extra  # the phones, company, duties and birthday as imported


class Account:
    def __init__(self, fields):
        self.email = fields["email"].lower()
        self.token = fields["token"].lower()
        self.user_id = int(fields["userid"])
        self.first_name = fields.get("firstname", "")
        self.last_name = fields.get("lastname", "")
        self.time_zone = ""
        self.presence = OFFLINE
        self.writer = None
        self.contacts = {}  # user id -> Contact


class Accounts:
    def __init__(self, path, pb, emit):
        with open(path, encoding="utf-8") as f:
            listed = json.load(f)["accounts"]
        self.by_id = {}
        for fields in listed:
            account = Account(fields)
            self.by_id[account.user_id] = account
        self.pb = pb
        self.emit = emit
        self.conns = {}  # writer -> Account
        self.stamp = int(time.time() * 1000)
        self.next_msg = 1

    # --- helpers ---------------------------------------------------------------------------
    def new_stamp(self):
        # Strictly growing, also within one millisecond: the clients sync from the largest.
        self.stamp = max(self.stamp + 1, int(time.time() * 1000))
        return self.stamp

    def by_email(self, email):
        wanted = (email or "").strip().lower()
        return next((a for a in self.by_id.values() if a.email == wanted), None)

    def packet(self, command, msg, from_user=0, to_user=0, packet_id=0, status=0):
        body = msg.SerializeToString() if msg is not None else b""
        return HEADER.pack(1, command, packet_id, len(body), from_user, to_user, 0, 0, status) + body

    def parse(self, name, body):
        msg = getattr(self.pb, name)()
        try:
            msg.ParseFromString(body)
        except Exception:  # the request event's "check" says what was wrong
            return None
        return msg

    def friend_info(self, owner, contact):
        other = self.by_id.get(contact.user_id)
        info = self.pb.FriendInfo(userid=contact.user_id, remarkname=contact.remark, timestamp=contact.stamp,
                                  fstate=contact.fstate, createtime=contact.created)
        if other is not None:
            info.email = other.email
            info.firstname = other.first_name
            info.lastname = other.last_name
            info.ustate = other.presence
        return info

    def set_presence(self, account, state, pushes):
        account.presence = state
        watchers = [a for a in self.by_id.values()
                    if a.writer is not None and account.user_id in a.contacts
                    and a.contacts[account.user_id].fstate in LISTED]
        push = self.pb.UserStateInfos()
        push.info.add(userid=account.user_id, ustate=state, devicetype=3)
        for watcher in watchers:
            pushes.append((watcher.writer, self.packet(272, push, to_user=watcher.user_id)))
        self.emit({"event": "presence", "user": account.user_id, "email": account.email, "ustate": state,
                   "to": [w.user_id for w in watchers]})

    # --- the connection's account ----------------------------------------------------------
    def gone(self, writer):
        """The connection ended; the pushes its end causes."""
        pushes = []
        account = self.conns.pop(writer, None)
        if account is not None and account.writer is writer:
            account.writer = None
            self.set_presence(account, OFFLINE, pushes)
        return pushes

    def answer(self, writer, fields, body):
        """(reply packet or None when this state has no answer for the command, pushes)."""
        command, packet_id = fields[1], fields[2]
        handler = getattr(self, "on_%d" % command, None)
        if command in KEPT_NONE:
            handler = self.nothing_kept
        if handler is None:
            return None, []
        me = self.conns.get(writer)
        if command != 256 and me is None:
            return None, []
        pushes = []
        status, reply = handler(me, writer, fields, body, pushes)
        own = me or self.conns.get(writer)
        return self.packet(command + 1, reply, to_user=own.user_id if own else 0, packet_id=packet_id,
                           status=status), pushes

    def nothing_kept(self, me, writer, fields, body, pushes):
        """Unread messages, history and notices (none are kept), marking read, meeting notices."""
        name = KEPT_NONE[fields[1]]
        return 0, getattr(self.pb, name)() if name else None

    # --- users and presence ----------------------------------------------------------------
    def on_256(self, me, writer, fields, body, pushes):
        req = self.parse("UserLoginReq", body)
        account = next((a for a in self.by_id.values() if req is not None and a.token == req.token.lower()), None)
        if account is None:
            return 0, self.pb.UserLoginRsp(code=LOGIN_FAILED, updatetime=self.new_stamp())
        if me is not None and me is not account:
            self.conns.pop(writer)
            if me.writer is writer:
                me.writer = None
                self.set_presence(me, OFFLINE, pushes)
        old = account.writer
        if old is not None and old is not writer and not old.is_closing():
            pushes.append((old, self.packet(260, self.pb.UserKickReq(code=0, devicetype=req.devicetype),
                                            to_user=account.user_id)))
            self.conns.pop(old, None)
        self.conns[writer] = account
        account.writer = writer
        self.emit({"event": "login", "user": account.user_id, "email": account.email})
        self.set_presence(account, ONLINE, pushes)
        return 0, self.pb.UserLoginRsp(code=0, updatetime=self.new_stamp())

    def on_258(self, me, writer, fields, body, pushes):
        self.emit({"event": "logout", "user": me.user_id, "email": me.email})
        if me.writer is writer:
            self.set_presence(me, OFFLINE, pushes)
            me.writer = None
        self.conns.pop(writer, None)
        return 0, None

    def on_262(self, me, writer, fields, body, pushes):
        req = self.parse("UserQueryIdReq", body)
        rsp = self.pb.UserQueryIdRsp()
        for email in (req.email if req is not None else []):
            other = self.by_email(email)
            if other is not None:
                rsp.info.add(email=email, userid=other.user_id, actived=True)
        return 0, rsp

    def on_264(self, me, writer, fields, body, pushes):
        return 0, self.pb.UserGetInfoRsp(firstname=me.first_name, lastname=me.last_name, timezone=me.time_zone)

    def on_266(self, me, writer, fields, body, pushes):
        req = self.parse("UserModInfoReq", body)
        if req is None:
            return 1, None
        me.first_name, me.last_name, me.time_zone = req.firstname, req.lastname, req.timezone
        return 0, None

    def on_268(self, me, writer, fields, body, pushes):
        req = self.parse("UserSetStateReq", body)
        if req is None:
            return 1, None
        self.set_presence(me, req.ustate, pushes)
        return 0, None

    def on_270(self, me, writer, fields, body, pushes):
        req = self.parse("UserGetStateReq", body)
        rsp = self.pb.UserStateInfos()
        for user_id in (req.userid if req is not None else []):
            other = self.by_id.get(user_id)
            rsp.info.add(userid=user_id, ustate=other.presence if other is not None else NOT_REGISTERED)
        return 0, rsp

    # --- contacts --------------------------------------------------------------------------
    def befriend(self, owner, other, remark, extra):
        stamp = self.new_stamp()
        contact = owner.contacts.get(other.user_id)
        if contact is None:
            owner.contacts[other.user_id] = Contact(other.user_id, remark, stamp, extra)
        else:
            contact.fstate, contact.remark, contact.stamp, contact.extra = 1, remark, stamp, extra

    def on_512(self, me, writer, fields, body, pushes):
        req = self.parse("FriendImportReq", body)
        if req is None:
            return 0, self.pb.FriendImportRsp(successed=0, failed=0, totalfriends=0, code=1)
        added = failed = 0
        for info in req.info:
            other = self.by_email(info.email) if len(info.email) <= MAX_ADDRESS else None
            known = other is not None and other.user_id in me.contacts and \
                me.contacts[other.user_id].fstate in LISTED
            if other is None or other is me or known:
                failed += 1
                continue
            extra = {f: getattr(info, f) for f in ("mobilephone", "workphone", "homephone", "mainphone",
                                                    "company", "duties", "birthday")}
            self.befriend(me, other, info.remarkname or other.email.split("@")[0], extra)
            if me.user_id not in other.contacts or other.contacts[me.user_id].fstate not in LISTED:
                self.befriend(other, me, me.email.split("@")[0], {})
            added += 1
        total = sum(1 for c in me.contacts.values() if c.fstate in LISTED)
        self.emit({"event": "contacts", "user": me.user_id, "added": added, "failed": failed,
                   "contacts": sorted(c.user_id for c in me.contacts.values() if c.fstate in LISTED)})
        return 0, self.pb.FriendImportRsp(successed=added, failed=failed, totalfriends=total, code=0)

    def on_514(self, me, writer, fields, body, pushes):
        contact = me.contacts.get(fields[5])
        return 0, self.pb.FriendGetRelationRsp(fstate=contact.fstate if contact is not None else 0)

    def on_516(self, me, writer, fields, body, pushes):
        req = self.parse("FriendModRelationReq", body)
        rsp = self.pb.FriendModRelationRsp()
        for user_id in (req.userid if req is not None else []):
            contact = me.contacts.get(user_id)
            rsp.userid.append(user_id)
            if contact is None:
                rsp.result.append(1)
                rsp.timestamp.append(0)
                continue
            contact.fstate = req.fstate
            contact.stamp = self.new_stamp()
            rsp.result.append(0)
            rsp.timestamp.append(contact.stamp)
        self.emit({"event": "contacts", "user": me.user_id, "relation": req.fstate if req is not None else None,
                   "contacts": sorted(c.user_id for c in me.contacts.values() if c.fstate in LISTED)})
        return 0, rsp

    def on_518(self, me, writer, fields, body, pushes):
        req = self.parse("FriendGetInfoReq", body)
        rsp = self.pb.FriendGetInfoRsp()
        for user_id in (req.userid if req is not None else []):
            contact = me.contacts.get(user_id)
            if contact is not None:
                rsp.info.append(self.friend_info(me, contact))
        return 0, rsp

    def on_520(self, me, writer, fields, body, pushes):
        req = self.parse("FriendModInfoReq", body)
        contact = me.contacts.get(fields[5])
        if req is None or contact is None:
            return 1, None
        contact.remark = req.remarkname
        contact.stamp = self.new_stamp()
        return 0, None

    def on_522(self, me, writer, fields, body, pushes):
        req = self.parse("FriendGetListReq", body)
        if req is None:
            return 1, None
        changed = sorted((c for c in me.contacts.values()
                          if c.stamp > req.timestamp and (req.ftype != 1 or c.fstate in LISTED)),
                         key=lambda c: c.stamp)
        page = changed[req.index * req.num:(req.index + 1) * req.num] if req.num else []
        rsp = self.pb.FriendGetListRsp(index=req.index)
        for contact in page:
            rsp.info.append(self.friend_info(me, contact))
        return 0, rsp

    # --- chat: meeting calls and their answers ---------------------------------------------
    def on_1024(self, me, writer, fields, body, pushes):
        msg = self.parse("IMMsgData", body)
        if msg is None:
            return 1, None
        msg.msgid = self.next_msg
        self.next_msg += 1
        msg.time = int(time.time() * 1000)
        if not msg.fromid:
            msg.fromid = me.user_id
        target = self.by_id.get(msg.toid) if msg.toid else None
        if target is not None and target.writer is not None and not target.writer.is_closing():
            pushes.append((target.writer, self.packet(1026, msg, from_user=me.user_id, to_user=target.user_id)))
            self.emit({"event": "relayed", "from_user": me.user_id, "to_user": target.user_id,
                       "msgtype": msg.msgtype})
        return 0, msg

