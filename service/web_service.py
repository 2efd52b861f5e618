"""The web service of the loopback service: the test SOAP service (tests/peers/soap_service.py,
python3-spyne from the WSDL) with the service's accounts and with its meetings taken from the
service's directory: a meeting started in the client (addRoominfo) is a room the front server
knows, and the meeting list (getRoominfo) shows the rooms there are.
"""
import logging
import time
from wsgiref.simple_server import make_server as wsgi_server

import soap_service as soap
from spyne.server.wsgi import WsgiApplication


def room_fields(room):
    start = time.localtime(room.started or time.time())
    people = [p for p in room.participants.values() if p.session is not None]
    return {"roomId": room.room_id, "loginRoomNo": room.number, "roomName": room.name, "roomType": "1",
            "status": "1" if people else "0", "maxUserCount": 25,
            "hopeStartTime": time.strftime("%Y-%m-%d %H:%M:%S", start),
            "hopeEndTime": time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(time.mktime(start) + 3600)),
            "attendUserCount": len(people)}


def make_server(wsdl, port, directory, accounts, files, journal, keep=()):
    """The web service bound to 127.0.0.1:port (0: a free one); `.port` is where it listens.
    `files` is the document library a signed-in user is given, (application id, address
    list); `keep` lists the meeting numbers that delRoom refuses."""
    logging.basicConfig(level=logging.ERROR)
    soap.FIXTURE = {"accounts": dict(accounts)}
    soap.JOURNAL = journal
    soap.SERVICE_APP_ID, soap.SERVICE_ADDRS = files

    def add_roominfo(ctx, roomName, maxUserCount, roomType, startTime, endTime, keyCode):
        out = soap.RESULTS["addRoominfo"]()
        if keyCode is None:
            out.code = "10003"
        elif not roomName:
            out.code = "10004"
        else:
            room = directory.new_room(roomName)
            out.code = "0"
            out.roomId = room.room_id
            out.loginRoomNo = room.number
            out.attendURL = "korvani://127.0.0.1/join/%d" % room.number
        return out

    def get_roominfo(ctx, loginRoomNo, searchName, roomType, selectFields, pageNo, pageSize, keyCode):
        out = soap.RESULTS["getRoominfo"]()
        if keyCode is None:
            out.code = "10003"
            return out
        # The meetings started from the clients; the standing meeting is nobody's own.
        rooms = [room_fields(r) for r in sorted(directory.rooms(), key=lambda r: r.number)
                 if r.number not in keep and (not loginRoomNo or r.number == loginRoomNo)]
        out.code = "0"
        soap.rooms_page(out, rooms, pageNo or 1, pageSize or 1)
        return out

    def del_room(ctx, loginRoomNo, keyCode):
        out = soap.RESULTS["delRoom"]()
        if keyCode is None:
            out.code = "10003"
        elif loginRoomNo in keep or not directory.remove_room(loginRoomNo):
            out.code = "1"
        else:
            out.code = "0"
        return out

    soap.IMPLEMENTATIONS.update(addRoominfo=add_roominfo, getRoominfo=get_roominfo, delRoom=del_room)
    app = WsgiApplication(soap.build_service(wsdl))

    server = wsgi_server("127.0.0.1", port, app, handler_class=soap.QuietHandler)
    server.port = server.server_address[1]
    return server
