"""The web service's answers to every operation the client calls, as the spyne server
(service/servers/soap_service.py, Debian's python3-spyne) gives them: each request is
built from the WSDL, handed to the peer's WSGI application in this process (no socket), and
its answer framed as the HTTP reply the client reads. The peer's random service-account
password is fixed, so the answers are the same at every run.
"""
import importlib.util
import io
import sys
import xml.etree.ElementTree as ET

import corpus_util

WSDL_PATH = corpus_util.source("src", "webservice", "schema", "kvService.wsdl")
XSD = "http://www.w3.org/2001/XMLSchema"
SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
KEY = "6B3F9E21C04D4A7B8E5D2C19F7A06B34"

# The client's operations by command type (1 to 13), the order of the fuzz targets' tables.
OPERATIONS = ["regUser", "loginUser", "addRoominfo", "editRoominfo", "delRoom", "getRoominfo", "getMyProducts",
              "resendMail", "sendMails", "syncThirdUser3", "getUserInviteContentV2", "sendGeneralMail",
              "getClientVersion"]

TEXTS = {"venderSign": KEY, "loginName": "ann@example.test", "password": "secret", "keyCode": "KEY-6B3F",
         "roomName": "Weekly 周会", "userName": "ann@example.test", "firstName": "Ann", "lastName": "Lee",
         "type": "1", "country": "CH", "ip": "192.0.2.7", "email": "ann@example.test", "sendTo": "bob@example.test",
         "subject": "Invitation", "information": "Join us", "startTime": "2024-05-06 10:00:00",
         "endTime": "2024-05-06 11:00:00", "sendTime": "2024-05-05 10:00:00", "language": "zh_CN",
         "paramJson": "{\"room\":\"770001\"}", "userId": "700001", "timeZoneInfo": "Europe/Zurich",
         "searchName": "", "selectFields": "", "roomType": "1", "pageNo": 1, "pageSize": 10}


def load_peer():
    spec = importlib.util.spec_from_file_location("soap_service", corpus_util.source("service", "servers",
                                                                                       "soap_service.py"))
    peer = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(peer)
    peer.secrets.token_hex = lambda n: "5e" * n
    return peer


def request_members(peer, name):
    ns1 = peer.SCHEMA.root.get("targetNamespace")
    return ns1, [(e.get("name"), e.get("type").split(":")[1]) for e in
                 peer.SCHEMA.members(peer.SCHEMA.elements[(ns1, name)])]


def envelope(ns1, name, members, overrides):
    ET.register_namespace("soapenv", SOAP_ENV)
    env = ET.Element("{%s}Envelope" % SOAP_ENV)
    body = ET.SubElement(env, "{%s}Body" % SOAP_ENV)
    op = ET.SubElement(body, "{%s}%s" % (ns1, name))
    for member, kind in members:
        value = overrides.get(member, TEXTS.get(member, "1" if kind == "int" else "x"))
        e = ET.SubElement(op, "{%s}%s" % (ns1, member))
        if value is None:
            e.set("{http://www.w3.org/2001/XMLSchema-instance}nil", "true")
        else:
            e.text = str(value)
    return ET.tostring(env, encoding="utf-8", xml_declaration=True)


def call(app, body):
    answer = {}

    def start_response(status, headers, exc_info=None):
        answer["status"] = status
        answer["headers"] = headers

    environ = {"REQUEST_METHOD": "POST", "PATH_INFO": "/kvmeetingApi/kvService", "SCRIPT_NAME": "",
               "QUERY_STRING": "", "CONTENT_TYPE": "text/xml; charset=utf-8", "CONTENT_LENGTH": str(len(body)),
               "HTTP_SOAPACTION": '""', "SERVER_NAME": "127.0.0.1", "SERVER_PORT": "8080",
               "SERVER_PROTOCOL": "HTTP/1.1", "wsgi.input": io.BytesIO(body), "wsgi.errors": sys.stderr,
               "wsgi.version": (1, 0), "wsgi.url_scheme": "http", "wsgi.multithread": False,
               "wsgi.multiprocess": False, "wsgi.run_once": True}
    content = b"".join(app(environ, start_response))
    head = "HTTP/1.1 %s\r\n" % answer["status"]
    head += "".join("%s: %s\r\n" % (k, v) for k, v in answer["headers"] if k.lower() != "content-length")
    head += "Content-Length: %d\r\n\r\n" % len(content)
    return head.encode("ascii") + content


def answers():
    """name -> (command type, the HTTP answer): one per operation, then refusals and faults."""
    import logging
    logging.disable(logging.CRITICAL)
    peer = load_peer()
    from spyne.server.wsgi import WsgiApplication
    app = WsgiApplication(peer.build_service(WSDL_PATH))
    out = {}
    # Rooms first, so that the room list has some.
    order = ["addRoominfo", "addRoominfo"] + OPERATIONS
    for i, name in enumerate(order):
        ns1, members = request_members(peer, name)
        overrides = {"roomName": "Second room"} if i == 1 else {}
        out["%s%s" % (name, "_2" if i == 1 else "")] = (OPERATIONS.index(name) + 1,
                                                        call(app, envelope(ns1, name, members, overrides)))
    variants = [("loginUser", "refused", {"password": ""}), ("loginUser", "fault", {"venderSign": None}),
                ("syncThirdUser3", "refused", {"userName": "nobody"}), ("addRoominfo", "no_key", {"keyCode": None}),
                ("addRoominfo", "no_name", {"roomName": ""})]
    for name, suffix, overrides in variants:
        ns1, members = request_members(peer, name)
        out["%s_%s" % (name, suffix)] = (OPERATIONS.index(name) + 1, call(app, envelope(ns1, name, members, overrides)))
    return out


def dictionary():
    """The dictionary of the targets that read these answers: the WSDL's element and type
    names and the words of SOAP envelopes and HTTP heads."""
    root = ET.parse(WSDL_PATH).getroot()
    names = sorted({e.get("name") for e in root.iter("{%s}element" % XSD) if e.get("name")} |
                   {e.get("name") for e in root.iter("{%s}complexType" % XSD) if e.get("name")})
    words = ["<?xml version='1.0' encoding='UTF-8'?>", "soap11env:", "Envelope", "Body", "Header", "Fault",
             "faultcode", "faultstring", "detail", "xmlns:", "xsi:nil=\"true\"", "xsi:type=\"", "href=\"#",
             " id=\"", "http://schemas.xmlsoap.org/soap/envelope/", "http://webservice.kvmeeting.korvani.com",
             "http://response.webservice.kvmeeting.korvani.com", "http://vo.webservice.kvmeeting.korvani.com",
             "http://www.w3.org/2001/XMLSchema-instance", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 500 ",
             "Content-Length: ", "Transfer-Encoding: chunked\r\n", "Content-Type: text/xml; charset=utf-8\r\n",
             "\r\n\r\n"]
    lines = ["# The WSDL's names and the words of SOAP envelopes and HTTP heads (made by make_corpus.py)."]
    for w in words + names:
        lines.append('"%s"' % "".join(c if 0x20 <= ord(c) < 0x7F and c not in '"\\' else "\\x%02x" % ord(c)
                                      for c in w))
    return "\n".join(lines) + "\n"
